#include "datastore/occurrencezones.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "objectmodel/recurrence/rulefields.h"
#include "objectmodel/recurrence/twtimezone.h"
#include "objectmodel/recurrence/zoneperiods.h"

namespace {

// The bounds of an unbounded period (year 0) are no moments the zones can convert.
bool IsMoment(const DateTime& t) {
    return t.date.Packed() >= 10101;
}

// Seconds within which every step of a conversion stays a valid moment.
const int64_t kLowestSeconds = DateTime{CalDate(2, 1, 1), ClockTime(0)}.TotalSeconds();
const int64_t kHighestSeconds =
    DateTime{CalDate(CalDate::kMaxYear - 1, 1, 1), ClockTime(0)}.TotalSeconds();

bool InRange(int64_t seconds) {
    return seconds >= kLowestSeconds && seconds < kHighestSeconds;
}

// CalDate::IsValid for a date of a year in the calendar's range: days up to the 28th are told
// without the month's length.
bool IsValidInYears(CalDate date) {
    const int month = date.Month();
    const int day = date.Day();
    return month >= 1 && month <= 12 && day >= 1 && (day <= 28 || date.IsValid());
}

// The time of day of a packed time of whole seconds below 24:00, in seconds (the time's
// fields taken apart once); false for any other.
bool WholeSecondsInDay(int32_t packed, int64_t& inDay) {
    if (packed < 0 || packed >= ClockTime::EndOfDay().Packed() || packed % 100 != 0)
        return false;
    const int32_t minutes = packed / 10000 % 100;
    const int32_t seconds = packed / 100 % 100;
    if (minutes >= 60 || seconds >= 60)
        return false;
    inDay = int64_t{packed / 1000000} * 3600 + minutes * 60 + seconds;
    return true;
}

// ClockTime::FromSeconds within a day, in 32 bits.
ClockTime TimeInDay(int32_t s) {
    return ClockTime(s / 3600 * 1000000 + s / 60 % 60 * 10000 + s % 60 * 100);
}

// The moment `target` whole seconds count, knowing `local` counts `seconds`: on the same day
// only the time of day is made (what the whole count gives too).
DateTime Moved(const DateTime& local, int64_t seconds, int64_t target) {
    const int64_t inDay = local.time.TotalSeconds() + (target - seconds);
    if (inDay >= 0 && inDay < 86400)
        return DateTime{local.date, ClockTime::FromSeconds(inDay)};
    return DateTime::FromTotalSeconds(target);
}

using FixedOffsets = TwOccurrenceZones::FixedOffsets;

// Far below the year of margin the range keeps, so that no step leaves the calendar.
constexpr int64_t kMaxOffset = 7 * 86400;

// The offsets of a zone whose periods each begin at one fixed moment, in whole seconds: the
// same choice as the zone's own conversion (the latest beginning at or before the moment, among
// equal ones the later period) without building a date-time per step.
int64_t OffsetAtLocal(const FixedOffsets& zone, int64_t local) {
    for (size_t i = 0; i < zone.count; ++i) {
        if (zone.begins[i].seconds <= local)
            return zone.begins[i].offset;
    }
    return 0;
}

int64_t OffsetAtUtc(const FixedOffsets& zone, int64_t utc) {
    for (size_t i = 0; i < zone.count; ++i) {
        if (zone.begins[i].seconds <= utc + zone.begins[i].offset)
            return zone.begins[i].offset;
    }
    return 0;
}

// Which beginning OffsetAtLocal and OffsetAtUtc choose (count: none). Later moments choose the
// same beginning or one listed before it, so two moments that choose the same one choose it for
// every moment between them too.
size_t BeginAtLocal(const FixedOffsets& zone, int64_t local) {
    size_t i = 0;
    while (i < zone.count && zone.begins[i].seconds > local)
        ++i;
    return i;
}

size_t BeginAtUtc(const FixedOffsets& zone, int64_t utc) {
    size_t i = 0;
    while (i < zone.count && zone.begins[i].seconds > utc + zone.begins[i].offset)
        ++i;
    return i;
}

int64_t OffsetOf(const FixedOffsets& zone, size_t begin) {
    return begin < zone.count ? zone.begins[begin].offset : 0;
}

// A local moment of one zone (whole seconds) in another's local time; false when a step
// would leave the range where whole seconds are exact.
bool ConvertSeconds(const FixedOffsets& from, const FixedOffsets& to, int64_t seconds,
                    int64_t& out) {
    const int64_t utc = seconds - OffsetAtLocal(from, seconds);
    if (!InRange(utc))
        return false;
    out = utc + OffsetAtUtc(to, utc);
    return InRange(out);
}

// The beginnings of a rule period are walked this far past the moment asked for.
constexpr int64_t kStretchSeconds = 2 * 366 * 86400;
// Walks that yield this many beginnings are not kept (the zone's own walk stops there).
constexpr size_t kMaxBeginnings = 65535;

class ListSink final : public TwRuleSink {
  public:
    explicit ListSink(std::vector<DateTime>& list) : list_(list) {}
    size_t Count() const override { return list_.size(); }
    void Append(const DateTime& occurrence) override { list_.push_back(occurrence); }

  private:
    std::vector<DateTime>& list_;
};

}  // namespace

// The periods of one zone as its conversion sees them. A fixed beginning is answered as the
// period does; a rule's latest beginning at or before a moment is the latest occurrence of a
// walk from the rule's period before the one that holds the moment: walks from the same period
// start agree on every occurrence up to where the shorter one ends, so one walk to a later
// moment answers every moment up to there that shares its period start.
class TwOccurrenceZones::Periods final : public TwZonePeriodSource {
  public:
    explicit Periods(const TwTimeZone& zone) {
        const TwSequence& infos = zone.TimeZoneInfos;
        periods_.resize(infos.GetLength());
        for (size_t i = 0; i < infos.GetLength(); ++i) {
            const auto& info = infos.At<TwTimeZoneInfo>(i);
            Period& p = periods_[i];
            p.start = info.StartDate;
            p.offset = info.Offset.SignedSeconds();
            if (!info.StartRecurrencies.IsEmpty()) {
                p.rule =
                    static_cast<const TwRecurrency*>(info.StartRecurrencies.Get(0))->ToRuleData();
                p.byRule = true;
            }
        }
    }

    size_t PeriodCount() const override { return periods_.size(); }
    int64_t PeriodOffsetSeconds(size_t index) const override { return periods_[index].offset; }

    bool PeriodStartAtOrBefore(size_t index, const DateTime& at, DateTime& out) const override {
        Period& p = periods_[index];
        if (!p.byRule) {
            out = p.start;
            return p.start <= at;
        }
        const Walk* walk = WalkFor(p, at);
        if (!walk)
            return TwRuleGetLastOccurrence(p.rule.View(), p.start, at, out);
        const auto after = std::upper_bound(walk->beginnings.begin(), walk->beginnings.end(), at);
        if (after == walk->beginnings.begin())
            return false;
        out = *(after - 1);
        return true;
    }

    // A moment after `at` before which period `index` does not begin again: its next
    // beginning, or where its walk ended; false when there is none (a fixed beginning already
    // past) or none is known.
    bool NextBeginningAfter(size_t index, const DateTime& at, DateTime& out) const {
        Period& p = periods_[index];
        if (!p.byRule) {
            out = p.start;
            return p.start > at;
        }
        const Walk* walk = WalkFor(p, at);
        if (!walk)
            return false;
        const auto after = std::upper_bound(walk->beginnings.begin(), walk->beginnings.end(), at);
        out = after == walk->beginnings.end() ? walk->to : *after;
        return true;
    }

  private:
    // A walk of a rule's beginnings: its period start, how far it went, the moments asked of
    // it so far (all of that period start), and what it found, in order.
    struct Walk {
        DateTime from;
        DateTime to;
        DateTime lowAt;
        DateTime highAt;
        std::vector<DateTime> beginnings;
    };
    static constexpr size_t kKeptWalks = 4;
    struct Period {
        DateTime start;
        int64_t offset = 0;
        bool byRule = false;
        TwRuleData rule;
        std::vector<Walk> walks;
        size_t nextReplaced = 0;
    };

    // The walk of the rule period `p` that answers `at`, made when there is none; null when
    // `at` is to be answered by the rule's own walk.
    static const Walk* WalkFor(Period& p, const DateTime& at) {
        // The period start only moves forward with the moment: between two moments of the
        // same period start every moment has it too.
        for (const Walk& w : p.walks) {
            if (w.lowAt <= at && at <= w.highAt)
                return &w;
        }
        const TwRuleView rule = p.rule.View();
        const DateTime from = TwRuleGetPeriodStart(rule, p.start, at);
        for (Walk& w : p.walks) {
            if (w.from == from && at <= w.to) {
                w.lowAt = std::min(w.lowAt, at);
                w.highAt = std::max(w.highAt, at);
                return &w;
            }
        }
        if (!at.date.IsValid() || !at.time.IsValid() || at.date.Year() >= CalDate::kMaxYear - 2)
            return nullptr;
        const DateTime to = DateTime::FromTotalSeconds(at.TotalSeconds() + kStretchSeconds);
        Walk made{from, to, at, at, {}};
        ListSink sink(made.beginnings);
        TwRuleGetOccurrences(rule, p.start, from, to, sink, kMaxBeginnings);
        if (made.beginnings.size() >= kMaxBeginnings)
            return nullptr;
        std::sort(made.beginnings.begin(), made.beginnings.end());
        // Moments that come and go between a few period starts (dates of one year and the
        // next) keep their walks; the oldest walk makes room.
        if (p.walks.size() < kKeptWalks) {
            p.walks.push_back(std::move(made));
            return &p.walks.back();
        }
        Walk& replaced = p.walks[p.nextReplaced];
        replaced = std::move(made);
        p.nextReplaced = (p.nextReplaced + 1) % kKeptWalks;
        return &replaced;
    }

    mutable std::vector<Period> periods_;
};

bool TwOccurrenceZones::LoadFixed(const TwTimeZone* zone, FixedOffsets& out) {
    out.count = 0;
    if (!zone)
        return true;
    const TwSequence& infos = zone->TimeZoneInfos;
    constexpr DateTime kNoBeginning{CalDate(0, 1, 1), ClockTime(0, 0)};
    const DateTime* order[FixedOffsets::kMaxPeriods];
    for (size_t i = 0; i < infos.GetLength(); ++i) {
        const auto& info = infos.At<TwTimeZoneInfo>(i);
        if (!info.StartRecurrencies.IsEmpty())
            return false;
        if (info.StartDate <= kNoBeginning)
            continue;  // never chosen
        const int64_t offset = info.Offset.SignedSeconds();
        if (!info.StartDate.date.IsValid() || !info.StartDate.time.IsValid() ||
            out.count == FixedOffsets::kMaxPeriods || offset > kMaxOffset || offset < -kMaxOffset)
            return false;
        size_t at = out.count;
        while (at > 0 && !(*order[at - 1] > info.StartDate)) {
            order[at] = order[at - 1];
            out.begins[at] = out.begins[at - 1];
            --at;
        }
        order[at] = &info.StartDate;
        const int64_t seconds = info.StartDate.TotalSeconds();
        const bool partSecond =
            info.StartDate.time.Hundredths() != 0 && !info.StartDate.time.IsEndOfDay();
        out.begins[at] = {partSecond ? seconds + 1 : seconds, offset};
        ++out.count;
    }
    return true;
}

TwOccurrenceZones::Walks::Walks() = default;
TwOccurrenceZones::Walks::~Walks() = default;

void TwOccurrenceZones::Walks::Forget() {
    zones_.clear();
}

TwOccurrenceZones::TwOccurrenceZones(const TwTimeZone* from, const TwTimeZone* to, Walks* walks)
    : fromZone_(from), toZone_(to), walks_(walks) {
    fixed_ = LoadFixed(from, fixedFrom_) && LoadFixed(to, fixedTo_);
    if (fixed_) {
        // From the latest beginning of the one zone and the local moment that reaches the
        // latest of the other, both zones keep their latest offsets (OffsetAtLocal and
        // OffsetAtUtc answer with the first beginning).
        const int64_t fromOffset = fixedFrom_.count > 0 ? fixedFrom_.begins[0].offset : 0;
        const int64_t toOffset = fixedTo_.count > 0 ? fixedTo_.begins[0].offset : 0;
        int64_t from = kLowestSeconds;
        if (fixedFrom_.count > 0)
            from = std::max(from, fixedFrom_.begins[0].seconds);
        if (fixedTo_.count > 0)
            from = std::max(from, fixedTo_.begins[0].seconds - toOffset + fromOffset);
        lastChangeKnown_ = from < kHighestSeconds;
        if (lastChangeKnown_) {
            lastChange_ = DateTime::FromTotalSeconds(from);
            lastShift_ = static_cast<int32_t>(toOffset - fromOffset);
        }
    }
}

TwOccurrenceZones::~TwOccurrenceZones() = default;

bool TwOccurrenceZones::IsWholeSeconds(const DateTime& t) {
    // A valid time below 24:00 without hundredths, read from the packed fields at once.
    const int32_t packed = t.time.Packed();
    if (packed < 0 || packed >= ClockTime::EndOfDay().Packed() || packed % 100 != 0 ||
        packed / 10000 % 100 >= 60 || packed / 100 % 100 >= 60)
        return false;
    const int year = t.date.Year();
    return year >= 2 && year < CalDate::kMaxYear - 1 && IsValidInYears(t.date);
}

bool TwOccurrenceZones::ShiftStartAndEnd(const DateTime& local, int64_t shift, int64_t duration,
                                         DateTime& start, DateTime& end) {
    int64_t inDay = 0;
    if (!WholeSecondsInDay(local.time.Packed(), inDay))
        return false;
    const int year = local.date.Year();
    if (year < 2 || year >= CalDate::kMaxYear - 1 || !IsValidInYears(local.date))
        return false;
    const auto moved = [&](int64_t by) {
        const int64_t at = inDay + by;
        if (at >= 0 && at < 86400)
            return DateTime{local.date, TimeInDay(static_cast<int32_t>(at))};
        return DateTime::FromTotalSeconds(local.date.DayNumber() * 86400 + at);
    };
    const DateTime movedEnd = moved(shift + duration);
    start = duration == 0 ? movedEnd : moved(shift);  // a moment alone moves once
    end = movedEnd;
    return true;
}

bool TwOccurrenceZones::TimeShifter::ShiftOtherwise(const DateTime& local, int64_t shift,
                                                    int64_t duration, DateTime& start,
                                                    DateTime& end) {
    const int32_t packed = local.time.Packed();
    if (kind_ == Kind::kNone || packed != packed_ || shift != shift_ || duration != duration_) {
        packed_ = packed;
        shift_ = shift;
        duration_ = duration;
        // The time of day as ShiftStartAndEnd tells it.
        int64_t inDay = 0;
        if (!WholeSecondsInDay(packed, inDay)) {
            kind_ = Kind::kNotWhole;
        } else if (const int64_t s = inDay + shift, e = inDay + (shift + duration);
                   s >= 0 && s < 86400 && e >= 0 && e < 86400) {
            kind_ = Kind::kSameDay;
            start_ = TimeInDay(static_cast<int32_t>(s));
            end_ = TimeInDay(static_cast<int32_t>(e));
        } else {
            kind_ = Kind::kOtherDay;
        }
        NoteWindow();
    }
    switch (kind_) {
        case Kind::kNotWhole:
            return false;
        case Kind::kSameDay: {
            const int year = local.date.Year();
            if (year < 2 || year >= CalDate::kMaxYear - 1 || !IsValidInYears(local.date))
                return false;
            const CalDate date = local.date;
            start = DateTime{date, start_};
            end = DateTime{date, end_};
            return true;
        }
        default:
            return TwOccurrenceZones::ShiftStartAndEnd(local, shift, duration, start, end);
    }
}

bool TwOccurrenceZones::ConstantShift(const DateTime& first, const DateTime& last, int64_t duration,
                                      int64_t& shift) const {
    if (!IsWholeSeconds(first) || !IsWholeSeconds(last) || last < first)
        return false;
    // Every local moment in question lies in [low, high]; the conversion's steps are monotonic,
    // so what holds at both ends holds between them.
    const int64_t firstSeconds = first.TotalSeconds();
    const int64_t lastSeconds = last.TotalSeconds();
    const int64_t low = std::min(firstSeconds, firstSeconds + duration);
    const int64_t high = std::max(lastSeconds, lastSeconds + duration);
    if (!InRange(low) || !InRange(high))
        return false;
    if (!fixed_) {
        // Latest period beginnings only move forward: a stretch around one that failed fails.
        for (const auto& [l, h] : failing_) {
            if (low <= l && h <= high)
                return false;
        }
        // Within a span of one shift already checked, every moment has it.
        if (const Span* span = SpanFor(low, high)) {
            shift = span->shift;
            return true;
        }
        if (SameOffsetsAllTheWay(low, high, shift))
            return true;
        std::erase_if(failing_, [&](const auto& f) { return f.first <= low && high <= f.second; });
        failing_.emplace_back(low, high);
        return false;
    }
    return FixedShiftOver(low, high, shift);
}

bool TwOccurrenceZones::FixedShiftOver(int64_t low, int64_t high, int64_t& shift) const {
    const size_t from = BeginAtLocal(fixedFrom_, low);
    if (BeginAtLocal(fixedFrom_, high) != from)
        return false;
    const int64_t fromOffset = OffsetOf(fixedFrom_, from);
    if (!InRange(low - fromOffset) || !InRange(high - fromOffset))
        return false;
    const size_t to = BeginAtUtc(fixedTo_, low - fromOffset);
    if (BeginAtUtc(fixedTo_, high - fromOffset) != to)
        return false;
    const int64_t toOffset = OffsetOf(fixedTo_, to);
    if (!InRange(low - fromOffset + toOffset) || !InRange(high - fromOffset + toOffset))
        return false;
    shift = toOffset - fromOffset;
    return true;
}

bool TwOccurrenceZones::ShiftAround(int64_t seconds, int64_t duration, int64_t& low, int64_t& high,
                                    int64_t& shift) const {
    // The occurrence of a start takes the local moments from seconds + before to
    // seconds + after.
    const int64_t before = std::min<int64_t>(0, duration);
    const int64_t after = std::max<int64_t>(0, duration);
    const int64_t first = seconds + before;
    const int64_t last = seconds + after;
    if (!InRange(first) || !InRange(last))
        return false;
    int64_t spanLow = first;
    int64_t spanHigh = last;
    if (fixed_) {
        // From the zones' last change to their next one, else this occurrence alone. With no
        // next one, only as far as their last offsets keep the moments in range: up to the
        // calendar's end the moments moved would leave it (for a viewer ahead of the series'
        // zone, or a zone behind universal time), and each start would be a stretch of its own.
        const int64_t next = NextChangeGuess(first);
        const int64_t fromOffset = OffsetOf(fixedFrom_, 0);
        const int64_t wideHigh =
            next == INT64_MAX
                ? kHighestSeconds - 1 +
                      std::min({int64_t{0}, fromOffset, fromOffset - OffsetOf(fixedTo_, 0)})
                : std::min(next - 1, kHighestSeconds - 1);
        const int64_t wideLow = std::max(LastChangeGuess(first), kLowestSeconds);
        if (wideLow <= first && last <= wideHigh && FixedShiftOver(wideLow, wideHigh, shift)) {
            spanLow = wideLow;
            spanHigh = wideHigh;
        } else if (!FixedShiftOver(first, last, shift)) {
            return false;
        }
    } else if (const Span* span = SpanFor(first, last)) {
        spanLow = span->low;
        spanHigh = span->high;
        shift = span->shift;
    } else if (!SameOffsetsAllTheWay(first, last, shift)) {
        return false;
    }
    low = spanLow - before;
    high = spanHigh - after;
    return true;
}

bool TwOccurrenceZones::ShiftAroundStart(const DateTime& local, int64_t duration, DateTime& low,
                                         DateTime& high, int64_t& shift) const {
    // Starts of whole seconds order as their counts do, so a stretch of counts is one of
    // moments (any other start in it ShiftStartAndEnd refuses).
    for (const StartWindow& w : startWindows_) {
        if (w.duration == duration && w.low <= local && local <= w.high) {
            low = w.low;
            high = w.high;
            shift = w.shift;
            return true;
        }
    }
    int64_t lowSeconds = 0;
    int64_t highSeconds = 0;
    if (!IsWholeSeconds(local) ||
        !ShiftAround(local.TotalSeconds(), duration, lowSeconds, highSeconds, shift))
        return false;
    low = DateTime::FromTotalSeconds(lowSeconds);
    high = DateTime::FromTotalSeconds(highSeconds);
    startWindows_[nextStartWindow_] = StartWindow{duration, low, high, shift};
    nextStartWindow_ = (nextStartWindow_ + 1) % kMaxStartWindows;
    return true;
}

bool TwOccurrenceZones::TimeShifter::ShiftInNewWindow(const DateTime& local, DateTime& start,
                                                      DateTime& end) {
    const bool found = zones_ && zones_->ShiftAroundStart(local, seriesDuration_, windowLow_,
                                                          windowHigh_, windowShift_);
    NoteWindow();
    return found && ShiftStartAndEnd(local, windowShift_, seriesDuration_, start, end);
}

namespace {

constexpr DateTime kNoBeginning{CalDate(0, 1, 1), ClockTime(0, 0)};

// Whether each period of `zone` has the same latest beginning (or none) for the moments `low`
// and `high`, and then for every moment between them too, since latest beginnings only move
// forward; `offset` is what TwZoneOffsetAtLocal (TwZoneOffsetAtUtc with `utc`) answers for all
// of them, chosen as it chooses.
bool SameBeginnings(const TwZonePeriodSource& zone, const DateTime& low, const DateTime& high,
                    bool utc, int64_t& offset) {
    DateTime best = kNoBeginning;
    offset = 0;
    for (size_t i = zone.PeriodCount(); i-- > 0;) {
        const int64_t periodOffset = zone.PeriodOffsetSeconds(i);
        // As a moment of universal time, the local time this period would give.
        const DateTime atLow = utc ? TwZoneShift(low, periodOffset) : low;
        const DateTime atHigh = utc ? TwZoneShift(high, periodOffset) : high;
        DateTime beginLow;
        DateTime beginHigh;
        const bool begunLow = zone.PeriodStartAtOrBefore(i, atLow, beginLow);
        const bool begunHigh = zone.PeriodStartAtOrBefore(i, atHigh, beginHigh);
        if (begunLow != begunHigh || (begunLow && beginLow != beginHigh))
            return false;
        if (begunLow && beginLow > best) {
            best = beginLow;
            offset = periodOffset;
        }
    }
    return true;
}

}  // namespace

bool TwOccurrenceZones::SameOffsetsAllTheWay(int64_t low, int64_t high, int64_t& shift) const {
    int64_t fromOffset = 0;
    if (fromZone_ && !SameBeginnings(*PeriodsOf(fromZone_, from_), DateTime::FromTotalSeconds(low),
                                     DateTime::FromTotalSeconds(high), false, fromOffset))
        return false;
    if (!InRange(low - fromOffset) || !InRange(high - fromOffset))
        return false;
    int64_t toOffset = 0;
    if (toZone_ &&
        !SameBeginnings(*PeriodsOf(toZone_, to_), DateTime::FromTotalSeconds(low - fromOffset),
                        DateTime::FromTotalSeconds(high - fromOffset), true, toOffset))
        return false;
    if (!InRange(low - fromOffset + toOffset) || !InRange(high - fromOffset + toOffset))
        return false;
    shift = toOffset - fromOffset;
    return true;
}

namespace {

// A valid moment whose seconds count (hundredths allowed).
bool IsWholeSecondsOrPart(const DateTime& t) {
    return t.date.IsValid() && t.time.IsValid() && t.date.Year() >= 2;
}

// The first whole second not before `t`.
int64_t CeilSeconds(const DateTime& t) {
    const bool partSecond = t.time.Hundredths() != 0 && !t.time.IsEndOfDay();
    return t.TotalSeconds() + (partSecond ? 1 : 0);
}

}  // namespace

int64_t TwOccurrenceZones::NextChangeGuess(int64_t low) const {
    constexpr int64_t kNone = INT64_MAX;
    if (!InRange(low))
        return kNone;
    // Nothing begins between a moment and its guess: any later moment before the guess has
    // the same one (the series of one answer mostly ask within a few stretches).
    for (const Guess& g : guesses_) {
        if (g.low <= low && low < g.limit)
            return g.limit;
    }
    const int64_t limit = NextChangeGuessWalked(low);
    guesses_[nextGuess_] = Guess{low, limit};
    nextGuess_ = (nextGuess_ + 1) % kMaxGuesses;
    return limit;
}

int64_t TwOccurrenceZones::NextChangeGuessWalked(int64_t low) const {
    constexpr int64_t kNone = INT64_MAX;
    int64_t limit = kNone;
    if (fixed_) {
        const int64_t fromOffset = OffsetAtLocal(fixedFrom_, low);
        for (size_t i = 0; i < fixedFrom_.count; ++i) {
            if (fixedFrom_.begins[i].seconds > low)
                limit = std::min(limit, fixedFrom_.begins[i].seconds);
        }
        const int64_t utc = low - fromOffset;
        for (size_t i = 0; i < fixedTo_.count; ++i) {
            const auto& b = fixedTo_.begins[i];
            if (b.seconds > utc + b.offset)
                limit = std::min(limit, b.seconds - b.offset + fromOffset);
        }
        return limit;
    }
    const DateTime at = DateTime::FromTotalSeconds(low);
    int64_t fromOffset = 0;
    DateTime next;
    if (fromZone_) {
        const Periods& zone = *PeriodsOf(fromZone_, from_);
        fromOffset = TwZoneOffsetAtLocal(zone, at);
        for (size_t i = 0; i < zone.PeriodCount(); ++i) {
            if (zone.NextBeginningAfter(i, at, next))
                limit = std::min(limit, CeilSeconds(next));
        }
    }
    if (toZone_ && InRange(low - fromOffset)) {
        const Periods& zone = *PeriodsOf(toZone_, to_);
        for (size_t i = 0; i < zone.PeriodCount(); ++i) {
            const int64_t offset = zone.PeriodOffsetSeconds(i);
            if (!InRange(low - fromOffset + offset))
                continue;
            // As a moment of universal time, the local time this period would give.
            const DateTime candidate = DateTime::FromTotalSeconds(low - fromOffset + offset);
            if (zone.NextBeginningAfter(i, candidate, next))
                limit = std::min(limit, CeilSeconds(next) - offset + fromOffset);
        }
    }
    return limit;
}

int64_t TwOccurrenceZones::LastChangeGuess(int64_t at) const {
    constexpr int64_t kNone = INT64_MIN;
    if (!InRange(at))
        return kNone;
    int64_t last = kNone;
    if (fixed_) {
        const size_t from = BeginAtLocal(fixedFrom_, at);
        if (from < fixedFrom_.count)
            last = fixedFrom_.begins[from].seconds;
        const int64_t fromOffset = OffsetOf(fixedFrom_, from);
        const int64_t utc = at - fromOffset;
        for (size_t i = 0; i < fixedTo_.count; ++i) {
            const auto& b = fixedTo_.begins[i];
            if (b.seconds <= utc + b.offset)
                last = std::max(last, b.seconds - b.offset + fromOffset);
        }
        return last;
    }
    const DateTime moment = DateTime::FromTotalSeconds(at);
    int64_t fromOffset = 0;
    DateTime begin;
    if (fromZone_) {
        const Periods& zone = *PeriodsOf(fromZone_, from_);
        fromOffset = TwZoneOffsetAtLocal(zone, moment);
        for (size_t i = 0; i < zone.PeriodCount(); ++i) {
            if (zone.PeriodStartAtOrBefore(i, moment, begin) && IsWholeSecondsOrPart(begin))
                last = std::max(last, CeilSeconds(begin));
        }
    }
    if (toZone_ && InRange(at - fromOffset)) {
        const Periods& zone = *PeriodsOf(toZone_, to_);
        for (size_t i = 0; i < zone.PeriodCount(); ++i) {
            const int64_t offset = zone.PeriodOffsetSeconds(i);
            if (!InRange(at - fromOffset + offset))
                continue;
            const DateTime candidate = DateTime::FromTotalSeconds(at - fromOffset + offset);
            if (zone.PeriodStartAtOrBefore(i, candidate, begin) && IsWholeSecondsOrPart(begin))
                last = std::max(last, CeilSeconds(begin) - offset + fromOffset);
        }
    }
    return last;
}

bool TwOccurrenceZones::ConvertWholeSeconds(const DateTime& local, int64_t duration,
                                            DateTime& start, DateTime& end) const {
    if (!fixed_ || !IsWholeSeconds(local))
        return false;
    const int64_t seconds = local.TotalSeconds();
    int64_t startSeconds = 0;
    int64_t endSeconds = 0;
    if (!ConvertSeconds(fixedFrom_, fixedTo_, seconds, startSeconds) ||
        !InRange(seconds + duration) ||
        !ConvertSeconds(fixedFrom_, fixedTo_, seconds + duration, endSeconds))
        return false;
    // `start` may be `local` itself.
    const DateTime movedEnd = Moved(local, seconds, endSeconds);
    start = Moved(local, seconds, startSeconds);
    end = movedEnd;
    return true;
}

const TwOccurrenceZones::Periods* TwOccurrenceZones::PeriodsOf(
    const TwTimeZone* zone, std::unique_ptr<Periods>& made) const {
    if (walks_) {
        for (const auto& [walked, periods] : walks_->zones_) {
            if (walked == zone)
                return periods.get();
        }
        walks_->zones_.emplace_back(zone, std::make_unique<Periods>(*zone));
        return walks_->zones_.back().second.get();
    }
    if (!made)
        made = std::make_unique<Periods>(*zone);
    return made.get();
}

const TwOccurrenceZones::Span* TwOccurrenceZones::KnownSpan(int64_t low, int64_t high) const {
    for (const Span& span : spans_) {
        if (span.low <= low && high <= span.high)
            return &span;
    }
    return nullptr;
}

const TwOccurrenceZones::Span* TwOccurrenceZones::SpanFor(int64_t low, int64_t high) const {
    if (const Span* known = KnownSpan(low, high))
        return known;
    // A new span reaches from the zones' last change before `low` to their next one, so that
    // later moments and series, in any order, find it; given up on after a few wrong guesses.
    constexpr uint32_t kMaxFailures = 8;
    if (spanFailures_ >= kMaxFailures)
        return nullptr;
    const int64_t limit = NextChangeGuess(low);
    const int64_t wideHigh = std::min(limit == INT64_MAX ? INT64_MAX : limit - 1,
                                      std::min(low + kStretchSeconds, kHighestSeconds - 1));
    if (wideHigh < high)
        return nullptr;  // the zones change on the way
    const int64_t wideLow =
        std::max(LastChangeGuess(low), std::max(low - kStretchSeconds, kLowestSeconds));
    int64_t shift = 0;
    if (wideLow > low || !SameOffsetsAllTheWay(wideLow, wideHigh, shift)) {
        ++spanFailures_;
        return nullptr;
    }
    if (spans_.size() < kMaxSpans) {
        spans_.push_back(Span{wideLow, wideHigh, shift});
        return &spans_.back();
    }
    Span& replaced = spans_[nextSpan_];
    replaced = Span{wideLow, wideHigh, shift};
    nextSpan_ = (nextSpan_ + 1) % kMaxSpans;
    return &replaced;
}

bool TwOccurrenceZones::ConvertBySpan(DateTime& t) const {
    const int64_t seconds = t.TotalSeconds();
    // New spans are looked for once a few moments have been converted.
    constexpr uint32_t kConvertedFirst = 8;
    const Span* span =
        ++converted_ < kConvertedFirst ? KnownSpan(seconds, seconds) : SpanFor(seconds, seconds);
    DateTime end;
    return span && ShiftStartAndEnd(t, span->shift, 0, t, end);
}

void TwOccurrenceZones::ConvertValue(DateTime& t) const {
    // Most stored dates lie after the zones' last change: the shift is known without the
    // moment's count of seconds. Years 3 to two below the last keep every step (offsets of at
    // most a week) in range, as ConvertSeconds asks.
    int64_t inDay = 0;
    if (lastChangeKnown_ && t >= lastChange_ && WholeSecondsInDay(t.time.Packed(), inDay)) {
        const int year = t.date.Year();
        if (year >= 3 && year < CalDate::kMaxYear - 2 && IsValidInYears(t.date)) {
            const int64_t at = inDay + lastShift_;
            if (at >= 0 && at < 86400)
                t = DateTime{t.date, TimeInDay(static_cast<int32_t>(at))};
            else
                t = DateTime::FromTotalSeconds(t.date.DayNumber() * 86400 + at);
            return;
        }
    }
    if (fixed_ && IsWholeSeconds(t)) {
        const int64_t seconds = t.TotalSeconds();
        int64_t converted = 0;
        if (ConvertSeconds(fixedFrom_, fixedTo_, seconds, converted)) {
            t = Moved(t, seconds, converted);
            return;
        }
    }
    // Zones of rule periods: moments between two beginnings share one shift.
    if (!fixed_ && IsWholeSeconds(t) && ConvertBySpan(t))
        return;
    // The walked periods answer for moments; any other value takes the zone's own way.
    if (fromZone_) {
        if (IsMoment(t))
            t = TwZoneShift(t, -TwZoneOffsetAtLocal(*PeriodsOf(fromZone_, from_), t));
        else
            fromZone_->LocalToUtc(t);
    }
    if (toZone_) {
        if (IsMoment(t))
            t = TwZoneShift(t, TwZoneOffsetAtUtc(*PeriodsOf(toZone_, to_), t));
        else
            toZone_->UtcToLocal(t);
    }
}

void TwOccurrenceZones::Convert(DateTime& t) const {
    if (fromZone_ && IsMoment(t))
        t = TwZoneShift(t, -TwZoneOffsetAtLocal(*PeriodsOf(fromZone_, from_), t));
    if (toZone_ && IsMoment(t))
        t = TwZoneShift(t, TwZoneOffsetAtUtc(*PeriodsOf(toZone_, to_), t));
}
