#include "exchange/tzconvert/timezoneconverter.h"

#include <algorithm>
#include <array>

#include "exchange/streamtext/streamtext.h"
#include "objectmodel/datetimetext.h"
#include "platform/base/datetime.h"

namespace {

// The decimal number at the start of the text; digits beyond `limit` saturate.
uint32_t LeadingNumber(std::string_view text, uint32_t limit) {
    uint32_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        n = std::min<uint32_t>(n * 10 + static_cast<uint32_t>(c - '0'), limit);
    }
    return n;
}

bool IsNumber(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

TwDuration Seconds(const ClockTime& clock) {
    return TwDuration{
        1, static_cast<uint32_t>(clock.Hours() * 3600 + clock.Minutes() * 60 + clock.Seconds())};
}

// The number that follows `mark` in the text.
uint16_t NumberAfter(std::string_view text, std::string_view mark) {
    const size_t at = text.find(mark);
    return static_cast<uint16_t>(LeadingNumber(text.substr(at + mark.size()), 0xFFFF));
}

// The beginning of a rule's period: 1 January of year 1 at `seconds` after midnight. A moment
// before that keeps its time of day on that date (year 0 does not exist).
DateTime StartAt(int64_t seconds) {
    if (seconds < 0)
        return DateTime{CalDate(1, 1, 1), ClockTime::FromSeconds(seconds % 86400 + 86400)};
    if (seconds <= 86400)
        return DateTime{CalDate(1, 1, 1), ClockTime::FromSeconds(seconds)};
    return DateTime::FromTotalSeconds(seconds);
}

}  // namespace

uint16_t TwParseMonthName(std::string_view word) {
    static constexpr std::array<std::string_view, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (size_t i = 0; i < kMonths.size(); ++i)
        if (word == kMonths[i])
            return static_cast<uint16_t>(i + 1);
    return 1;
}

uint16_t TwParseWeekDayName(std::string_view word) {
    static constexpr std::array<std::string_view, 7> kDays = {"Mon", "Tue", "Wed", "Thu",
                                                              "Fri", "Sat", "Sun"};
    for (size_t i = 0; i < kDays.size(); ++i)
        if (word == kDays[i])
            return static_cast<uint16_t>(i + 1);
    return 1;
}

ClockTime TwParseClockText(std::string_view text) {
    std::array<int, 3> parts{};
    // Hours stay within what a packed time can carry.
    constexpr std::array<uint32_t, 3> kLimits = {2000, 99, 99};
    for (size_t i = 0; i < parts.size(); ++i) {
        const size_t colon = text.find(':');
        parts[i] = static_cast<int>(LeadingNumber(text.substr(0, colon), kLimits[i]));
        if (colon == std::string_view::npos)
            break;
        text.remove_prefix(colon + 1);
    }
    return ClockTime(parts[0], parts[1], parts[2]);
}

std::vector<std::string> TwTimeZoneConverter::SplitLine(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    const auto finish = [&] {
        if (!word.empty() && words.size() < 0xFFFF)
            words.push_back(word);
        word.clear();
    };
    for (char c : line) {
        if (quoted) {
            if (c == '"')
                quoted = false;
            else if (c != '\r' && c != '\n')
                word.push_back(c);
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            finish();
        } else if (c == '#') {
            finish();
            return words;
        } else if (c == '"') {
            quoted = true;
        } else {
            word.push_back(c);
        }
    }
    // A word still in quotes at the end of the line is dropped.
    if (!quoted)
        finish();
    return words;
}

void TwTimeZoneConverter::CollectRule() {
    if (words_.size() != 10 || words_[0] != "Rule" || words_[3].find("max") == std::string::npos)
        return;
    auto entry = std::make_unique<TwTimeZoneRuleEntry>();
    TwRecurrency& rule = entry->recurrence;
    entry->name = words_[1];
    rule.Month = TwParseMonthName(words_[5]);
    const std::string_view on = words_[6];
    if (on.starts_with("last")) {
        rule.Type = 4;
        rule.ByWeekDay = 1;
        rule.WeekDay = TwParseWeekDayName(on.substr(4));
        rule.WeekNumber = 5;
    } else if (IsNumber(on)) {
        rule.Type = 4;
        rule.ByWeekDay = 0;
        rule.DayOfMonth = static_cast<uint16_t>(LeadingNumber(on, 0xFFFF));
    } else if (on.find("<=") != std::string_view::npos) {
        rule.Type = 20;
        rule.DayOfMonth = NumberAfter(on, "<=");
        rule.WeekDay = TwParseWeekDayName(on.substr(0, 3));
        rule.ByWeekDay = 1;
    } else if (on.find(">=") != std::string_view::npos) {
        rule.Type = 21;
        rule.DayOfMonth = NumberAfter(on, ">=");
        rule.WeekDay = TwParseWeekDayName(on.substr(0, 3));
        rule.ByWeekDay = 1;
    } else {
        // A day in no known form has no yearly date to start on.
        return;
    }
    const std::string& at = words_[7];
    entry->at = TwParseClockText(at);
    switch (at.empty() ? '\0' : at.back()) {
        case 'u':
        case 'g':
        case 'z':
            entry->atKind = kTwAtUniversalTime;
            break;
        case 's':
            entry->atKind = kTwAtStandardTime;
            break;
        default:
            entry->atKind = kTwAtWallClock;
            break;
    }
    entry->save = Seconds(TwParseClockText(words_[8]));
    if (rules_.size() < kMaxRules)
        rules_.push_back(std::move(entry));
}

void TwTimeZoneConverter::Convert(DataStream& input) {
    TwStreamLineReader lines(input);
    std::string line;
    while (lines.ReadLine(line)) {
        words_ = SplitLine(line);
        if (!words_.empty())
            CollectRule();
    }

    lines.Rewind();
    continuation_ = false;
    while (lines.ReadLine(line)) {
        words_ = SplitLine(line);
        if (words_.empty())
            continue;
        if (words_[0] == "Zone") {
            if (words_.size() < 2) {
                // No name: nothing to write, and nothing for continuation lines to continue.
                continuation_ = false;
                continue;
            }
            zoneName_ = words_[1];
            continuation_ = words_.size() > 5;
            WriteZone(2);
        } else if (continuation_) {
            continuation_ = words_.size() > 3;
            WriteZone(0);
        }
    }
}

void TwTimeZoneConverter::WriteZone(size_t index) {
    if (words_.size() < index || words_.size() - index != 3)
        return;
    const std::string_view gmtOffset = words_[index];
    TwDuration zoneOffset;
    if (gmtOffset.starts_with("-")) {
        zoneOffset = Seconds(TwParseClockText(gmtOffset.substr(1)));
        zoneOffset.sign = 0;
    } else {
        zoneOffset = Seconds(TwParseClockText(gmtOffset));
    }
    const std::string& ruleName = words_[index + 1];
    std::string abbreviation = words_[index + 2];
    for (size_t at = abbreviation.find("%s"); at != std::string::npos;
         at = abbreviation.find("%s", at))
        abbreviation.erase(at, 2);
    const std::string uid = abbreviation + "(" + zoneName_ + ")";
    const std::string description = zoneName_ + " (" + abbreviation + ")";

    bool any = false;
    if (ruleName != "-") {
        for (auto rule = rules_.rbegin(); rule != rules_.rend(); ++rule) {
            if ((*rule)->name != ruleName)
                continue;
            if (!any)
                WriteHeader(uid, description);
            any = true;
            WritePeriod(**rule, zoneOffset);
        }
    }
    if (!any) {
        WriteHeader(uid, description);
        WriteFixedPeriod(zoneOffset);
    }
    WriteLine("End:TimeZones");
}

void TwTimeZoneConverter::WriteLine(std::string_view text) {
    output_.Write(text.data(), text.size());
    output_.Write("\n", 1);
}

void TwTimeZoneConverter::WriteHeader(const std::string& uid, const std::string& description) {
    WriteLine("Begin:TimeZones");
    WriteLine("Uid:" + uid);
    WriteLine("Description:" + description);
    WriteLine("Description[01]:" + description);
}

void TwTimeZoneConverter::WriteFixedPeriod(const TwDuration& offset) {
    WriteLine("Begin:TimeZoneInfos");
    WriteLine("Offset:" + TwFormatDurationText(offset));
    WriteLine("StartDate:00010101T000000");
    WriteLine("End:TimeZoneInfos");
}

void TwTimeZoneConverter::WritePeriod(const TwTimeZoneRuleEntry& rule,
                                      const TwDuration& zoneOffset) {
    const TwDuration periodOffset = TwDurationSum(zoneOffset, rule.save);
    int64_t start = rule.at.TotalSeconds();
    if (rule.atKind == kTwAtStandardTime)
        start += rule.save.SignedSeconds();
    else if (rule.atKind == kTwAtUniversalTime)
        start += periodOffset.SignedSeconds();
    const TwRecurrency& r = rule.recurrence;
    WriteLine("Begin:TimeZoneInfos");
    WriteLine("Offset:" + TwFormatDurationText(periodOffset));
    WriteLine("StartDate:" + TwFormatDateTimeText(StartAt(start)));
    WriteLine("Begin:StartRecurrencies");
    WriteLine("Frequency:1");
    WriteLine("Type:" + std::to_string(r.Type));
    WriteLine(r.ByWeekDay ? "ByWeekDay:true" : "ByWeekDay:false");
    WriteLine("Month:" + std::to_string(r.Month));
    if (r.ByWeekDay && r.Type != 20 && r.Type != 21)
        WriteLine("WeekNumber:" + std::to_string(r.WeekNumber));
    else
        WriteLine("DayOfMonth:" + std::to_string(r.DayOfMonth));
    if (r.ByWeekDay)
        WriteLine("WeekDay:" + std::to_string(r.WeekDay));
    WriteLine("End:StartRecurrencies");
    WriteLine("End:TimeZoneInfos");
}

extern "C" void TwConvertTimeZoneDatabase(DataStream& input, DataStream& output) {
    // Nothing may leave an exported function; a failure shows in the streams' state.
    try {
        TwTimeZoneConverter converter(output);
        converter.Convert(input);
    } catch (...) {
        output.SetError(StreamStatus::kWriteError);
    }
}
