// TwTimeZoneConverter: turns a time-zone database in zic source form ("Rule" and "Zone" lines
// of the public tz database) into the text object form of TwTimeZone records, one
// "Begin:TimeZones" block per zone. Only a zone's present state is kept: its last line (the
// one without an end date) and the rules that run to "max", each rule one period that starts
// again every year. Where a zone's rules are written year by year beyond the newest zone
// change of the database (dates fixed by a calendar other than the Gregorian one), every
// transition from the zone's last line to the last written year becomes a period of its own,
// and the rules to "max" start again after that year.
//
// A period begins at a local time of that period: the moment of the change in UTC plus the
// period's own offset. Rule times in wall-clock time are read in the offset of the period
// before (the previous rule of the year), and a beginning that falls on another day than the
// rule's moves the rule's day with it.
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
#include "platform/base/datetime.h"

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
    // The daylight amount; negative amounts (winter time below the zone's offset) keep their
    // sign, so that the period offsets come out as the data gives them.
    TwDuration save;
    ClockTime at;
    uint16_t atKind = kTwAtWallClock;
    // The years the rule is in force; toMax for rules that run to "max".
    uint16_t fromYear = 0;
    uint16_t toYear = 0;
    bool toMax = true;
};

class TwTimeZoneConverter {
  public:
    // The rule list holds at most this many rules; later ones are dropped.
    static constexpr size_t kMaxRules = 0xFFFF;
    // A zone writes at most this many periods of single transitions.
    static constexpr size_t kMaxTransitions = 1024;

    explicit TwTimeZoneConverter(DataStream& output) : output_(output) {}

    void Convert(DataStream& input);
    // Writes the zone of the current line when its words from `index` (GMTOFF, RULES, FORMAT)
    // are its last.
    void WriteZone(size_t index);

    // The words of a line: blanks end a word, "#" starts a comment, double quotes keep blanks.
    static std::vector<std::string> SplitLine(std::string_view line);

    const std::vector<std::unique_ptr<TwTimeZoneRuleEntry>>& Rules() const { return rules_; }

  private:
    struct Transition;

    void CollectRule();
    void NoteUntil(size_t index);
    DateTime ReadUntil(size_t index) const;
    void WriteRulePeriods(const std::string& ruleName, const TwDuration& zoneOffset);
    void WriteTransitions(const std::vector<const TwTimeZoneRuleEntry*>& rules,
                          const TwDuration& zoneOffset, int lastYear);
    void WriteLine(std::string_view text);
    void WriteHeader(const std::string& uid, const std::string& description);
    void WriteFixedPeriod(const TwDuration& offset);
    void WritePeriod(const TwTimeZoneRuleEntry& rule, const TwDuration& zoneOffset,
                     const TwDuration& previousSave, int fromYear);
    void WriteSinglePeriod(const TwDuration& offset, const DateTime& start);

    std::vector<std::unique_ptr<TwTimeZoneRuleEntry>> rules_;
    std::vector<std::string> words_;
    bool continuation_ = false;
    std::string zoneName_;
    // The newest year named in any zone line's end date (0: none): rules written beyond it
    // are the database's future.
    int newestUntilYear_ = 0;
    // When the zone's current line began (its previous line's end); date 0 if it has none.
    DateTime lineStart_;
    DataStream& output_;
};
