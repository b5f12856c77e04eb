// TwEvent: an appointment: a schedule item (scheduleitem.h) with start and end, all-day flag,
// busy type, location, reminders and recurrence rules. Kept in a calendar's "Events"
// container; the data store expands only the first of its Recurrencies.
//
// Recurrencies holds TwRecurrency records, a class of its own registration: the recurrence
// classes must be registered before the first event is made (TwRegisterItemClasses).
//
//   TwEvent e;                       // busy, public, StartDate and EndDate not yet valid
//   e.StartDate = DateTime{CalDate(1998, 9, 30), ClockTime(10, 0)};
#pragma once

#include "objectmodel/datetypes.h"
#include "objectmodel/items/scheduleitem.h"

// Busy types (TwEvent::BusyType).
inline constexpr uint16_t kTwBusyFree = 1;
inline constexpr uint16_t kTwBusyTentative = 2;
inline constexpr uint16_t kTwBusyBusy = 3;
inline constexpr uint16_t kTwBusyOutOfOffice = 4;

class TwEvent : public TwScheduleItem {
    TW_RECORD_CLASS(TwEvent)
  public:
    static constexpr uint32_t kVersion = 1998093001;
    static void RegisterProperties(TwObjectClass& c);
    // The registered record class "TwRecurrency"; null while it is not registered.
    static const TwType* RecurrencyClass();

    // Every property of TwEvent, the last first, but Reminders and LastModified.
    void ListPropertyNames(TwSequence& list) const override;

    TwBool DayEvent = 0;
    DateTime StartDate{};  // date 0, time 0: no valid date yet
    DateTime EndDate{};
    uint16_t BusyType = kTwBusyBusy;
    ZepString Location;
    TwSequence Reminders{TwReminder::StaticClass()};
    TwSequence Recurrencies{RecurrencyClass()};
};
