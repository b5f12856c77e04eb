// Random rules and windows against a day-by-day expander that decides for each single day
// whether it is an occurrence, straight from what the rule means.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "objectmodel/recurrence/rulefields.h"

namespace {

// Weekdays count from 0 for Monday to 6 for Sunday, so taking the weekday off a date gives the
// Monday of its week: a Wednesday goes back 2 days, a Monday stays.
CalDate Monday(CalDate d) {
    return d - d.DayOfWeek();
}

// Nothing is clamped to the length of the month: day 31 has no match in a 30-day month, which then
// has no occurrence.
bool DayOfMonthMatches(const TwRuleData& r, CalDate d) {
    if (!r.byWeekDay)
        return d.Day() == r.dayOfMonth;
    // The rule numbers weekdays from 1 while DayOfWeek starts at 0; a number outside 1 to 7
    // matches no day.
    if (r.weekDay < 1 || r.weekDay > 7 || d.DayOfWeek() != r.weekDay - 1)
        return false;
    // From 5 up the week number means the last such weekday: one week later is already another
    // month. In a 31-day month the 25th qualifies and the 24th does not.
    if (r.weekNumber >= 5)
        return (d + 7).Month() != d.Month();
    // Days 1 to 7 are week 1 and 8 to 14 week 2: day 14 gives 13 / 7 + 1 = 2. Week 0 matches
    // nothing.
    return r.weekNumber >= 1 && (d.Day() - 1) / 7 + 1 == r.weekNumber;
}

// Whether day d of a series starting at s is an occurrence (window and exceptions aside); `to`
// is the end of the walk, which decides which yearly periods are looked at.
bool IsOccurrenceDay(const TwRuleData& r, const DateTime& s, CalDate d, const DateTime& to) {
    const CalDate start = s.date;
    // Returning here also keeps a zero frequency out of the remainders below.
    if (d < start || r.frequency == 0)
        return false;
    const int f = r.frequency;
    switch (r.type) {
        case kTwRecurDaily:
            // Days are counted across weekends, and a hit on a weekend is dropped, not moved to
            // Monday.
            return (d - start) % f == 0 && !(r.onlyWeekDays && d.DayOfWeek() >= 5);
        case kTwRecurWeekly:
            // Weeks are counted from Monday to Monday. With a Wednesday start and frequency 2, the
            // Monday 12 days later belongs to week 2 and counts.
            return std::count(r.weekDays.begin(), r.weekDays.end(), d.DayOfWeek() + 1) > 0 &&
                   (Monday(d) - Monday(start)) / 7 % f == 0;
        case kTwRecurMonthly: {
            const int months = 12 * (d.Year() - start.Year()) + d.Month() - start.Month();
            return months % f == 0 && DayOfMonthMatches(r, d);
        }
        case kTwRecurYearlyOnOrBefore:
        case kTwRecurYearlyOnOrAfter:
            if (r.byWeekDay) {
                // The weekday nearest to the reference day of some walked year; it can fall
                // into the year before or after.
                for (int y = d.Year() - 1; y <= d.Year() + 1; ++y) {
                    if (y < start.Year() || (y - start.Year()) % f != 0)
                        continue;
                    // A year takes part only if its 1 January, at the series time, is not after
                    // the end, even when its occurrence would fall in the December before.
                    if (DateTime{CalDate(y, 1, 1), s.time} > to)
                        continue;
                    // 30 February gives no occurrence in any year, 29 February only in leap years.
                    const CalDate ref(y, r.month, r.dayOfMonth);
                    if (!ref.IsValid() || d.DayOfWeek() != r.weekDay - 1)
                        continue;
                    // The gap may be 0 to 6 days. For the Sunday on or before Saturday 1 January
                    // 2000 it is 6, which gives 26 December 1999; that is why the loop also tries
                    // the year after d.
                    const int32_t gap = r.type == kTwRecurYearlyOnOrBefore ? ref - d : d - ref;
                    if (gap >= 0 && gap < 7)
                        return true;
                }
                return false;
            }
            [[fallthrough]];
        case kTwRecurYearly: {
            if (d.Month() != r.month || (d.Year() - start.Year()) % f != 0)
                return false;
            TwRuleData monthly = r;
            if (r.type != kTwRecurYearly)
                monthly.byWeekDay = false;
            return DayOfMonthMatches(monthly, d);
        }
        default:
            return false;
    }
}

std::vector<DateTime> BruteForce(const TwRuleData& r, const DateTime& s, DateTime from,
                                 DateTime to) {
    if (s > from)
        from = s;
    // The last date counts as a whole day, so an occurrence late on it stays in.
    if (r.endDate && *r.endDate < to.date)
        to = DateTime{*r.endDate, ClockTime::EndOfDay()};
    std::vector<DateTime> out;
    // The walk goes a week beyond both ends; the exact comparison below, which includes the time
    // of day, trims it.
    for (CalDate d = from.date - 7; d <= to.date + 7; ++d) {
        const DateTime o{d, s.time};
        if (o < from || o > to)
            continue;
        // An exception removes the occurrence by its date, whatever the time.
        if (std::count(r.exceptions.begin(), r.exceptions.end(), d))
            continue;
        // The end passed on is the one already cut to the rule's last date, so that date also
        // limits the years looked at.
        if (IsOccurrenceDay(r, s, d, to))
            out.push_back(o);
    }
    return out;
}

// All draws come from one generator, so adding, removing or reordering a draw changes the rules of
// the later rounds.
class RandomRules {
  public:
    explicit RandomRules(uint32_t seed) : rng_(seed) {}

    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool Chance(int percent) { return Int(1, 100) <= percent; }

    CalDate Date(int fromYear, int toYear) {
        const CalDate first(fromYear, 1, 1);
        return first + Int(0, CalDate(toYear, 12, 31) - first);
    }
    ClockTime Time() { return Chance(30) ? ClockTime(0, 0) : ClockTime(Int(0, 23), Int(0, 59)); }

    TwRuleData Rule(CalDate near) {
        static constexpr uint16_t kTypes[] = {1, 2, 3, 4, 20, 21};
        TwRuleData r;
        r.type = kTypes[Int(0, 5)];
        // A few rules get frequency 0, which must yield nothing; the rest lean towards small
        // steps, so that windows hold enough occurrences.
        r.frequency = static_cast<uint16_t>(Chance(5) ? 0 : Chance(70) ? Int(1, 3) : Int(4, 15));
        r.onlyWeekDays = Chance(30);
        r.byWeekDay = Chance(50);
        // Weekdays are added in ascending order, as the record keeps them, and the list may stay
        // empty.
        for (uint16_t w = 1; w <= 7; ++w) {
            if (Chance(35))
                r.weekDays.push_back(w);
        }
        // The last date can lie up to 30 days before the start, which leaves the series empty.
        if (Chance(40))
            r.endDate = near + Int(-30, 700);
        // Exceptions are unsorted, may repeat and need not hit an occurrence.
        for (int i = Int(0, 4); i > 0; --i)
            r.exceptions.push_back(near + Int(-10, 400));
        // Days 28 to 31 are drawn more often to reach the ends of short months.
        r.dayOfMonth = static_cast<uint16_t>(Chance(30) ? Int(28, 31) : Int(1, 31));
        r.month = static_cast<uint16_t>(Int(1, 12));
        r.weekDay = static_cast<uint16_t>(Int(1, 7));
        r.weekNumber = static_cast<uint16_t>(Int(1, 5));
        return r;
    }

  private:
    std::mt19937 rng_;
};

TEST(RuleRandom, OccurrencesMatchADayByDayExpansion) {
    RandomRules random(20001231);
    // Indexed by the type number itself, hence 22 entries for types up to 21.
    int withOccurrences[22] = {};
    for (int round = 0; round < 1200; ++round) {
        const DateTime start{random.Date(1995, 2003), random.Time()};
        const TwRuleData rule = random.Rule(start.date);
        const DateTime from{start.date + random.Int(-60, 2000), random.Time()};
        const bool yearly = rule.type == 4 || rule.type == 20 || rule.type == 21;
        // Yearly rules get long windows, or most would find nothing. The end may fall before the
        // beginning, and the answer must then be empty.
        const DateTime to{from.date + random.Int(-2, yearly || random.Chance(20) ? 1500 : 120),
                          random.Time()};

        std::vector<DateTime> got;
        TwVectorSink sink(got);
        TwRuleGetOccurrences(rule.View(), start, from, to, sink, 65535);
        // The expansion is in date order; sorting leaves the order in which periods are appended
        // out of the comparison.
        std::sort(got.begin(), got.end());
        const std::vector<DateTime> expected = BruteForce(rule, start, from, to);
        ASSERT_EQ(got, expected) << "round " << round << ": type " << rule.type << " frequency "
                                 << rule.frequency << " start " << start.date.Packed() << " from "
                                 << from.date.Packed() << " to " << to.date.Packed();

        if (!expected.empty())
            ++withOccurrences[rule.type];

        // The next occurrence is the first one of a long enough day-by-day expansion.
        DateTime next;
        const bool found = TwRuleGetNextOccurrence(rule.View(), start, from, next);
        const std::vector<DateTime> ahead =
            BruteForce(rule, start, from, DateTime{from.date + 3000, from.time});
        // An empty expansion does not prove that there is no next occurrence: 3000 days are about
        // 8 years and a yearly rule may step 15. A date found then must lie beyond them.
        if (!ahead.empty()) {
            ASSERT_TRUE(found) << "round " << round;
            EXPECT_EQ(next, ahead.front()) << "round " << round;
        } else if (found) {
            EXPECT_GT(next.date, from.date + 3000) << "round " << round;
        }
    }
    // The rules drawn must exercise every type, not just produce empty lists.
    for (int type : {1, 2, 3, 4, 20, 21})
        EXPECT_GT(withOccurrences[type], 40) << "type " << type;
}

}  // namespace
