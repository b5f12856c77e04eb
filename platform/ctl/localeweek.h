// The week conventions of the application's locale (the process's default locale): the first
// day of the week and the rule for the first week of the year.
//
//   PlatformLocaleFirstWeekday();     // 0 = Monday .. 6 = Sunday
//   PlatformLocaleWeekCountStart();   // days of the year that week 1 must hold (1..7)
#pragma once

#include <cstdint>

uint16_t PlatformLocaleFirstWeekday();
uint16_t PlatformLocaleWeekCountStart();
