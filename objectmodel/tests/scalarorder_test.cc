// The order of every simple type under the operators greater (1) and greater or equal (16),
// and the shared matching rules these types fall back on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "objectmodel/datetypes.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/tests/testtypes.h"
#include "objectmodel/twduration.h"
#include "objectmodel/twoptional.h"
#include "objectmodel/voidtype.h"

namespace {

using ScalarOrderTest = testtypes::ObjectModelTest;

// Checks how the simple types answer Match under the order, equality and presence operators. Of
// wraps a plain C++ value and its type object into a TwAny; the order tests list such values as
// rows, and CheckRows runs each row through the type that its value carries. The later tests call
// Match directly, because their answers don't follow the pattern CheckRows assumes, such as a
// negation that stays false. T must be the C++ type that the type object reads, since TwAny is
// given only an address; hence the explicit Of<int16_t>(3, ...) where a literal would be an int.
template <class T>
TwAny Of(T v, const TwType* type) {
    return TwAny(&v, type);
}

// One comparison, value on the left and condition on the right, with the answers expected for the
// two order operators. The negated answers aren't listed, as CheckRows derives them.
struct OrderRow {
    const char* name;
    TwAny value;
    TwAny condition;
    bool greater;
    bool greaterOrEqual;
};

// Expects negation to flip each answer exactly, so a row fits only when its type can compare the
// condition. A condition of an unrelated type gives false both plain and negated, and would fail
// here.
void CheckRows(const std::vector<OrderRow>& rows) {
    for (const OrderRow& r : rows) {
        const TwType* t = r.value.GetType();
        const void* v = r.value.GetValue();
        EXPECT_EQ(t->Match(v, kTwOpGreater, r.condition), r.greater) << r.name << " >";
        EXPECT_EQ(t->Match(v, kTwOpGreaterOrEqual, r.condition), r.greaterOrEqual)
            << r.name << " >=";
        EXPECT_EQ(t->Match(v, kTwOpGreater | kTwOpNegate, r.condition), !r.greater)
            << r.name << " negated >";
        EXPECT_EQ(t->Match(v, kTwOpGreaterOrEqual | kTwOpNegate, r.condition), !r.greaterOrEqual)
            << r.name << " negated >=";
    }
}

TEST_F(ScalarOrderTest, IntegersOrderByTheirSignedness) {
    const auto* b = TwBoolType::Instance();
    const auto* i16 = TwInt16Type::Instance();
    const auto* u16 = TwUInt16Type::Instance();
    const auto* u32 = TwUInt32Type::Instance();
    const auto* i32 = TwInt32Type::Instance();
    // The high-bit rows tell signed from unsigned: 0xFFFF read as a signed 16-bit number would be
    // -1 and fall below 1, while INT32 -1 read as unsigned would rise above 1.
    CheckRows({
        {"BOOL 1 > 0", Of<TwBool>(1, b), Of<TwBool>(0, b), true, true},
        {"BOOL 0 vs 0", Of<TwBool>(0, b), Of<TwBool>(0, b), false, true},
        {"BOOL 0 vs 1", Of<TwBool>(0, b), Of<TwBool>(1, b), false, false},
        {"INT16 -1 vs 1", Of<int16_t>(-1, i16), Of<int16_t>(1, i16), false, false},
        {"INT16 max vs min", Of<int16_t>(32767, i16), Of<int16_t>(-32768, i16), true, true},
        {"UINT16 0xFFFF vs 1", Of<uint16_t>(0xFFFF, u16), Of<uint16_t>(1, u16), true, true},
        {"UINT32 0xFFFFFFFF vs 1", Of<uint32_t>(0xFFFFFFFF, u32), Of<uint32_t>(1, u32), true, true},
        {"INT32 -1 vs 1", Of<int32_t>(-1, i32), Of<int32_t>(1, i32), false, false},
        {"INT32 5 vs 3", Of<int32_t>(5, i32), Of<int32_t>(3, i32), true, true},
        {"INT32 5 vs 5", Of<int32_t>(5, i32), Of<int32_t>(5, i32), false, true},
    });
}

TEST_F(ScalarOrderTest, DoublesHoldEveryComparisonWithANaN) {
    const auto* d = TwDoubleType::Instance();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // With a NaN on either side both operators answer true, so "NaN vs 1" and "1 vs NaN" both
    // count as greater. Code that sorts by this order can't rely on it being strict once a NaN is
    // present.
    CheckRows({
        {"2.5 vs 1", Of(2.5, d), Of(1.0, d), true, true},
        {"1 vs 2.5", Of(1.0, d), Of(2.5, d), false, false},
        {"-0 vs 0", Of(-0.0, d), Of(0.0, d), false, true},
        {"NaN vs 1", Of(nan, d), Of(1.0, d), true, true},
        {"1 vs NaN", Of(1.0, d), Of(nan, d), true, true},
    });
    const double one = 1.0;
    // Equality holds with a NaN too, unlike the == of C++, and Match agrees with Equals.
    EXPECT_TRUE(d->Equals(&nan, &one));
    EXPECT_TRUE(d->Match(&nan, kTwOpEqual, Of(1.0, d)));
    const double two = 2.0;
    // Two ordinary numbers must still differ, or an Equals that answered true to everything would
    // pass.
    EXPECT_FALSE(d->Equals(&one, &two));
}

TEST_F(ScalarOrderTest, DatesAndTimes) {
    const auto* date = TwDateType::Instance();
    const auto* time = TwTimeType::Instance();
    const auto* dt = TwDateTimeType::Instance();
    const DateTime may3at10{CalDate(1998, 5, 3), ClockTime(10, 0)};
    // A DateTime is ordered by date first and by time only on the same date: May 3 10:00 is above
    // May 3 9:00, yet below May 4 0:00 despite its later clock time. Against a plain Date the time
    // doesn't count, so May 3 10:00 is not greater than May 3 but is greater or equal.
    CheckRows({
        {"Date later", Of(CalDate(2000, 1, 1), date), Of(CalDate(1999, 12, 31), date), true, true},
        {"Date same", Of(CalDate(2000, 1, 1), date), Of(CalDate(2000, 1, 1), date), false, true},
        {"Time end of day", Of(ClockTime::EndOfDay(), time), Of(ClockTime(23, 59), time), true,
         true},
        {"Time negative span", Of(ClockTime(-100), time), Of(ClockTime(0), time), false, false},
        {"DateTime by time", Of(may3at10, dt),
         Of(DateTime{CalDate(1998, 5, 3), ClockTime(9, 0)}, dt), true, true},
        {"DateTime by date", Of(may3at10, dt),
         Of(DateTime{CalDate(1998, 5, 4), ClockTime(0, 0)}, dt), false, false},
        {"DateTime against its Date", Of(may3at10, dt), Of(CalDate(1998, 5, 3), date), false, true},
    });
}

// The value 5 is numerically above 3, so a false answer can come only from the types differing:
// INT32 doesn't convert an INT16 condition.
TEST_F(ScalarOrderTest, AConditionOfAnotherTypeMatchesNothing) {
    const int32_t five = 5;
    const TwAny int16Three = Of<int16_t>(3, TwInt16Type::Instance());
    for (uint16_t op : {kTwOpGreater, kTwOpGreaterOrEqual, kTwOpEqual}) {
        EXPECT_FALSE(TwInt32Type::Instance()->Match(&five, op, int16Three)) << op;
        // Negation doesn't turn a type mismatch into a match; both forms are false.
        EXPECT_FALSE(TwInt32Type::Instance()->Match(&five, op | kTwOpNegate, int16Three)) << op;
    }
    EXPECT_FALSE(TwInt32Type::Instance()->Match(&five, kTwOpContains, int16Three));
    // Here the condition has the right type and an equal value, so the false answer is due to the
    // operator 3 alone.
    EXPECT_FALSE(TwInt32Type::Instance()->Match(&five, 3, Of<int32_t>(5, TwInt32Type::Instance())));
}

TEST_F(ScalarOrderTest, EqualityUnderTheCommonRule) {
    const int32_t five = 5;
    const auto* i32 = TwInt32Type::Instance();
    EXPECT_TRUE(i32->Match(&five, kTwOpEqual, Of<int32_t>(5, i32)));
    EXPECT_FALSE(i32->Match(&five, kTwOpEqual | kTwOpNegate, Of<int32_t>(5, i32)));
    EXPECT_TRUE(i32->Match(&five, kTwOpEqual | kTwOpNegate, Of<int32_t>(6, i32)));
    const TwDuration d{1, 60};
    const auto* dur = TwDurationType::Instance();
    EXPECT_TRUE(dur->Match(&d, kTwOpEqual, Of(TwDuration{1, 60}, dur)));
    // Only the first member differs (1 against 0), so equality can't rest on the second one.
    EXPECT_FALSE(dur->Match(&d, kTwOpEqual, Of(TwDuration{0, 60}, dur)));
}

// Here negation does invert the answer, unlike with a condition of another type: an empty
// condition counts as comparable and lower.
TEST_F(ScalarOrderTest, AnEmptyConditionIsBelowEveryUnorderedValue) {
    const TwAny empty;
    const TwDuration d{1, 60};
    // Left without elements on purpose: even an empty sequence is above an empty condition.
    TwSequence seq(TwInt16Type::Instance());
    const int32_t seven = 7;
    struct Row {
        const char* name;
        const TwType* type;
        const void* value;
    } rows[] = {
        {"duration", TwDurationType::Instance(), &d},
        {"sequence", TwInt16Type::Instance()->GetSequenceType(), &seq},
        {"INT32 (ordered types fall back)", TwInt32Type::Instance(), &seven},
    };
    for (const Row& r : rows) {
        EXPECT_TRUE(r.type->Match(r.value, kTwOpGreater, empty)) << r.name;
        EXPECT_TRUE(r.type->Match(r.value, kTwOpGreaterOrEqual, empty)) << r.name;
        EXPECT_FALSE(r.type->Match(r.value, kTwOpGreater | kTwOpNegate, empty)) << r.name;
        EXPECT_FALSE(r.type->Match(r.value, kTwOpEqual, empty)) << r.name;
    }
}

// Void equals an empty condition and so is not above it, while an absent optional equals neither
// an empty condition nor a date. Void carries no value, which is why Match is given a null
// pointer.
TEST_F(ScalarOrderTest, VoidAndOptionalRules) {
    const auto* v = TwVoidType::Instance();
    const TwAny empty;
    EXPECT_FALSE(v->Match(nullptr, kTwOpGreater, empty));
    EXPECT_TRUE(v->Match(nullptr, kTwOpGreater | kTwOpNegate, empty));
    EXPECT_TRUE(v->Match(nullptr, kTwOpEqual, empty));
    EXPECT_TRUE(v->Match(nullptr, kTwOpGreaterOrEqual, empty));
    EXPECT_FALSE(v->Match(nullptr, kTwOpContains, empty));

    // The optional type's Match takes the address of the TwOptional itself, not of the date inside
    // it.
    TwType* optDate = TwDateType::Instance()->GetOptionalType();
    TwOptional absent(TwDateType::Instance());
    const TwAny date = Of(CalDate(1998, 5, 3), TwDateType::Instance());
    // Presence is read from the optional, so the condition can stay empty.
    EXPECT_FALSE(optDate->Match(&absent, kTwOpPresent, empty));
    EXPECT_TRUE(optDate->Match(&absent, kTwOpPresent | kTwOpNegate, empty));
    EXPECT_FALSE(optDate->Match(&absent, kTwOpEqual, empty));
    EXPECT_FALSE(optDate->Match(&absent, kTwOpEqual, date));
    EXPECT_FALSE(optDate->Match(&absent, kTwOpGreaterOrEqual, date));

    TwOptional present(TwDateType::Instance());
    const CalDate day(1998, 5, 3);
    present.Set(&day);
    EXPECT_TRUE(optDate->Match(&present, kTwOpPresent, empty));
    // A plain date is compared with the element held: the same day is equal and greater or equal,
    // but not greater.
    EXPECT_TRUE(optDate->Match(&present, kTwOpEqual, date));
    EXPECT_TRUE(optDate->Match(&present, kTwOpGreaterOrEqual, date));
    EXPECT_FALSE(optDate->Match(&present, kTwOpGreater, date));
    // An optional condition is compared with the whole optional.
    EXPECT_TRUE(optDate->Match(&present, kTwOpEqual, TwAny(&present, optDate)));
    EXPECT_FALSE(optDate->Match(&present, kTwOpEqual, TwAny(&absent, optDate)));
}

}  // namespace
