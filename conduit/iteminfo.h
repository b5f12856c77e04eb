// Last-synced images of schedule items: what the conduit remembers of each appointment
// (TwEventInfo, date book) and to-do (TwTaskInfo, to-do list) as the last synchronisation
// left it, limited to what a handheld record carries. The engine compares a fresh image of the
// PC item with the stored one to tell changed items apart, the packers turn images into
// records and fill them from records, and the backup file keeps them between runs: names,
// Versions, property order and types are a file format.
//
//   TwEventInfo e;                       // starts and ends now, busy, public
//   e.Title = u"Dentist";
//   TwTaskInfo t;                        // no due date, priority 1, handheld category 0
#pragma once

#include <cstdint>

#include "objectmodel/datetypes.h"
#include "objectmodel/items/itemparts.h"
#include "objectmodel/items/syncrecords.h"
#include "objectmodel/recurrence/twrecurrency.h"
#include "objectmodel/twoptional.h"
#include "objectmodel/twsequence.h"

// The part events and tasks share; never used alone.
class TwScheduleItemInfo : public TwSyncMetaInfo {
    TW_RECORD_CLASS(TwScheduleItemInfo)
  public:
    static void RegisterProperties(TwObjectClass& c);

    ZepString Title;
    ZepString Description;
    uint16_t AccessLevel = 2;  // 1 private, 2 public, 3 confidential
};

class TwEventInfo : public TwScheduleItemInfo {
    TW_RECORD_CLASS(TwEventInfo)
  public:
    static constexpr uint32_t kVersion = 1;
    static void RegisterProperties(TwObjectClass& c);
    TwEventInfo();

    DateTime StartDate;
    DateTime EndDate;
    TwBool DayEvent = 0;
    uint16_t BusyType = 3;
    TwSequence Reminders{TwReminder::StaticClass()};
    TwSequence Recurrencies{TwRecurrency::StaticClass()};
};

class TwTaskInfo : public TwScheduleItemInfo {
    TW_RECORD_CLASS(TwTaskInfo)
  public:
    static void RegisterProperties(TwObjectClass& c);

    TwOptional DueDate{TwDateType::Instance()};
    TwOptional CompletionDate{TwDateType::Instance()};
    uint16_t Priority = 1;
    uint16_t CategoryId = 0;  // the handheld category (0..15); the handheld's alone
    ZepString Categories;     // PC category names, comma-separated
};
