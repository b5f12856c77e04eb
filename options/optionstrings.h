// Numbers of the string resources of the options in the module's resource module.
#pragma once

#include <cstdint>

inline constexpr uint16_t kTwStringEditFilters = 351;  // menu: edit the filters
inline constexpr uint16_t kTwStringEditViews = 353;    // menu: edit the styles
inline constexpr uint16_t kTwStringNoFilter = 354;     // menu: choose no filter
inline constexpr uint16_t kTwStringEventsEnvironment = 503;
inline constexpr uint16_t kTwStringTasksEnvironment = 504;
inline constexpr uint16_t kTwStringStandardStyle = 505;
inline constexpr uint16_t kTwStringNotInFilter = 508;
inline constexpr uint16_t kTwStringDueTodayFilter = 510;
inline constexpr uint16_t kTwStringOverdueFilter = 511;
inline constexpr uint16_t kTwStringGroupCategoryStyle = 513;
inline constexpr uint16_t kTwStringDueListStyle = 514;
inline constexpr uint16_t kTwStringGroupParticipantStyle = 519;
inline constexpr uint16_t kTwStringNotCompletedFilter = 521;
inline constexpr uint16_t kTwStringLocalCalendar = 701;
