/*
 * Checks ClockTime, a signed decimal number of the form hhmmsscc that serves both as a time of day
 * and as a span. Times of day stop at 24:00, while spans may be negative or longer than a day, so
 * arithmetic can give values that IsValid refuses.
 */
#include "platform/base/clocktime.h"

#include <gtest/gtest.h>

namespace {

TEST(ClockTime, PackedFieldsAndValidity) {
    struct Row {
        const char* name;
        int32_t packed;
        bool valid;
    } rows[] = {
        {"midnight", 0, true},
        {"end of day", 24000000, true},
        {"last hundredth", 23595999, true},
        {"past end of day", 24000001, false},
        {"minute 60", 10600000, false},
        {"second 60", 10006000, false},
        {"negative", -100, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ClockTime(r.packed).IsValid(), r.valid) << r.name;

    const ClockTime t(15, 30, 12, 50);
    EXPECT_EQ(t.Packed(), 15301250);
    EXPECT_EQ(t.Hours(), 15);
    EXPECT_EQ(t.Minutes(), 30);
    EXPECT_EQ(t.Seconds(), 12);
    EXPECT_EQ(t.Hundredths(), 50);
}

TEST(ClockTime, EndOfDayIsDistinctFromMidnight) {
    EXPECT_NE(ClockTime::EndOfDay(), ClockTime());
    EXPECT_GT(ClockTime::EndOfDay(), ClockTime(23, 59, 59, 99));
    EXPECT_TRUE(ClockTime::EndOfDay().IsEndOfDay());
    EXPECT_EQ(ClockTime::EndOfDay().TotalSeconds(), 86400);
}

TEST(ClockTime, SpansAreSignedWithAPackedMagnitude) {
    EXPECT_EQ((ClockTime::EndOfDay() - ClockTime(9, 30)).Packed(), 14300000);
    // The sign applies to the whole packed number: minus 1 minute 30 seconds is -13000, not a
    // borrow across fields.
    EXPECT_EQ((ClockTime(9, 0) - ClockTime(9, 1, 30)).Packed(), -13000);
    EXPECT_EQ(ClockTime::FromSeconds(-90).TotalSeconds(), -90);
    EXPECT_EQ(ClockTime::FromSeconds(100 * 3600).Hours(), 100);
    // Sums don't wrap at midnight: 23:00 plus 2:00 stays 25:00.
    EXPECT_EQ((ClockTime(23, 0) + ClockTime(2, 0)).Packed(), 25000000);
    // 12345 hundredths are 123.45 seconds, or 2 minutes 3.45 seconds, packed as 20345.
    EXPECT_EQ(ClockTime::FromHundredths(12345).Packed(), 20345);
}

TEST(ClockTime, SettersReplaceOneField) {
    ClockTime t(10, 20, 30, 40);
    t.SetMinutes(5);
    EXPECT_EQ(t.Packed(), 10053040);
    t.SetHundredths(0);
    t.SetHours(0);
    EXPECT_EQ(t.Packed(), 53000);
}

}  // namespace

// Outside bytes can hold any packed value, the most negative included.
TEST(ClockTime, MostNegativePackedValueHasFields) {
    ClockTime t(INT32_MIN);
    // The magnitude 2147483648 doesn't fit in int32_t, so negating the value in that type would
    // overflow. Cut into fields it reads 2147, 48, 36 and 48.
    EXPECT_EQ(t.Hours(), 2147);
    EXPECT_EQ(t.Minutes(), 48);
    EXPECT_EQ(t.Hundredths(), 48);
    EXPECT_FALSE(t.IsValid());
}
