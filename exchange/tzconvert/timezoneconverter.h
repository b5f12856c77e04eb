// TwTimeZoneConverter: turns a time-zone database in zic source form ("Rule" and "Zone" lines
// of the public tz database) into the text object form of TwTimeZone records, one
// "Begin:TimeZones" block per zone. Only a zone's present state is kept: its last line (the
// one without an end date) and the rules that run to "max", each rule one period that starts
// again every year.
//
//   MemoryStream in(zicText), out;
//   TwConvertTimeZoneDatabase(in, out);   // "Begin:TimeZones\nUid:CET(Europe/Berlin)\n..."
//
// The input is read twice, line by line (rules may follow the zones that use them); only the
// rules in force are held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "objectmodel/recurrence/twrecurrency.h"
#include "objectmodel/twduration.h"
#include "platform/base/clocktime.h"
#include "platform/base/datastream.h"

// Converts the whole input (from its start) and writes the blocks to `output`. Reports
// nothing: unusable lines are skipped, stream errors stay in the streams.
extern "C" void TwConvertTimeZoneDatabase(DataStream& input, DataStream& output);

// "Jan".."Dec" give 1..12, anything else 1.
uint16_t TwParseMonthName(std::string_view word);
// "Mon".."Sun" give 1..7, anything else 1.
uint16_t TwParseWeekDayName(std::string_view word);
// "h[:m[:s]]", each part a decimal number (letters after the digits ignored).
ClockTime TwParseClockText(std::string_view text);

// At kinds: when in the day a rule takes effect.
inline constexpr uint16_t kTwAtWallClock = 0;
inline constexpr uint16_t kTwAtStandardTime = 1;
inline constexpr uint16_t kTwAtUniversalTime = 2;

struct TwTimeZoneRuleEntry {
    std::string name;
    TwRecurrency recurrence;
    TwDuration save;
    ClockTime at;
    uint16_t atKind = kTwAtWallClock;
};

class TwTimeZoneConverter {
  public:
    // The rule list holds at most this many rules in force; later ones are dropped.
    static constexpr size_t kMaxRules = 0xFFFF;

    explicit TwTimeZoneConverter(DataStream& output) : output_(output) {}

    void Convert(DataStream& input);
    // Writes the zone of the current line when its words from `index` (GMTOFF, RULES, FORMAT)
    // are its last.
    void WriteZone(size_t index);

    // The words of a line: blanks end a word, "#" starts a comment, double quotes keep blanks.
    static std::vector<std::string> SplitLine(std::string_view line);

    const std::vector<std::unique_ptr<TwTimeZoneRuleEntry>>& Rules() const { return rules_; }

  private:
    void CollectRule();
    void WriteLine(std::string_view text);
    void WriteHeader(const std::string& uid, const std::string& description);
    void WriteFixedPeriod(const TwDuration& offset);
    void WritePeriod(const TwTimeZoneRuleEntry& rule, const TwDuration& zoneOffset);

    std::vector<std::unique_ptr<TwTimeZoneRuleEntry>> rules_;
    std::vector<std::string> words_;
    bool continuation_ = false;
    std::string zoneName_;
    DataStream& output_;
};
