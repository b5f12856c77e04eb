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

constexpr int64_t kDay = 86400;

// Days of a month for rules that hold in every year: February counts 28 days.
int MonthLength(int month) {
    return CalDate::DaysInMonth(month, 1);
}

// Reads a day word of a rule or an end date ("lastSun", "15", "Sun<=25", "Sun>=8") into the
// rule's fields; false for a word in no known form.
bool ParseDay(std::string_view on, TwRecurrency& rule) {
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
        return false;
    }
    return true;
}

// The date on which a yearly rule falls in `year`; invalid when it has none.
CalDate RuleDate(const TwRecurrency& rule, int year) {
    const int wd = rule.WeekDay - 1;  // platform day of week
    if (!rule.ByWeekDay)
        return CalDate(year, rule.Month, rule.DayOfMonth);
    if (rule.Type == 20 || rule.Type == 21) {
        const CalDate ref(year, rule.Month, rule.DayOfMonth);
        if (!ref.IsValid())
            return CalDate();
        const int dow = ref.DayOfWeek();
        return rule.Type == 20 ? ref - (dow - wd + 7) % 7 : ref + (wd - dow + 7) % 7;
    }
    const CalDate first(year, rule.Month, 1);
    if (!first.IsValid())
        return CalDate();
    const CalDate last(year, rule.Month, first.DaysInMonth());
    return last - (last.DayOfWeek() - wd + 7) % 7;
}

// Moves a yearly rule's day by one day forward (+1) or back (-1), into the next or the
// previous month where the day leaves its month. A last weekday becomes the weekday on or
// before the month's last day.
void ShiftRuleDay(TwRecurrency& rule, int days) {
    if (rule.ByWeekDay && rule.Type == 4) {
        rule.Type = 20;
        rule.DayOfMonth = static_cast<uint16_t>(MonthLength(rule.Month));
        rule.WeekNumber = 1;
    }
    if (rule.ByWeekDay)
        rule.WeekDay = static_cast<uint16_t>((rule.WeekDay - 1 + days + 7) % 7 + 1);
    int month = rule.Month;
    int day = rule.DayOfMonth + days;
    if (day < 1) {
        month = month == 1 ? 12 : month - 1;
        day = MonthLength(month);
    } else if (day > MonthLength(month)) {
        month = month == 12 ? 1 : month + 1;
        day = 1;
    }
    rule.Month = static_cast<uint16_t>(month);
    rule.DayOfMonth = static_cast<uint16_t>(day);
}

// Where in the year a rule falls, to order the rules of a set.
int YearPosition(const TwRecurrency& rule) {
    int day = rule.DayOfMonth;
    if (rule.ByWeekDay && rule.Type == 4)
        day = 28;
    else if (rule.Type == 20)
        day -= 3;
    else if (rule.Type == 21)
        day += 3;
    return rule.Month * 100 + day;
}

// "%z": the offset as +hh, +hhmm or +hhmmss, the shortest form that loses nothing.
std::string OffsetAbbreviation(const TwDuration& offset) {
    const uint32_t s = offset.seconds;
    auto two = [](uint32_t n) {
        return std::string{static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
    };
    std::string text = offset.sign ? "+" : "-";
    text += two(s / 3600);
    if (s % 3600 != 0) {
        text += two(s / 60 % 60);
        if (s % 60 != 0)
            text += two(s % 60);
    }
    return text;
}

// A signed clock text ("-1:00", "2:30").
TwDuration SignedSeconds(std::string_view text) {
    if (text.starts_with("-")) {
        TwDuration d = Seconds(TwParseClockText(text.substr(1)));
        d.sign = d.seconds == 0 ? 1 : 0;
        return d;
    }
    return Seconds(TwParseClockText(text));
}

DateTime AtSeconds(CalDate date, int64_t seconds) {
    return DateTime::FromTotalSeconds(DateTime{date, ClockTime(0, 0)}.TotalSeconds() + seconds);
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
    if (words_.size() != 10 || words_[0] != "Rule")
        return;
    auto entry = std::make_unique<TwTimeZoneRuleEntry>();
    entry->fromYear = static_cast<uint16_t>(LeadingNumber(words_[2], 0xFFFF));
    const std::string& to = words_[3];
    if (to.find("max") != std::string::npos) {
        entry->toMax = true;
    } else if (IsNumber(to) || to == "only") {
        // Rules that end are kept for zones whose rules are written year by year ahead.
        entry->toMax = false;
        entry->toYear =
            to == "only" ? entry->fromYear : static_cast<uint16_t>(LeadingNumber(to, 0xFFFF));
    } else {
        return;
    }
    TwRecurrency& rule = entry->recurrence;
    entry->name = words_[1];
    rule.Month = TwParseMonthName(words_[5]);
    // A day in no known form has no yearly date to start on.
    if (!ParseDay(words_[6], rule))
        return;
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
    entry->save = SignedSeconds(words_[8]);
    if (rules_.size() < kMaxRules)
        rules_.push_back(std::move(entry));
}

void TwTimeZoneConverter::NoteUntil(size_t index) {
    if (words_.size() > index)
        newestUntilYear_ =
            std::max(newestUntilYear_, static_cast<int>(LeadingNumber(words_[index], 0xFFFF)));
}

DateTime TwTimeZoneConverter::ReadUntil(size_t index) const {
    // YEAR [MONTH [DAY [TIME]]], read as a local time of the line that follows.
    const int year = static_cast<int>(LeadingNumber(words_[index], 0xFFFF));
    TwRecurrency day;
    day.Month = words_.size() > index + 1 ? TwParseMonthName(words_[index + 1]) : 1;
    day.DayOfMonth = 1;
    if (words_.size() > index + 2)
        ParseDay(words_[index + 2], day);
    const CalDate date = RuleDate(day, year);
    if (!date.IsValid())
        return DateTime{};
    const int64_t time =
        words_.size() > index + 3 ? TwParseClockText(words_[index + 3]).TotalSeconds() : 0;
    return AtSeconds(date, time);
}

void TwTimeZoneConverter::Convert(DataStream& input) {
    TwStreamLineReader lines(input);
    std::string line;
    bool continuation = false;
    while (lines.ReadLine(line)) {
        words_ = SplitLine(line);
        if (words_.empty())
            continue;
        if (words_[0] == "Rule" || words_[0] == "Link") {
            CollectRule();
            continuation = false;
        } else if (words_[0] == "Zone") {
            continuation = words_.size() > 5;
            NoteUntil(5);
        } else if (continuation) {
            continuation = words_.size() > 3;
            NoteUntil(3);
        }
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
            lineStart_ = DateTime{};
            continuation_ = words_.size() > 5;
            WriteZone(2);
            if (continuation_)
                lineStart_ = ReadUntil(5);
        } else if (continuation_) {
            continuation_ = words_.size() > 3;
            WriteZone(0);
            if (continuation_)
                lineStart_ = ReadUntil(3);
        }
    }
}

void TwTimeZoneConverter::WriteZone(size_t index) {
    if (words_.size() < index || words_.size() - index != 3)
        return;
    const TwDuration zoneOffset = SignedSeconds(words_[index]);
    const std::string& ruleName = words_[index + 1];
    std::string abbreviation = words_[index + 2];
    for (size_t at = abbreviation.find("%s"); at != std::string::npos;
         at = abbreviation.find("%s", at))
        abbreviation.erase(at, 2);
    const std::string numeric = OffsetAbbreviation(zoneOffset);
    for (size_t at = abbreviation.find("%z"); at != std::string::npos;
         at = abbreviation.find("%z", at + numeric.size()))
        abbreviation.replace(at, 2, numeric);
    const std::string uid = abbreviation + "(" + zoneName_ + ")";
    const std::string description = zoneName_ + " (" + abbreviation + ")";

    WriteHeader(uid, description);
    if (ruleName == "-")
        WriteFixedPeriod(zoneOffset);
    else
        WriteRulePeriods(ruleName, zoneOffset);
    WriteLine("End:TimeZones");
}

void TwTimeZoneConverter::WriteRulePeriods(const std::string& ruleName,
                                           const TwDuration& zoneOffset) {
    std::vector<const TwTimeZoneRuleEntry*> set;  // in input order
    std::vector<const TwTimeZoneRuleEntry*> yearly;
    int latestYearlyFrom = 0;
    for (const auto& rule : rules_) {
        if (rule->name != ruleName)
            continue;
        set.push_back(rule.get());
        if (rule->toMax) {
            yearly.push_back(rule.get());
            latestYearlyFrom = std::max<int>(latestYearlyFrom, rule->fromYear);
        }
    }
    // Rules that end but reach into the time of the rules to "max" (or, without such rules,
    // beyond the database's newest zone change) are written year by year ahead: history that
    // the rules to "max" replaced is not.
    int lastYear = 0;
    for (const auto* rule : set) {
        const bool ahead = yearly.empty() ? newestUntilYear_ > 0 && rule->toYear > newestUntilYear_
                                          : rule->toYear >= latestYearlyFrom;
        if (!rule->toMax && ahead)
            lastYear = std::max<int>(lastYear, rule->toYear);
    }
    if (lastYear > 0)
        WriteTransitions(set, zoneOffset, lastYear);
    else if (yearly.empty())
        WriteFixedPeriod(zoneOffset);
    if (yearly.empty())
        return;

    // Wall-clock times are read in the offset of the rule before in the year.
    std::vector<const TwTimeZoneRuleEntry*> byPosition = yearly;
    std::stable_sort(byPosition.begin(), byPosition.end(), [](auto* a, auto* b) {
        return YearPosition(a->recurrence) < YearPosition(b->recurrence);
    });
    for (auto rule = yearly.rbegin(); rule != yearly.rend(); ++rule) {
        const auto at = std::find(byPosition.begin(), byPosition.end(), *rule);
        const auto* previous = at == byPosition.begin() ? byPosition.back() : *(at - 1);
        WritePeriod(**rule, zoneOffset, previous->save,
                    lastYear > 0 ? std::min(std::max<int>(lastYear + 1, (*rule)->fromYear),
                                            CalDate::kMaxYear)
                                 : 1);
    }
}

struct TwTimeZoneConverter::Transition {
    DateTime at;  // the rule's moment, in the time its at kind says
    const TwTimeZoneRuleEntry* rule;
};

void TwTimeZoneConverter::WriteTransitions(const std::vector<const TwTimeZoneRuleEntry*>& rules,
                                           const TwDuration& zoneOffset, int lastYear) {
    DateTime lineStart = lineStart_;
    if (!lineStart.date.IsValid()) {
        int first = lastYear;
        for (const auto* rule : rules)
            first = std::min<int>(first, rule->fromYear);
        lineStart = DateTime{CalDate(std::max(first, CalDate::kMinYear), 1, 1), ClockTime(0, 0)};
    }
    const int firstYear = lineStart.date.Year();
    // The line begins in standard time: the rules before it do not carry over.
    const int64_t standard = zoneOffset.SignedSeconds();
    WriteSinglePeriod(zoneOffset, lineStart);

    std::vector<Transition> transitions;
    // Bounded work however many rules and years the input names.
    size_t budget = 4 * kMaxTransitions;
    for (const auto* rule : rules) {
        const int last = rule->toMax ? lastYear : std::min<int>(rule->toYear, lastYear);
        for (int year = std::max<int>(rule->fromYear, firstYear); year <= last && budget > 0;
             ++year, --budget) {
            const CalDate date = RuleDate(rule->recurrence, year);
            if (date.IsValid())
                transitions.push_back({AtSeconds(date, rule->at.TotalSeconds()), rule});
        }
    }
    std::stable_sort(transitions.begin(), transitions.end(),
                     [](const Transition& a, const Transition& b) { return a.at < b.at; });
    int64_t previous = standard;
    size_t written = 0;
    for (const Transition& t : transitions) {
        const int64_t offset = standard + t.rule->save.SignedSeconds();
        int64_t utc = t.at.TotalSeconds();
        if (t.rule->atKind == kTwAtStandardTime)
            utc -= standard;
        else if (t.rule->atKind == kTwAtWallClock)
            utc -= previous;
        if (utc + offset <= 0 || written >= kMaxTransitions)
            continue;
        const DateTime begin = DateTime::FromTotalSeconds(utc + offset);
        if (begin <= lineStart || !begin.date.IsValid())
            continue;
        WriteSinglePeriod(TwDuration::FromSignedSeconds(offset), begin);
        ++written;
        previous = offset;
    }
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

void TwTimeZoneConverter::WriteSinglePeriod(const TwDuration& offset, const DateTime& start) {
    WriteLine("Begin:TimeZoneInfos");
    WriteLine("Offset:" + TwFormatDurationText(offset));
    WriteLine("StartDate:" + TwFormatDateTimeText(start));
    WriteLine("End:TimeZoneInfos");
}

void TwTimeZoneConverter::WritePeriod(const TwTimeZoneRuleEntry& rule, const TwDuration& zoneOffset,
                                      const TwDuration& previousSave, int fromYear) {
    const TwDuration periodOffset = TwDurationSum(zoneOffset, rule.save);
    // The beginning in the period's own local time: the moment in UTC plus the period offset.
    int64_t start = rule.at.TotalSeconds();
    if (rule.atKind == kTwAtStandardTime)
        start += rule.save.SignedSeconds();
    else if (rule.atKind == kTwAtUniversalTime)
        start += periodOffset.SignedSeconds();
    else
        start += rule.save.SignedSeconds() - previousSave.SignedSeconds();
    // 24:00 stands for the end of the rule's day; beyond it the rule moves to the next day.
    TwRecurrency r = rule.recurrence;
    while (start < 0) {
        ShiftRuleDay(r, -1);
        start += kDay;
    }
    while (start > kDay) {
        ShiftRuleDay(r, 1);
        start -= kDay;
    }
    WriteLine("Begin:TimeZoneInfos");
    WriteLine("Offset:" + TwFormatDurationText(periodOffset));
    WriteLine("StartDate:" + TwFormatDateTimeText(
                                 DateTime{CalDate(fromYear, 1, 1), ClockTime::FromSeconds(start)}));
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
