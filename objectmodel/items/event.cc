/*
 * Puts the event's own properties behind those of the schedule item and finds the recurrence class
 * by its registered name. Both the Recurrencies row and the member initialiser of every new event
 * go through RecurrencyClass, so that class must be registered before the table is built or an
 * event is made.
 */
#include "objectmodel/items/event.h"

#include <atomic>
#include <cassert>

#include "objectmodel/items/propertyrows.h"
#include "objectmodel/stringtypes.h"

TW_DEFINE_RECORD_CLASS(TwEvent, u"TwEvent", TwEvent::kVersion)

namespace {

// Has the form of a TwPropertyRow type getter. A missing class gives null here instead of a call
// through a null pointer.
const TwType* RecurrencySequence() {
    const TwType* element = TwEvent::RecurrencyClass();
    return element ? element->GetSequenceType() : nullptr;
}

}  // namespace

const TwType* TwEvent::RecurrencyClass() {
    // Descriptors live until the library unloads, so a found one can be kept.
    static std::atomic<const TwType*> found{nullptr};
    // Acquire pairs with the release store below, so a thread that sees the pointer also sees the
    // finished descriptor.
    const TwType* t = found.load(std::memory_order_acquire);
    // Only a successful search is kept: without asserts, a call made too early returns null and
    // the next one searches again.
    if (!t) {
        t = TwType::FindRegistered(u"TwRecurrency");
        assert(t && "register the recurrence classes before the item classes");
        found.store(t, std::memory_order_release);
    }
    return t;
}

void TwEvent::RegisterProperties(TwObjectClass& c) {
    TwScheduleItem::RegisterProperties(c);
    using R = TwEvent;
    const TwPropertyRow rows[] = {
        {u"BusyType", TW_OFFSET_OF(R, BusyType), TwTypeOf<TwUInt16Type>},
        {u"Recurrencies", TW_OFFSET_OF(R, Recurrencies), RecurrencySequence},
        {u"StartDate", TW_OFFSET_OF(R, StartDate), TwTypeOf<TwDateTimeType>},
        {u"EndDate", TW_OFFSET_OF(R, EndDate), TwTypeOf<TwDateTimeType>},
        {u"DayEvent", TW_OFFSET_OF(R, DayEvent), TwTypeOf<TwBoolType>},
        {u"Reminders", TW_OFFSET_OF(R, Reminders), TwSequenceOf<TwReminder>},
        {u"Location", TW_OFFSET_OF(R, Location), TwTypeOf<TwUStringType>},
    };
    TwAddPropertyRows(c, rows);
}

void TwEvent::ListPropertyNames(TwSequence& list) const {
    AppendSharedPropertyNames(*StaticClass(), list);
}
