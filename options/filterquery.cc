// The filter-to-query builder: MakeQuery of the filter option sets.
#include "objectmodel/caldatemath/weeks.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/stringtypes.h"
#include "options/filteroptions.h"

namespace {

// Adds at the end, so conditions that the caller or an earlier step put in the list keep their
// places.
void Append(TwSequence& conditions, const ZepString& name, uint16_t op, const TwAny& value) {
    auto* q = static_cast<TwPropertyQuery*>(conditions.InsertNew(conditions.GetLength()));
    if (!q)
        return;  // the list is full
    q->PropertyName = name;
    q->Operator = op;
    q->Value = value;
}

TwAny DateValue(CalDate d) {
    return TwAny(&d, TwDateType::Instance());
}

CalDate FirstOfMonth(CalDate d) {
    return CalDate(d.Year(), d.Month(), 1);
}
// Takes the length of the month from the date itself, so February ends on the 29th in a leap year.
CalDate LastOfMonth(CalDate d) {
    return CalDate(d.Year(), d.Month(), d.DaysInMonth());
}

struct DateRange {
    CalDate first;
    CalDate last;
};

// Both ends of the range belong to it. With today = Wednesday 15 May 2024 and firstWeekday = 0,
// weekStart is Monday 13 May: last week is 6 to 12 May, this week 13 to 19 May and next week 20 to
// 26 May.
DateRange RangeOf(uint16_t dateOperator, CalDate today, int firstWeekday) {
    CalDate weekStart = today;
    TwDateToWeekStart(weekStart, firstWeekday);
    switch (dateOperator) {
        case kTwDateYesterday:
            return {today - 1, today - 1};
        case kTwDateTomorrow:
            return {today + 1, today + 1};
        case kTwDateLastWeek:
            return {weekStart - 7, weekStart - 1};
        case kTwDateThisWeek:
            return {weekStart, weekStart + 6};
        case kTwDateNextWeek:
            return {weekStart + 7, weekStart + 13};
        case kTwDateLastMonth: {
            // Going back by the day number lands on the last day of the month before, whatever its
            // length: 15 March 2024 minus 15 days is 29 February. In January this also steps into
            // the previous year.
            const CalDate previousEnd = today - today.Day();
            return {FirstOfMonth(previousEnd), previousEnd};
        }
        case kTwDateThisMonth:
            return {FirstOfMonth(today), LastOfMonth(today)};
        case kTwDateNextMonth: {
            // One day past the end of this month is the first of the next, so December needs no
            // special case: 31 December + 1 is 1 January.
            const CalDate next = LastOfMonth(today) + 1;
            return {next, LastOfMonth(next)};
        }
        // Covers kTwDateToday and also 0, the initial DateOperator, so a filter that only names a
        // date property asks for today.
        default:
            return {today, today};
    }
}

// Without spaces at both ends (tabs stay: only the blank separates list elements).
ZepString StripSpaces(const ZepString& text) {
    // Only the view shrinks, the source text is untouched. The empty test must come before front
    // and back, because a text of nothing but spaces uses up the whole view.
    std::u16string_view v = text.View();
    while (!v.empty() && v.front() == u' ')
        v.remove_prefix(1);
    while (!v.empty() && v.back() == u' ')
        v.remove_suffix(1);
    return ZepString(v);
}

// One alternative per element, last element first: "((^|, *)" element "(,|$))", joined by '|'.
ZepString CategoryPattern(const ZepString& categories) {
    // "Work, Home" gives "((^|, *)Home(,|$))|((^|, *)Work(,|$))". The groups around each element
    // tie it to the start or end of the item's list or to a comma, so "Work" does not match inside
    // "Homework". Elements are stripped first because the pattern itself allows for the spaces
    // after a comma.
    std::u16string pattern;
    const size_t count = categories.TokenCount(u',');
    for (size_t i = count; i-- > 0;) {
        if (!pattern.empty())
            pattern += u'|';
        pattern += u"((^|, *)";
        pattern += StripSpaces(categories.Token(i, u',')).View();
        pattern += u"(,|$))";
    }
    return ZepString(std::move(pattern));
}

}  // namespace

// Each filled member adds its conditions independently, in the order title, priority, date,
// categories, and the filter's own Conditions follow. An empty filter adds nothing.
void TwFilterOptions::MakeQuery(TwSequence& conditions, int firstWeekday) const {
    if (!Title.IsEmpty())
        Append(conditions, u"Title", kTwOpContains | kTwOpIgnoreCase,
               TwAny(&Title, TwUStringType::Instance()));

    // Negating "greater" gives "at most": a bound of 5 lets 5 through and stops 6.
    if (Priority.HasValue())
        Append(conditions, u"Priority", kTwOpGreater | kTwOpNegate,
               TwAny(Priority.Get(), TwUInt16Type::Instance()));

    // The date operator counts only when a date property is chosen; without one DateOperator is
    // ignored.
    if (DateProperty.HasValue()) {
        const ZepString& property = *static_cast<const ZepString*>(DateProperty.Get());
        const DateRange range = RangeOf(DateOperator, CalDate::Today(), firstWeekday);
        // A single day needs just one equality. A longer range becomes an upper and a lower bound,
        // both inclusive: for 13 to 19 May, not greater than the 19th and greater than or equal to
        // the 13th.
        if (range.first == range.last) {
            Append(conditions, property, kTwOpEqual, DateValue(range.first));
        } else {
            Append(conditions, property, kTwOpGreater | kTwOpNegate, DateValue(range.last));
            Append(conditions, property, kTwOpGreaterOrEqual, DateValue(range.first));
        }
    }

    if (!Categories.IsEmpty()) {
        const ZepString pattern = CategoryPattern(Categories);
        if (!pattern.IsEmpty())
            Append(conditions, u"Categories", kTwOpRegex | kTwOpContains | kTwOpIgnoreCase,
                   TwAny(&pattern, TwSplitUStringType::Instance()));
    }

    // Runs from the last condition to the first, so the filter's own conditions arrive in reverse
    // order.
    for (size_t i = Conditions.GetLength(); i-- > 0;) {
        const auto& c = Conditions.At<TwPropertyQuery>(i);
        // The mask leaves only the operator number, so flag bits in the same word do not keep a
        // relative operator from being recognised.
        const uint16_t op = c.Operator & kTwOpMask;
        if (op != kTwOpNotAfterDaysAgo && op != kTwOpNotBeforeDaysAgo) {
            // Ordinary conditions are copied whole, with the flags in their operator word.
            conditions.InsertCopy(conditions.GetLength(), &c);
            continue;
        }
        const auto* days = c.Value.As<uint16_t>(TwUInt16Type::Instance());
        if (!days)
            continue;  // a relative condition needs a number of days
        // The relative day is worked out anew for each query, so a stored filter moves along with
        // the calendar. On 15 May, n = 7 gives 8 May: kTwOpNotBeforeDaysAgo becomes "greater or
        // equal 8 May" and kTwOpNotAfterDaysAgo "not greater than 8 May". With n = 0 the bound is
        // today itself.
        const CalDate day = CalDate::Today() - static_cast<int32_t>(*days);
        Append(conditions, c.PropertyName,
               op == kTwOpNotBeforeDaysAgo ? kTwOpGreaterOrEqual : kTwOpGreater | kTwOpNegate,
               DateValue(day));
    }
}

void TwTaskFilterOptions::MakeQuery(TwSequence& conditions, int firstWeekday) const {
    // The shared conditions go in first; Status then only adds to them, and a held 0 is compared
    // like any other state.
    TwFilterOptions::MakeQuery(conditions, firstWeekday);
    if (Status.HasValue())
        Append(conditions, u"TaskState", kTwOpEqual, TwAny(Status.Get(), TwUInt16Type::Instance()));
}
