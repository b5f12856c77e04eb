/*
 * Computes the dates of a recurrence rule by walking it one period (day, week, month or year) at a
 * time, `frequency` periods apart. TwRuleGetPeriodStart jumps close to the window, Expand turns a
 * period into candidate dates and filters them, and TwRuleNextPeriod steps on until the window,
 * the requested count or the calendar ends. The questions about the next, last or surrounding
 * occurrence run the same walk with other windows and sinks. Occurrences take their time of day
 * from the series start, and those of one week may arrive out of date order, so a sink must not
 * rely on order.
 */
#include "objectmodel/recurrence/rulefields.h"

#include <algorithm>
#include <numeric>

namespace {

// GetNextOccurrence looks no further than this.
constexpr DateTime kSearchHorizon{CalDate(3000, 1, 1), ClockTime(0, 0)};

bool IsYearly(uint16_t type) {
    return type == kTwRecurYearly || type == kTwRecurYearlyOnOrBefore ||
           type == kTwRecurYearlyOnOrAfter;
}

bool IsKnownType(uint16_t type) {
    return type == kTwRecurDaily || type == kTwRecurWeekly || type == kTwRecurMonthly ||
           IsYearly(type);
}

bool IsWeekday(int w) {
    return w >= 1 && w <= 7;
}

// Rules that can never yield a date, recognised from their fields alone.
bool NeverOccurs(const TwRuleView& r) {
    if (r.frequency == 0 || !IsKnownType(r.type))
        return true;
    switch (r.type) {
        case kTwRecurDaily:
            return false;
        case kTwRecurWeekly:
            return std::none_of(r.weekDays.begin(), r.weekDays.end(), IsWeekday);
        default:
            break;
    }
    if (IsYearly(r.type) && (r.month < 1 || r.month > 12))
        return true;
    // A day that the chosen month never has, such as 30 February, passes this test; the barren
    // count in TwRuleGetOccurrences ends that walk.
    if (!r.byWeekDay)
        return r.dayOfMonth < 1 || r.dayOfMonth > 31;
    if (!IsWeekday(r.weekDay))
        return true;
    if (r.type == kTwRecurYearlyOnOrBefore || r.type == kTwRecurYearlyOnOrAfter)
        return r.dayOfMonth < 1 || r.dayOfMonth > 31;
    return r.weekNumber == 0;
}

// Consecutive periods without any existing candidate after which none can come any more: the
// calendar repeats every 7 days and every 400 years (4800 months), and a walk visits every
// F-th period of that cycle.
int CycleLength(const TwRuleView& r) {
    const int f = r.frequency;
    switch (r.type) {
        case kTwRecurDaily:
            // A step divisible by 7 stays on one weekday, so one skipped day proves that all later
            // ones are skipped too. Other steps visit all seven weekdays in seven periods.
            return f % 7 == 0 ? 1 : 7;
        case kTwRecurWeekly:
            return 1;
        case kTwRecurMonthly:
            // For example, f = 12 gives 4800 / 12 = 400 periods, the same month in each of 400
            // years, while f = 1 needs all 4800.
            return 4800 / std::gcd(f, 4800);
        default:
            return 400 / std::gcd(f, 400);
    }
}

CalDate WithDay(CalDate d, int day) {
    // Day 0 exists in no month, so an oversized day yields a date that fails IsValid and is
    // dropped later.
    d.SetDay(day > 99 ? 0 : day);
    return d;
}

// Exceptions, sorted once for a walk when there are many.
class ExceptionSet {
  public:
    explicit ExceptionSet(std::span<const CalDate> exceptions) : list_(exceptions) {
        if (exceptions.size() > kLinearLimit) {
            sorted_.assign(exceptions.begin(), exceptions.end());
            std::sort(sorted_.begin(), sorted_.end());
        }
    }

    bool Contains(CalDate d) const {
        if (!sorted_.empty())
            return std::binary_search(sorted_.begin(), sorted_.end(), d);
        return std::find(list_.begin(), list_.end(), d) != list_.end();
    }

  private:
    static constexpr size_t kLinearLimit = 8;
    // A view of the rule's own exceptions, which have to outlive this object.
    std::span<const CalDate> list_;
    std::vector<CalDate> sorted_;
};

// What a walk works from, prepared once: the exceptions, and the weekdays of a weekly rule in
// the order their dates are appended (latest entry first), each weekday once: a weekday
// listed twice would give its date twice in every week.
class WalkPlan {
  public:
    explicit WalkPlan(const TwRuleView& r) : exceptions_(r.exceptions) {
        if (r.type != kTwRecurWeekly)
            return;
        bool seen[8] = {};
        // Weekdays 1, 3, 1 give the order 1, 3: the last entry is taken first and its repetition
        // is skipped. IsWeekday has to be tested before `seen` is indexed, as it keeps w within
        // the array.
        for (size_t i = r.weekDays.size(); i-- > 0 && count_ < 7;) {
            const uint16_t w = r.weekDays[i];
            if (IsWeekday(w) && !seen[w]) {
                seen[w] = true;
                order_[count_++] = w;
            }
        }
    }

    std::span<const uint16_t> WeekDayOrder() const { return {order_, count_}; }
    const ExceptionSet& Exceptions() const { return exceptions_; }

  private:
    ExceptionSet exceptions_;
    uint16_t order_[7] = {};
    size_t count_ = 0;
};

// Calls emit(date) for each candidate date of the period starting at `p`, in the order the
// occurrences are appended; candidates may be dates that do not exist.
template <class Emit>
void ForEachCandidate(const TwRuleView& r, const WalkPlan& plan, CalDate p, Emit&& emit) {
    switch (r.type) {
        case kTwRecurDaily:
            // DayOfWeek counts from 0, so 5 and 6 are the weekend. A skipped day emits nothing and
            // thus counts as a period without a candidate.
            if (!(r.onlyWeekDays && p.DayOfWeek() >= 5))
                emit(p);
            return;
        case kTwRecurWeekly:
            // The period start is the first day of a week here, so weekday 1 is p itself and
            // weekday 7 is p + 6.
            for (uint16_t w : plan.WeekDayOrder())
                emit(p + (w - 1));
            return;
        default:
            break;
    }
    CalDate c = p;
    if (IsYearly(r.type))
        c.SetMonth(r.month > 99 ? 0 : r.month);
    if (!r.byWeekDay) {
        emit(WithDay(c, r.dayOfMonth));
        return;
    }
    // TwRuleExpandPeriod gets here without NeverOccurs having looked at the rule, so the fields
    // are checked again.
    if (!IsWeekday(r.weekDay))
        return;
    const int wd = r.weekDay - 1;  // platform day of week
    if (r.type == kTwRecurYearlyOnOrBefore || r.type == kTwRecurYearlyOnOrAfter) {
        const CalDate ref = WithDay(c, r.dayOfMonth);
        if (!ref.IsValid())
            return;
        // Adding 7 keeps the remainder from going negative. With the reference on day 2 and wd =
        // 4, on-or-before goes back (2 - 4 + 7) % 7 = 5 days and on-or-after goes forward 2; a
        // reference already on wd stays put.
        const int dow = ref.DayOfWeek();
        if (r.type == kTwRecurYearlyOnOrBefore)
            emit(ref - (dow - wd + 7) % 7);
        else
            emit(ref + (wd - dow + 7) % 7);
        return;
    }
    if (!c.IsValid())
        return;
    // Week numbers from 5 up mean the last such weekday, counted back from the end of the month,
    // so a month with just four of them still yields a date.
    if (r.weekNumber >= 5) {
        const CalDate last = WithDay(c, c.DaysInMonth());
        emit(last - (last.DayOfWeek() - wd + 7) % 7);
        return;
    }
    // The first such weekday of the month, then whole weeks on.
    const int first = 1 + (wd - c.DayOfWeek() + 7) % 7;
    // If the month starts on day of week 3 and wd is 1, the first match is 1 + 5 = 6 and week 2
    // gives 13. Week 0 gives 0 or less and is rejected below. This needs c to be the first of the
    // month, as the period starts are.
    const int day = first + 7 * (static_cast<int>(r.weekNumber) - 1);
    if (day >= 1 && day <= c.DaysInMonth())
        emit(WithDay(c, day));
}

// Expands one period; returns how many of its candidates exist in the calendar, whether or not
// they fell into the window or on an exception.
int Expand(const TwRuleView& r, const WalkPlan& plan, const DateTime& p, const DateTime& from,
           const DateTime& to, TwRuleSink& result) {
    int existing = 0;
    ForEachCandidate(r, plan, p.date, [&](CalDate d) {
        if (!d.IsValid())
            return;
        // Counted before the window and exception tests, so that a long run of exceptions does not
        // look like a rule that has run out of dates.
        ++existing;
        const DateTime candidate{d, p.time};
        if (from <= candidate && candidate <= to && !plan.Exceptions().Contains(d))
            result.Append(candidate);
    });
    return existing;
}

// Whole seconds later (earlier for a negative count); hundredths are dropped as in duration
// arithmetic. Beyond the calendar's range the value stays.
DateTime AddSeconds(const DateTime& t, int64_t seconds) {
    if (!t.date.IsValid() || !t.time.IsValid())
        return t;
    const DateTime moved = DateTime::FromTotalSeconds(t.TotalSeconds() + seconds);
    return moved.date.IsValid() ? moved : t;
}

// Keeps only the earliest or the latest occurrence (no list to allocate).
class ExtremeSink final : public TwRuleSink {
  public:
    explicit ExtremeSink(bool latest) : latest_(latest) {}
    // Counts everything appended, not just the one kept, so that the walk's limit works with this
    // sink as well.
    size_t Count() const override { return count_; }
    void Append(const DateTime& occurrence) override {
        if (count_++ == 0 || (latest_ ? occurrence > best_ : occurrence < best_))
            best_ = occurrence;
    }
    bool Get(DateTime& out) const {
        if (count_ == 0)
            return false;
        out = best_;
        return true;
    }

  private:
    bool latest_;
    size_t count_ = 0;
    DateTime best_;
};

class CollectSink final : public TwRuleSink {
  public:
    size_t Count() const override { return list.size(); }
    void Append(const DateTime& occurrence) override { list.push_back(occurrence); }
    std::vector<DateTime> list;
};

}  // namespace

// When x is later than s's period, the result is the last step that begins before x's day, month
// or year, or the start of the week holding that step. It can therefore be one period early, which
// is harmless because the walk drops dates outside its window.
DateTime TwRuleGetPeriodStart(const TwRuleView& r, const DateTime& s, const DateTime& x) {
    if (!s.date.IsValid() || r.frequency == 0)
        return s;
    const int f = r.frequency;
    DateTime p = s;
    switch (r.type) {
        case kTwRecurDaily: {
            const int32_t a = x.date - s.date;
            // With f = 3, an x 7 days after s starts the walk at day 6, and an x 6 days after s
            // starts it at day 3.
            if (a > 0)
                p.date += f * ((a - 1) / f);
            return p;
        }
        case kTwRecurWeekly: {
            const int32_t a = x.date - s.date;
            const int32_t step = 7 * f;
            if (a > 0)
                p.date += step * ((a - 1) / step);
            // This can move the start before s itself; TwRuleGetOccurrences drops such dates
            // because its window begins no earlier than s.
            p.date -= p.date.DayOfWeek();
            return p;
        }
        case kTwRecurMonthly: {
            const int k = 12 * (x.date.Year() - s.date.Year()) + x.date.Month() - s.date.Month();
            int year = s.date.Year();
            int month = s.date.Month();
            if (k > 0) {
                // Counts months from January of the first year. From November with f = 2 and x
                // five months later, e = 4 + 10 = 14, which is March of the next year.
                const int e = f * ((k - 1) / f) + month - 1;
                year += e / 12;
                month = e % 12 + 1;
            }
            p.date = CalDate(year, month, 1);
            return p;
        }
        default: {
            if (!IsYearly(r.type))
                return s;
            // Starting in a year before x's matters for on-or-after rules: a reference day of 31
            // December can give a date in the following January.
            const int d = x.date.Year() - s.date.Year();
            int year = s.date.Year();
            if (d > 0)
                year += f * ((d - 1) / f);
            p.date = CalDate(year, 1, 1);
            return p;
        }
    }
}

bool TwRuleNextPeriod(const TwRuleView& r, DateTime& period) {
    const CalDate d = period.date;
    if (!d.IsValid() || r.frequency == 0)
        return false;
    const int f = r.frequency;
    CalDate next;
    switch (r.type) {
        case kTwRecurDaily:
            next = d + f;
            break;
        case kTwRecurWeekly:
            next = d + 7 * f;
            break;
        case kTwRecurMonthly: {
            // From November with f = 3, b = 13, which carries one year and leaves month 2,
            // February.
            const int b = d.Month() + f - 1;
            const int year = d.Year() + b / 12;
            if (year > CalDate::kMaxYear)
                return false;
            next = CalDate(year, b % 12 + 1, d.Day());
            break;
        }
        default: {
            if (!IsYearly(r.type) || d.Year() + f > CalDate::kMaxYear)
                return false;
            next = CalDate(d.Year() + f, d.Month(), d.Day());
            break;
        }
    }
    // Demanding a later date guarantees that the walk moves on and ends. Month and year periods
    // should start on day 1, which exists in each month; a period on day 31 stops as soon as it
    // meets a shorter month.
    if (!next.IsValid() || next <= d)
        return false;
    period.date = next;
    return true;
}

void TwRuleExpandPeriod(const TwRuleView& r, const DateTime& period, const DateTime& from,
                        const DateTime& to, TwRuleSink& result) {
    // Prepares the plan anew for each call, including any sorting of exceptions;
    // TwRuleGetOccurrences prepares it once and calls Expand directly.
    Expand(r, WalkPlan(r), period, from, to, result);
}

// Checks the exceptions but no window; the caller decides whether the candidate is in range.
void TwRuleAddOccurrence(const TwRuleView& r, const DateTime& candidate, TwRuleSink& result) {
    if (!candidate.date.IsValid())
        return;
    if (std::find(r.exceptions.begin(), r.exceptions.end(), candidate.date) != r.exceptions.end())
        return;
    result.Append(candidate);
}

void TwRuleGetOccurrences(const TwRuleView& r, const DateTime& s, const DateTime& windowStart,
                          const DateTime& windowEnd, TwRuleSink& result, size_t max) {
    const DateTime from = s > windowStart ? s : windowStart;
    if (!s.date.IsValid() || !from.date.IsValid() || NeverOccurs(r))
        return;
    DateTime to = windowEnd;
    // The end date counts as a whole day, so an occurrence at any time on it is still included. It
    // can shorten the window but not extend it.
    if (r.endDate && *r.endDate < to.date)
        to = DateTime{*r.endDate, ClockTime::EndOfDay()};

    const WalkPlan plan(r);
    const int cycle = CycleLength(r);
    int barren = 0;  // periods in a row without any existing candidate
    DateTime p = TwRuleGetPeriodStart(r, s, from);
    // The limit is checked between periods, so a weekly rule on several weekdays can append more
    // than `max`.
    while (result.Count() < max && p <= to) {
        if (p.date.IsValid()) {
            // Only periods without a real date add up here. A yearly 29 February misses at most 7
            // years in a row and goes on, while a yearly 30 February stops after 400.
            if (Expand(r, plan, p, from, to, result) > 0)
                barren = 0;
            else if (++barren >= cycle)
                return;
        }
        if (!TwRuleNextPeriod(r, p))
            return;
    }
}

bool TwRuleGetNextOccurrence(const TwRuleView& r, const DateTime& s, const DateTime& at,
                             DateTime& out) {
    ExtremeSink sink(false);
    // A limit of 1 still expands the whole period, and the sink then picks its earliest date,
    // whatever the order of the weekdays. An occurrence exactly at `at` counts.
    TwRuleGetOccurrences(r, s, at, kSearchHorizon, sink, 1);
    return sink.Get(out);
}

bool TwRuleGetLastOccurrence(const TwRuleView& r, const DateTime& s, const DateTime& at,
                             DateTime& out) {
    ExtremeSink sink(true);
    // For a daily rule at 09:00 and `at` at 08:00, the window opens at 09:00 the day before, so
    // yesterday's occurrence is found. Nothing before that period start is examined.
    TwRuleGetOccurrences(r, s, TwRuleGetPeriodStart(r, s, at), at, sink, 65535);
    return sink.Get(out);
}

bool TwRuleIsWithinOccurrence(const TwRuleView& r, const DateTime& at, const DateTime& s,
                              const DateTime& e) {
    for (const DateTime* t : {&at, &s, &e}) {
        if (!t->date.IsValid() || !t->time.IsValid())
            return false;
    }
    const int64_t d = e.TotalSeconds() - s.TotalSeconds();
    CollectSink sink;
    // An occurrence that covers `at` starts no earlier than its duration before `at`: for 09:00 to
    // 10:00 and `at` 09:30, the window from 08:30 to 10:30 finds 09:00. If e lies before s the
    // window is empty and the answer is false.
    TwRuleGetOccurrences(r, s, AddSeconds(at, -d), AddSeconds(at, d), sink, 65535);
    for (size_t i = sink.list.size(); i-- > 0;) {
        // Both ends count as within, so the moment at which an occurrence ends still gives true.
        const DateTime& o = sink.list[i];
        if (o <= at && at <= AddSeconds(o, d))
            return true;
    }
    return false;
}
