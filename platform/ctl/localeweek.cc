/*
 * Reads the week conventions from an ICU calendar built anew on each call, so a changed default
 * locale takes effect at the next call.
 */
#include "platform/ctl/localeweek.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>

#include <memory>

namespace {

// These defaults, the ISO 8601 week, are the answer when ICU fails.
struct WeekRules {
    uint16_t firstWeekday = 0;  // Monday
    uint16_t minimalDays = 4;
};

WeekRules Rules() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || !calendar)
        return {};
    // ICU counts Sunday = 1 .. Saturday = 7.
    const int icuDay = calendar->getFirstDayOfWeek(status);
    if (U_FAILURE(status))
        return {};
    WeekRules rules;
    // Sunday gives (1 + 5) % 7 = 6 and Monday (2 + 5) % 7 = 0.
    rules.firstWeekday = static_cast<uint16_t>((icuDay + 5) % 7);
    rules.minimalDays = static_cast<uint16_t>(calendar->getMinimalDaysInFirstWeek());
    return rules;
}

}  // namespace

uint16_t PlatformLocaleFirstWeekday() {
    return Rules().firstWeekday;
}

uint16_t PlatformLocaleWeekCountStart() {
    return Rules().minimalDays;
}
