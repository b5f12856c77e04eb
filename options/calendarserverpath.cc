/*
 * Registers the stored properties of a calendar-server entry and of the per-calendar settings
 * nested in its Calendars sequence.
 */
#include "options/calendarserverpath.h"

#include "objectmodel/items/propertyrows.h"
#include "objectmodel/stringtypes.h"

TW_DEFINE_RECORD_CLASS(TwCalendarOptions, u"TwCalendarOptions", 0)
TW_DEFINE_RECORD_CLASS(TwCalendarServerPath, u"TwCalendarServerPath",
                       TwCalendarServerPath::kVersion)

void TwCalendarOptions::RegisterProperties(TwObjectClass& c) {
    const TwPropertyRow rows[] = {
        {u"ShowAlarms", TW_OFFSET_OF(TwCalendarOptions, ShowAlarms), TwTypeOf<TwBoolType>},
        {u"CalendarUid", TW_OFFSET_OF(TwCalendarOptions, CalendarUid), TwTypeOf<TwUStringType>},
    };
    TwAddPropertyRows(c, rows);
}

void TwCalendarServerPath::RegisterProperties(TwObjectClass& c) {
    // Adds the inherited properties to the same class object before this class's own; without the
    // call they would be missing from TwCalendarServerPath.
    TwNamedOptions::RegisterProperties(c);
    using R = TwCalendarServerPath;
    // The scrambling of Password is requested by the flag in its row alone: the member is a plain
    // ZepString like Login, so dropping the flag would leave the two registered alike.
    const TwPropertyRow rows[] = {
        {u"Login", TW_OFFSET_OF(R, Login), TwTypeOf<TwUStringType>},
        {u"ServerURL", TW_OFFSET_OF(R, ServerURL), TwTypeOf<TwUStringType>},
        {u"ShareCalendar", TW_OFFSET_OF(R, ShareCalendar), TwTypeOf<TwBoolType>},
        {u"SharePort", TW_OFFSET_OF(R, SharePort), TwTypeOf<TwUInt16Type>},
        {u"Password", TW_OFFSET_OF(R, Password), TwTypeOf<TwUStringType>, kTwPropertyScrambled},
        {u"Calendars", TW_OFFSET_OF(R, Calendars), TwSequenceOf<TwCalendarOptions>},
    };
    TwAddPropertyRows(c, rows);
}
