// Query matching over every type family: one row per value, operator word and condition.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "objectmodel/querymatch.h"
#include "objectmodel/tests/samplerecord.h"
#include "objectmodel/textmatch.h"
#include "objectmodel/voidtype.h"
#include "platform/base/clock.h"

namespace {

// Runs tables of expected answers against query matching at two levels: one value's type matching
// an operator word and a condition, and a whole property query matching a record. Small builders
// wrap plain values into TwAny, so that a row can state value, operator and condition in one line.
// Between the two levels, the pattern built for one element of a split list goes through the same
// Match call. The fixture registers the base types and puts a fixed clock in place before a test
// body starts. Failures are reported with the row's name or its texts, and the loop goes on to the
// next row.
template <class T>
TwAny Value(T v, const TwType* type) {
    // T and type must agree, and nothing here checks it. That is why the INT16 rows spell out
    // Value<int16_t>(3, ...): a bare 3 would be deduced as int.
    return TwAny(&v, type);
}

TwAny Text(const char16_t* s) {
    return Value(ZepString(s), TwUStringType::Instance());
}
// Carries the same ZepString as Text and differs only in the type object, so a row pairing
// Text(u"a, b") with Split(u"a, b") tests the types and not the characters.
TwAny Split(const char16_t* s) {
    return Value(ZepString(s), TwSplitUStringType::Instance());
}
TwAny Int32(int32_t v) {
    return Value(v, TwInt32Type::Instance());
}
TwAny Day(int y, int m, int d) {
    return Value(CalDate(y, m, d), TwDateType::Instance());
}
TwAny At(int y, int m, int d, int h) {
    return Value(DateTime{CalDate(y, m, d), ClockTime(h, 0)}, TwDateTimeType::Instance());
}
// Built from the optional type alone with nothing set, which the rows expect to count as not
// present.
TwAny Absent(const TwType* element) {
    return TwAny(element->GetOptionalType());
}
TwAny Present(const TwAny& element) {
    TwAny out(element.GetType()->GetOptionalType());
    // The cast is unchecked. It holds because out was just given the optional type of the
    // element's own type, so Present(Day(...)) yields an optional Date.
    static_cast<TwOptional*>(out.MakeUnique())->Set(element.GetValue());
    return out;
}

// Operator and modifiers share one 16-bit word, so rows combine them, as in E | RX | IC. These
// must stay constexpr: G | NEG is computed as int, and brace-initialising the uint16_t in Row from
// an int compiles only when the value is a constant that fits.
constexpr uint16_t G = kTwOpGreater, E = kTwOpEqual, P = kTwOpPresent, C = kTwOpContains,
                   GE = kTwOpGreaterOrEqual, RX = kTwOpRegex, IC = kTwOpIgnoreCase,
                   NEG = kTwOpNegate;

struct Row {
    const char* name;
    // Must carry a type, because Match is called through it. The untyped TwAny therefore appears
    // only as a condition.
    TwAny value;
    uint16_t op;
    TwAny condition;
    bool expected;
};

class MatchTest : public ::testing::Test {
  protected:
    void SetUp() override { TwRegisterBaseTypes(); }
    ManualClock clock{DateTime{CalDate(2000, 3, 15), ClockTime(9, 0)}};
    // Declared after clock because it refers to it: members are built in order and destroyed in
    // reverse, so the clock outlives its use.
    ScopedClock use{clock};
};

TEST_F(MatchTest, EveryFamily) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TwSequence three(TwInt16Type::Instance());
    three.SetLength(3);
    sample::SampleRecord record;
    TwAny sequence(&three, TwInt16Type::Instance()->GetSequenceType());
    TwAny recordValue(&record, sample::SampleRecord::StaticClass());
    const TwAny empty;

    // Negation is not a plain inversion of the answer. Where the comparison can be made, NEG flips
    // it: 5 > 3 is true and its negation false. Where it cannot, as with INT32 against INT16 or
    // the invalid pattern "(room", both forms are expected to be false. A Date condition ignores
    // the hour of a DateTime: 10:00 on 3 May equals 3 May and is not greater. Durations are not
    // ordered among themselves, so {1, 9} > {1, 5} is false, though any duration row is greater
    // than empty.
    const Row rows[] = {
        // ordered numbers
        {"INT32 5 > 3", Int32(5), G, Int32(3), true},
        {"INT32 5 > 3 negated", Int32(5), G | NEG, Int32(3), false},
        {"INT32 5 >= 5", Int32(5), GE, Int32(5), true},
        {"INT32 5 == 5", Int32(5), E, Int32(5), true},
        {"INT32 5 == 5 negated", Int32(5), E | NEG, Int32(5), false},
        {"INT32 against INT16 is never greater", Int32(5), G,
         Value<int16_t>(3, TwInt16Type::Instance()), false},
        {"INT32 against INT16, negated, still false", Int32(5), G | NEG,
         Value<int16_t>(3, TwInt16Type::Instance()), false},
        {"INT32 operator 4", Int32(5), P, Int32(5), false},
        {"INT32 unknown operator", Int32(5), 32, Int32(5), false},
        {"UINT32 max > 1", Value<uint32_t>(0xFFFFFFFF, TwUInt32Type::Instance()), G,
         Value<uint32_t>(1, TwUInt32Type::Instance()), true},
        {"INT32 -1 > 1", Int32(-1), G, Int32(1), false},
        {"INT32 > empty", Int32(-1), G, empty, true},
        {"BOOL 1 > 0", Value<TwBool>(1, TwBoolType::Instance()), G,
         Value<TwBool>(0, TwBoolType::Instance()), true},
        {"double NaN == 1", Value(nan, TwDoubleType::Instance()), E,
         Value(1.0, TwDoubleType::Instance()), true},
        {"double 1.5 >= 1.5", Value(1.5, TwDoubleType::Instance()), GE,
         Value(1.5, TwDoubleType::Instance()), true},
        // common rule
        {"duration > empty", Value(TwDuration{1, 5}, TwDurationType::Instance()), G, empty, true},
        {"duration > empty negated", Value(TwDuration{1, 5}, TwDurationType::Instance()), G | NEG,
         empty, false},
        {"duration == same", Value(TwDuration{0, 5}, TwDurationType::Instance()), E,
         Value(TwDuration{0, 5}, TwDurationType::Instance()), true},
        {"duration > duration", Value(TwDuration{1, 9}, TwDurationType::Instance()), G,
         Value(TwDuration{1, 5}, TwDurationType::Instance()), false},
        {"sequence >= empty", sequence, GE, empty, true},
        {"sequence == itself", sequence, E, sequence, true},
        {"record > empty", recordValue, G, empty, true},
        {"record > empty negated", recordValue, G | NEG, empty, false},
        // dates and date-times
        {"Date > earlier Date", Day(1998, 5, 3), G, Day(1998, 5, 2), true},
        {"DateTime >= its own Date", At(1998, 5, 3, 10), GE, Day(1998, 5, 3), true},
        {"DateTime > its own Date", At(1998, 5, 3, 10), G, Day(1998, 5, 3), false},
        {"DateTime > earlier DateTime", At(1998, 5, 3, 10), G, At(1998, 5, 3, 9), true},
        {"DateTime == its own Date", At(1998, 5, 3, 10), E, Day(1998, 5, 3), true},
        // optionals
        {"absent ?Date present", Absent(TwDateType::Instance()), P, empty, false},
        {"absent ?Date present negated", Absent(TwDateType::Instance()), P | NEG, empty, true},
        {"absent ?Date == empty", Absent(TwDateType::Instance()), E, empty, false},
        {"absent ?Date == Date", Absent(TwDateType::Instance()), E, Day(1998, 5, 3), false},
        {"absent ?Date >= Date", Absent(TwDateType::Instance()), GE, Day(1998, 5, 3), false},
        {"absent ?Date == absent ?Date", Absent(TwDateType::Instance()), E,
         Absent(TwDateType::Instance()), true},
        {"present ?Date present", Present(Day(1998, 5, 3)), P, empty, true},
        {"present ?Date == Date", Present(Day(1998, 5, 3)), E, Day(1998, 5, 3), true},
        {"present ?Date > earlier Date", Present(Day(1998, 5, 3)), G, Day(1998, 1, 1), true},
        // texts
        {"contains", Text(u"Meeting room"), C, Text(u"room"), true},
        {"contains negated", Text(u"Meeting room"), C | NEG, Text(u"room"), false},
        {"contains is case-sensitive", Text(u"Meeting room"), C, Text(u"ROOM"), false},
        {"contains ignoring case", Text(u"Meeting room"), C | IC, Text(u"ROOM"), true},
        {"pattern at the beginning only", Text(u"Meeting room"), C | RX, Text(u"^room"), false},
        {"pattern anywhere", Text(u"Meeting room"), C | RX, Text(u"ro+m$"), true},
        {"pattern over the whole text", Text(u"Meeting room"), E | RX, Text(u"Meet.*"), true},
        {"pattern must cover the whole text", Text(u"Meeting room"), E | RX, Text(u"Meet"), false},
        {"pattern ignoring case", Text(u"Meeting room"), E | RX | IC, Text(u"MEET.*"), true},
        {"pattern negated", Text(u"Meeting room"), E | RX | NEG, Text(u"Meet"), true},
        {"invalid pattern", Text(u"Meeting room"), C | RX, Text(u"(room"), false},
        {"invalid pattern negated", Text(u"Meeting room"), C | RX | NEG, Text(u"(room"), false},
        {"sorts after", Text(u"Meeting room"), G, Text(u"Apple"), true},
        {"sorts after, other case", Text(u"apple"), G, Text(u"Banana"), false},
        {">= itself", Text(u"Meeting room"), GE, Text(u"Meeting room"), true},
        {"> itself", Text(u"Meeting room"), G, Text(u"Meeting room"), false},
        {">= ignoring case", Text(u"room"), GE | IC, Text(u"ROOM"), true},
        {"> ignoring case", Text(u"room"), G | IC, Text(u"ROOM"), false},
        {"== exact", Text(u"Room"), E, Text(u"Room"), true},
        {"== other case", Text(u"Room"), E, Text(u"room"), false},
        {"== ignoring case", Text(u"Stra\u00dfe"), E | IC, Text(u"STRASSE"), true},
        {"== ignoring case negated", Text(u"Room"), E | IC | NEG, Text(u"rOOM"), false},
        {"UString == TwSplitUString", Text(u"a, b"), E, Split(u"a, b"), false},
        {"UString == TwSplitUString ignoring case", Text(u"a, b"), E | IC, Split(u"a, b"), true},
        {"text against a number", Text(u"5"), E, Int32(5), false},
        {"text > empty", Text(u"x"), G, empty, true},
        {"text operator 4", Text(u"x"), P, Text(u"x"), false},
        {"split list matched as its whole text", Split(u"Business, Travel"), C, Text(u"Travel"),
         true},
    };
    for (const Row& r : rows) {
        const TwType* type = r.value.GetType();
        EXPECT_EQ(type->Match(r.value.GetValue(), r.op, r.condition), r.expected) << r.name;
    }
}

TEST_F(MatchTest, SplitListElementPatternIsQuoted) {
    struct ElementRow {
        const char16_t* list;
        const char16_t* element;
        bool expected;
    };
    const ElementRow rows[] = {
        {u"Business, Travel", u"Travel", true},
        {u"Business, Travel", u"Business", true},
        {u"Business, Travel", u"Bus", false},
        {u"a.b, c", u"a.b", true},
        {u"axb, c", u"a.b", false},  // the dot is only a dot
        {u"(x)+, c", u"(x)+", true},
        {u"xx, c", u"(x)+", false},
        {u"Business, Travel", u".*", false},
    };
    for (const ElementRow& r : rows) {
        const ZepString list(r.list);
        const TwAny pattern(TwAny(&list, TwSplitUStringType::Instance()));
        const ZepString expr = TwSplitUStringElementPattern(r.element);
        // The match is a contains over the whole list text, so the limits of an element must come
        // from the pattern itself. "Bus" occurs in "Business, Travel" but is no complete element,
        // hence false; "a.b" must not find "axb", so special characters have to be quoted.
        EXPECT_EQ(TwSplitUStringType::Instance()->Match(&list, C | RX,
                                                        TwAny(&expr, TwUStringType::Instance())),
                  r.expected)
            << std::string(ZepString(r.list).ToUtf8()) << " / " << ZepString(r.element).ToUtf8();
    }
}

TEST_F(MatchTest, WholeQueries) {
    sample::SampleRecord r;
    r.Number = 5;
    r.Title = u"Meeting room";
    auto condition = [](TwPropertySetQuery& q, const char16_t* name, uint16_t op, TwAny value) {
        // Inserting at the current length appends, so conditions keep the order of the calls.
        auto* c = static_cast<TwPropertyQuery*>(q.Query.InsertNew(q.Query.GetLength()));
        c->PropertyName = name;
        c->Operator = op;
        c->Value = std::move(value);
    };
    TwPropertySetQuery all;
    condition(all, u"Number", G, Int32(3));
    condition(all, u"Title", C, Text(u"room"));
    TwPropertySetQuery any;
    // Type is left at its initial value for all-mode; 0 selects any-mode, where 5 > 9 may fail as
    // long as the title condition holds.
    any.Type = 0;
    condition(any, u"Number", G, Int32(9));
    condition(any, u"Title", C, Text(u"room"));
    // The copy must have a condition list of its own: the failing 5 > 9 is added to strict, while
    // all is still expected to match.
    TwPropertySetQuery strict = all;
    condition(strict, u"Number", G, Int32(9));
    TwPropertySetQuery unknown;
    condition(unknown, u"NoSuchProperty", E, Int32(1));
    TwPropertySetQuery withRemoved = all;
    // Sets the flag with |= so that the all-mode already in Type is kept.
    withRemoved.Type |= kTwQueryIncludeRemoved;
    // With no conditions, all-mode has nothing that fails and matches, while any-mode has nothing
    // that holds and does not.
    TwPropertySetQuery emptyAll;
    TwPropertySetQuery emptyAny;
    emptyAny.Type = 0;

    struct QueryRow {
        const char* name;
        TwPropertySetQuery* query;
        // Handed to TwMatchesQuery as an argument; the record itself is the same for every row.
        bool removed;
        bool expected;
    };
    const QueryRow rows[] = {
        {"every condition holds", &all, false, true},
        {"one of them holds", &any, false, true},
        {"one fails in all-mode", &strict, false, false},
        {"unknown property never holds", &unknown, false, false},
        {"removed objects do not take part", &all, true, false},
        {"unless the query asks for them", &withRemoved, true, true},
        {"empty, all-mode", &emptyAll, false, true},
        {"empty, any-mode", &emptyAny, false, false},
    };
    for (const QueryRow& q : rows) {
        // Conditions were filled in by name only, so they are resolved against the record's class
        // before matching. A name the class lacks, such as NoSuchProperty, must lead to a
        // condition that does not hold, not to one that is skipped: skipping it would leave an
        // empty all-mode query, which matches.
        r.GetClass()->ResolvePropertyNames(q.query->Query);
        EXPECT_EQ(TwMatchesQuery(r, *q.query, q.removed), q.expected) << q.name;
    }
}

}  // namespace
