// Date-time values in the runtime's structure form: every field the packed forms can hold comes
// back as it went, the whole 16-bit year range included.
#include <gtest/gtest.h>

#include "platform/zep/zepdatetime.h"

namespace {

TEST(ZepDateTime, RoundTripsEveryYear) {
    const DateTime cases[] = {
        {CalDate(1999, 3, 1), ClockTime(8, 30)},
        {CalDate(1, 1, 1), ClockTime(0, 0)},
        {CalDate(9999, 12, 31), ClockTime(23, 59, 59, 99)},
        {CalDate(10000, 1, 1), ClockTime(0, 0)},
        {CalDate(65535, 12, 31), ClockTime(24, 0)},
        {DateTime{}},
    };
    for (const DateTime& value : cases) {
        ZepDateTime z;
        putl::DateTimeToZep(value, z);
        EXPECT_EQ(putl::DateTimeFromZep(z), value) << value.date.Packed();
    }
}

TEST(ZepDateTime, FieldsBeyondTheirDigitsAreCut) {
    ZepDateTime z{};
    z.Year = 2000;
    z.Month = 500;
    z.Day = 1000;
    z.Hours = 300;
    const DateTime d = putl::DateTimeFromZep(z);
    EXPECT_EQ(d.date, CalDate(2000, 99, 99));
    EXPECT_EQ(d.time.Hours(), 99);
}

}  // namespace
