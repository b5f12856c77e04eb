// The time-zone database converter: words of zic lines, clock texts and names, whole
// conversions against golden files, and the output read back as time zones.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "exchange/textobject/textobjects.h"
#include "exchange/tzconvert/tests/zoneimport.h"
#include "exchange/tzconvert/timezoneconverter.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/recordregistration.h"
#include "objectmodel/recurrence/registration.h"
#include "objectmodel/recurrence/twtimezone.h"
#include "objectmodel/registration.h"
#include "platform/base/memorystream.h"

namespace {

// The path is relative, so the tests must run from the directory that holds tests/data. Binary
// mode keeps line ends as stored, which the byte-for-byte golden comparison needs. A missing file
// records a failure and yields an empty string.
std::string Fixture(const std::string& name) {
    std::ifstream in("tests/data/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

MemoryStream StreamOf(const std::string& text) {
    return MemoryStream(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string Convert(const std::string& zic) {
    MemoryStream in = StreamOf(zic);
    MemoryStream out;
    TwConvertTimeZoneDatabase(in, out);
    // Checked with EXPECT, so the output is still returned and a failing comparison can show it.
    EXPECT_TRUE(in.IsOk());
    EXPECT_TRUE(out.IsOk());
    return std::string(out.Bytes().begin(), out.Bytes().end());
}

TEST(TimeZoneConverter, SplitLine) {
    // Tabs and CR separate words as blanks do. A # ends the line even inside a word, unless it
    // stands in quotes. Quotes may open and close within a word, so x"y z"w is the single word xy
    // zw. An empty quoted word and one whose quote stays open yield no word.
    struct Case {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"Rule\tXR  1990 max\r", {"Rule", "XR", "1990", "max"}},
        {"a # comment \"b\"", {"a"}},
        {"a#b", {"a"}},
        {"\"a b#c\" d", {"a b#c", "d"}},
        {"x\"y z\"w", {"xy zw"}},
        {"\"\" a", {"a"}},
        {"a \"open", {"a"}},
        {"   ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TwTimeZoneConverter::SplitLine(c.line), c.words) << c.line;
}

TEST(TimeZoneConverter, ClockTextsAndNames) {
    // A trailing u or s does not change the time, and 25:00 is kept rather than wrapped to the
    // next day. An hour count of 99999999 comes back as 2000, with its 99 minutes untouched.
    struct Clock {
        const char* text;
        ClockTime time;
    } clocks[] = {
        {"1:00u", ClockTime(1, 0)},          {"2:30:15", ClockTime(2, 30, 15)}, {"0", ClockTime()},
        {"25:00", ClockTime(25, 0)},         {"1:30s", ClockTime(1, 30)},       {"", ClockTime()},
        {"99999999:99", ClockTime(2000, 99)}};
    for (const Clock& c : clocks)
        EXPECT_EQ(TwParseClockText(c.text), c.time) << c.text;
    // Names match in their capitalized three-letter form; March, mar and sun give the fallback 1,
    // which a caller can't tell from January or Monday.
    EXPECT_EQ(TwParseMonthName("Oct"), 10);
    EXPECT_EQ(TwParseMonthName("March"), 1);
    EXPECT_EQ(TwParseMonthName("mar"), 1);
    EXPECT_EQ(TwParseWeekDayName("Sun"), 7);
    EXPECT_EQ(TwParseWeekDayName("Tue"), 2);
    EXPECT_EQ(TwParseWeekDayName("sun"), 1);
}

TEST(TimeZoneConverter, GoldenFiles) {
    for (const char* name : {"example", "mixed"})
        EXPECT_EQ(Convert(Fixture(std::string(name) + ".zi")),
                  Fixture(std::string(name) + ".golden"))
            << name;
}

// In the first case 2:00 standard time at offset 1:00 is 1:00 UTC; the save makes the new offset
// 2:00, so the period starts at 3:00. In the second the only rule also counts as in force before
// its own change, so 2:00 wall clock is 0:00 UTC and reads 2:00 again.
TEST(TimeZoneConverter, RuleStarts) {
    // A period begins at a local time of its own: the moment of the change in UTC plus the
    // period's offset. A beginning on another day than the rule's moves the rule's day.
    struct Case {
        const char* name;
        const char* zone;
        const char* rule;  // the rule line's AT and SAVE
        // The last Sunday of March falls on the 25th to the 31st, so the Saturday before it is the
        // 30th at the latest and the Monday after it 1 April at the latest; DayOfMonth holds that
        // latest day.
        std::vector<const char*> lines;
    } cases[] = {
        {"standard time adds the save", "1:00", "2:00s\t1:00", {"StartDate:00010101T030000"}},
        {"wall clock of the only rule", "1:00", "2:00\t1:00", {"StartDate:00010101T020000"}},
        {"universal time adds the offset", "1:00", "1:00u\t1:00", {"StartDate:00010101T030000"}},
        {"before midnight is the day before",
         "-3:00",
         "1:00u\t0",
         {"StartDate:00010101T220000", "Type:20", "Month:3", "DayOfMonth:30", "WeekDay:6"}},
        {"past midnight is the day after",
         "0",
         "25:00\t1:00",
         {"StartDate:00010101T010000", "Type:20", "Month:4", "DayOfMonth:1", "WeekDay:1"}},
        {"24:00 stays the end of the day", "0", "24:00\t1:00", {"StartDate:00010101T240000"}},
    };
    for (const Case& c : cases) {
        const std::string zic = std::string("Rule R 2000 max - Mar lastSun ") + c.rule +
                                " -\nZone Z " + c.zone + " R Z\n";
        const std::string out = Convert(zic);
        // The line breaks around the text force a whole-line match; without them Month:3 would
        // also be found inside DayOfMonth:30.
        for (const char* line : c.lines)
            EXPECT_NE(out.find(std::string("\n") + line + "\n"), std::string::npos)
                << c.name << ": " << line << "\n"
                << out;
    }
}

// The first two rules have ended, the third is one word short of the ten of a rule line, and the
// bare Zone has no name. Z still refers to R, yet is written with its plain offset of 1:00, 3600
// seconds, and no recurrence.
TEST(TimeZoneConverter, RulesNotInForceAndBrokenZonesWriteNoRules) {
    const std::string out = Convert(
        "Rule R 1990 2007 - Mar lastSun 1:00 1:00 -\n"
        "Rule R 1990 only - Mar lastSun 1:00 1:00 -\n"
        "Rule R 1990 max - Mar lastSun 1:00 -\n"
        "Zone\n"
        "Zone Z 1:00 R Z\n");
    EXPECT_EQ(out.find("StartRecurrencies"), std::string::npos) << out;
    EXPECT_NE(out.find("Offset:+3600\nStartDate:00010101T000000\n"), std::string::npos) << out;
}

TEST(TimeZoneConverter, OutputReadsBackAsTimeZones) {
    const std::vector<TwTimeZone> zones = ImportZones(Convert(Fixture("example.zi")));
    ASSERT_EQ(zones.size(), 1u);
    const TwTimeZone& zone = zones[0];
    EXPECT_EQ(zone.Uid, ZepString(u"XET(Example/City)"));
    EXPECT_EQ(zone.Description, ZepString(u"Example/City (XET)"));
    ASSERT_EQ(zone.TimeZoneInfos.GetLength(), 2u);
    const auto& march = zone.TimeZoneInfos.At<TwTimeZoneInfo>(1);
    EXPECT_EQ(march.Offset, (TwDuration{1, 7200}));
    // The date is just the first day of year 1; the recurrence checked below places the change
    // within a year.
    EXPECT_EQ(march.StartDate, (DateTime{CalDate(1, 1, 1), ClockTime(3, 0)}));
    ASSERT_EQ(march.StartRecurrencies.GetLength(), 1u);
    const auto& rule = march.StartRecurrencies.At<TwRecurrency>(0);
    EXPECT_EQ(rule.Month, 3);
    EXPECT_EQ(rule.WeekNumber, 5);
    EXPECT_EQ(rule.WeekDay, 7);
    EXPECT_EQ(rule.ByWeekDay, 1);

    // Summer and winter time of the zone in 2005 (last Sundays: 27 March, 30 October).
    DateTime summer{CalDate(2005, 7, 1), ClockTime(12, 0)};
    zone.UtcToLocal(summer);
    EXPECT_EQ(summer.time, ClockTime(14, 0));
    DateTime winter{CalDate(2005, 12, 1), ClockTime(12, 0)};
    zone.UtcToLocal(winter);
    EXPECT_EQ(winter.time, ClockTime(13, 0));
}

TEST(TimeZoneConverter, PresentRulesOfRealZoneShapes) {
    std::map<std::string, TwTimeZone> zones;
    for (TwTimeZone& zone : ImportZones(Convert(Fixture("faults.zi")))) {
        const std::string description = zone.Description.ToUtf8();
        // The key is the name before the abbreviation: "Example/City (XET)" gives Example/City.
        zones[description.substr(0, description.find(" ("))] = zone;
    }
    // Instants a second apart pin a change to its exact moment. Test/Eastern leaves -5:00 at 2:00
    // standard time, 7:00 UTC, and returns at 2:00 daylight time, 6:00 UTC. The rows of 2029 and
    // 2030 check that an offset carries over the turn of the year.
    struct Case {
        const char* zone;
        DateTime utc;
        int offset;  // seconds east of UTC
    } cases[] = {
        // Spring forward at 2:00 standard time, fall back at 2:00 daylight time.
        {"Test/Eastern", {CalDate(2024, 3, 10), ClockTime(6, 59, 59)}, -18000},
        {"Test/Eastern", {CalDate(2024, 3, 10), ClockTime(7, 0)}, -14400},
        {"Test/Eastern", {CalDate(2024, 11, 3), ClockTime(5, 59, 59)}, -14400},
        {"Test/Eastern", {CalDate(2024, 11, 3), ClockTime(6, 0)}, -18000},
        // 1:00 UTC on the last Sunday of October is 23:00 on the Saturday in the zone.
        {"Test/Nuuk", {CalDate(2024, 3, 31), ClockTime(0, 59, 59)}, -7200},
        {"Test/Nuuk", {CalDate(2024, 3, 31), ClockTime(1, 0)}, -3600},
        {"Test/Nuuk", {CalDate(2024, 10, 27), ClockTime(0, 59, 59)}, -3600},
        {"Test/Nuuk", {CalDate(2024, 10, 27), ClockTime(1, 0)}, -7200},
        {"Test/Nuuk", {CalDate(2026, 10, 25), ClockTime(1, 0)}, -7200},
        // Summer at the zone's offset, winter an hour below it.
        {"Test/Dublin", {CalDate(2024, 7, 1), ClockTime(12, 0)}, 3600},
        {"Test/Dublin", {CalDate(2024, 10, 27), ClockTime(0, 59, 59)}, 3600},
        {"Test/Dublin", {CalDate(2024, 10, 27), ClockTime(1, 0)}, 0},
        {"Test/Dublin", {CalDate(2024, 12, 1), ClockTime(12, 0)}, 0},
        // Each written year's changes, the state between them and after the last one.
        {"Test/Casablanca", {CalDate(2019, 1, 10), ClockTime(12, 0)}, 3600},
        {"Test/Casablanca", {CalDate(2019, 5, 5), ClockTime(1, 59, 59)}, 3600},
        {"Test/Casablanca", {CalDate(2019, 5, 5), ClockTime(2, 0)}, 0},
        {"Test/Casablanca", {CalDate(2019, 6, 9), ClockTime(1, 59, 59)}, 0},
        {"Test/Casablanca", {CalDate(2019, 6, 9), ClockTime(2, 0)}, 3600},
        {"Test/Casablanca", {CalDate(2025, 3, 1), ClockTime(12, 0)}, 3600},
        {"Test/Casablanca", {CalDate(2029, 12, 30), ClockTime(2, 0)}, 0},
        {"Test/Casablanca", {CalDate(2030, 1, 15), ClockTime(12, 0)}, 0},
        {"Test/Casablanca", {CalDate(2030, 2, 10), ClockTime(2, 0)}, 3600},
        {"Test/Casablanca", {CalDate(2040, 6, 1), ClockTime(12, 0)}, 3600},
    };
    for (const Case& c : cases) {
        // Checked first, because indexing the map below would insert an empty zone for a missing
        // name.
        ASSERT_TRUE(zones.count(c.zone)) << c.zone;
        DateTime local = c.utc;
        zones[c.zone].UtcToLocal(local);
        // Total seconds include the date, so 1:00 UTC read as 23:00 of the day before still gives
        // -7200.
        EXPECT_EQ(local.TotalSeconds() - c.utc.TotalSeconds(), c.offset)
            << c.zone << " " << c.utc.date.Packed() << " " << c.utc.time.Packed();
    }
    // An abbreviation that is itself a signed number goes into the uid with its sign and digits
    // unchanged.
    EXPECT_EQ(zones["Test/Cape_Verde"].Uid, ZepString(u"-01(Test/Cape_Verde)"));
    EXPECT_EQ(zones["Test/Kathmandu"].Uid, ZepString(u"+0545(Test/Kathmandu)"));
    EXPECT_EQ(zones["Test/Casablanca"].Uid, ZepString(u"+01(Test/Casablanca)"));
}

}  // namespace
