// Moving a series' first occurrence: the rule follows the new start's weekday, day or week
// of the month, and the new start is no longer an exception.
#include <algorithm>

#include "objectmodel/recurrence/rulefields.h"

void TwRuleMoveStartDate(TwRuleData& r, CalDate oldStart, CalDate newStart) {
    if (newStart.IsValid()) {
        switch (r.type) {
            case kTwRecurDaily:
                if (newStart.DayOfWeek() >= 5)
                    r.onlyWeekDays = false;
                break;
            case kTwRecurWeekly: {
                const int o = oldStart.IsValid() ? oldStart.DayOfWeek() + 1 : 0;
                const int n = newStart.DayOfWeek() + 1;
                if (o == n)
                    break;
                std::erase(r.weekDays, o);
                // Only when the weekday is not there yet: a weekday twice would give its date
                // twice in every week.
                if (oldStart.IsValid() &&
                    std::find(r.weekDays.begin(), r.weekDays.end(), n) == r.weekDays.end()) {
                    const auto at = std::find_if(r.weekDays.begin(), r.weekDays.end(),
                                                 [n](uint16_t w) { return w > n; });
                    r.weekDays.insert(at, static_cast<uint16_t>(n));
                }
                break;
            }
            case kTwRecurMonthly:
            case kTwRecurYearly:
                if (!r.byWeekDay) {
                    r.dayOfMonth = static_cast<uint16_t>(newStart.Day());
                    r.month = static_cast<uint16_t>(newStart.Month());
                } else {
                    const bool last = (newStart + 7).Month() != newStart.Month();
                    r.weekNumber = static_cast<uint16_t>(last ? 5 : 1 + (newStart.Day() - 1) / 7);
                    r.weekDay = static_cast<uint16_t>(newStart.DayOfWeek() + 1);
                }
                break;
            default:
                break;
        }
    }
    std::erase(r.exceptions, newStart);
}
