// The time-zone database converter: words of zic lines, clock texts and names, whole
// conversions against golden files, and the output read back as time zones.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "exchange/textobject/textobjects.h"
#include "exchange/tzconvert/timezoneconverter.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/recordregistration.h"
#include "objectmodel/recurrence/registration.h"
#include "objectmodel/recurrence/twtimezone.h"
#include "objectmodel/registration.h"
#include "platform/base/memorystream.h"

namespace {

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
    EXPECT_TRUE(in.IsOk());
    EXPECT_TRUE(out.IsOk());
    return std::string(out.Bytes().begin(), out.Bytes().end());
}

TEST(TimeZoneConverter, SplitLine) {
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
    struct Clock {
        const char* text;
        ClockTime time;
    } clocks[] = {
        {"1:00u", ClockTime(1, 0)},          {"2:30:15", ClockTime(2, 30, 15)}, {"0", ClockTime()},
        {"25:00", ClockTime(25, 0)},         {"1:30s", ClockTime(1, 30)},       {"", ClockTime()},
        {"99999999:99", ClockTime(2000, 99)}};
    for (const Clock& c : clocks)
        EXPECT_EQ(TwParseClockText(c.text), c.time) << c.text;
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

TEST(TimeZoneConverter, RuleStarts) {
    struct Case {
        const char* name;
        const char* zone;
        const char* rule;  // the rule line's AT and SAVE
        const char* start;
    } cases[] = {
        {"standard time adds the save", "1:00", "2:00s\t1:00", "StartDate:00010101T030000"},
        {"wall clock whatever the save", "1:00", "2:00\t1:00", "StartDate:00010101T020000"},
        {"universal time adds the offset", "1:00", "1:00u\t1:00", "StartDate:00010101T030000"},
        {"before midnight keeps the hour", "-3:00", "1:00u\t0", "StartDate:00010101T220000"},
        {"after the first day", "0", "25:00\t1:00", "StartDate:00010102T010000"},
    };
    for (const Case& c : cases) {
        const std::string zic = std::string("Rule R 2000 max - Mar lastSun ") + c.rule +
                                " -\nZone Z " + c.zone + " R Z\n";
        EXPECT_NE(Convert(zic).find(std::string(c.start) + "\n"), std::string::npos)
            << c.name << "\n"
            << Convert(zic);
    }
}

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
    TwRegisterBaseTypes();
    TwRegisterRecordClasses();
    TwRegisterRecurrenceClasses();
    struct View : TwTextObjectDataView {
        void updateContainer(const ZepString& container, const ZepString&,
                             const TwSequence& updates) override {
            EXPECT_EQ(container, ZepString(u"Client.Rights.TimeZones"));
            TwSequence values = updates.At<TwPropertySetUpdate>(0).Values;
            TwTimeZone::StaticClass()->ResolvePropertyValues(values);
            zones.emplace_back();
            zones.back().ApplyValues(values);
        }
        std::vector<TwTimeZone> zones;
    } view;
    MemoryStream text = StreamOf(Convert(Fixture("example.zi")));
    TwImportTextObjects(text, view);
    ASSERT_EQ(view.zones.size(), 1u);
    const TwTimeZone& zone = view.zones[0];
    EXPECT_EQ(zone.Uid, ZepString(u"XET(Example/City)"));
    EXPECT_EQ(zone.Description, ZepString(u"Example/City (XET)"));
    ASSERT_EQ(zone.TimeZoneInfos.GetLength(), 2u);
    const auto& march = zone.TimeZoneInfos.At<TwTimeZoneInfo>(1);
    EXPECT_EQ(march.Offset, (TwDuration{1, 7200}));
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

}  // namespace
