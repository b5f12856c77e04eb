// TwTask: a to-do: a schedule item (scheduleitem.h) with a state, the percentage done and four
// dates that may be absent. Kept in a calendar's "Tasks" container.
//
//   TwTask t;                                 // not started, 0 %, no dates
//   CalDate due(1998, 5, 4);
//   t.DueDate.Set(&due);
#pragma once

#include "objectmodel/datetypes.h"
#include "objectmodel/items/scheduleitem.h"
#include "objectmodel/twoptional.h"

// Task states (TwTask::TaskState).
inline constexpr uint16_t kTwTaskNotStarted = 1;
inline constexpr uint16_t kTwTaskInProgress = 2;
inline constexpr uint16_t kTwTaskCompleted = 3;
inline constexpr uint16_t kTwTaskWaiting = 4;
inline constexpr uint16_t kTwTaskDeferred = 5;

class TwTask : public TwScheduleItem {
    TW_RECORD_CLASS(TwTask)
  public:
    static constexpr uint32_t kVersion = 1998050402;
    static void RegisterProperties(TwObjectClass& c);

    // Every property of TwTask, the last first, but LastModified.
    void ListPropertyNames(TwSequence& list) const override;

    uint16_t TaskState = kTwTaskNotStarted;
    uint16_t CompletionPercentage = 0;  // 0 to 100
    // Optional dates (?Date), absent by default.
    TwOptional StartDate{TwDateType::Instance()};
    TwOptional DueDate{TwDateType::Instance()};
    TwOptional CompletionDate{TwDateType::Instance()};
    TwOptional CloseDate{TwDateType::Instance()};
};
