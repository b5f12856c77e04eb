/*
 * Describes the calendar views' option records to the object model and fills the date lists that
 * new day and month views start with. Each RegisterProperties builds a table that ties a property
 * name to a member's offset and type, then hands it to TwAddPropertyRows. The constructors of the
 * day and month records go through AppendDate, which adds entries at the end of a list and stores
 * dates in packed form.
 */
#include "options/viewoptions.h"

#include "objectmodel/items/propertyrows.h"
#include "objectmodel/stringtypes.h"
#include "platform/base/caldate.h"

// Each class with a RegisterProperties below has its entry here. The two list records pass 0 as
// the last argument, the others their own kVersion.
TW_DEFINE_RECORD_CLASS(TwViewCategoryColorObject, u"TwViewCategoryColorObject",
                       TwViewCategoryColorObject::kVersion)
TW_DEFINE_RECORD_CLASS(TwViewCategoryColorList, u"TwViewCategoryColorList", 0)
TW_DEFINE_RECORD_CLASS(TwViewDateObject, u"TwViewDateObject", TwViewDateObject::kVersion)
TW_DEFINE_RECORD_CLASS(TwViewDateList, u"TwViewDateList", 0)
TW_DEFINE_RECORD_CLASS(TwSmallCalendarOptions, u"TwSmallCalendarOptions",
                       TwSmallCalendarOptions::kVersion)
TW_DEFINE_RECORD_CLASS(TwEventViewOptions, u"TwEventViewOptions", TwEventViewOptions::kVersion)
TW_DEFINE_RECORD_CLASS(TwDayViewOptions, u"TwDayViewOptions", TwDayViewOptions::kVersion)
TW_DEFINE_RECORD_CLASS(TwMonthViewOptions, u"TwMonthViewOptions", TwMonthViewOptions::kVersion)

namespace {

// Inserting at the current length appends, so dates keep the order of the calls. The cast holds
// only for lists whose elements are TwViewDateObject. If no entry could be made, the date is left
// out and the list stays shorter. 25 December 1998 is stored as 19981225.
void AppendDate(TwSequence& list, CalDate date) {
    auto* entry = static_cast<TwViewDateObject*>(list.InsertNew(list.GetLength()));
    if (entry)
        entry->Date = date.Packed();
}

}  // namespace

void TwViewCategoryColorObject::RegisterProperties(TwObjectClass& c) {
    using R = TwViewCategoryColorObject;
    // The quoted name is what a lookup by name uses, while the offset finds the member. An offset
    // carries no type, so the third column has to agree with the member's declaration.
    const TwPropertyRow rows[] = {
        {u"Category", TW_OFFSET_OF(R, Category), TwTypeOf<TwUStringType>},
        {u"Color", TW_OFFSET_OF(R, Color), TwTypeOf<TwUInt32Type>},
    };
    TwAddPropertyRows(c, rows);
}

void TwViewCategoryColorList::RegisterProperties(TwObjectClass& c) {
    const TwPropertyRow rows[] = {
        {u"CategoriesAndColors", TW_OFFSET_OF(TwViewCategoryColorList, CategoriesAndColors),
         TwSequenceOf<TwViewCategoryColorObject>},
    };
    TwAddPropertyRows(c, rows);
}

void TwViewDateObject::RegisterProperties(TwObjectClass& c) {
    const TwPropertyRow rows[] = {
        {u"Date", TW_OFFSET_OF(TwViewDateObject, Date), TwTypeOf<TwUInt32Type>},
    };
    TwAddPropertyRows(c, rows);
}

void TwViewDateList::RegisterProperties(TwObjectClass& c) {
    const TwPropertyRow rows[] = {
        {u"Dates", TW_OFFSET_OF(TwViewDateList, Dates), TwSequenceOf<TwViewDateObject>},
    };
    TwAddPropertyRows(c, rows);
}

void TwSmallCalendarOptions::RegisterProperties(TwObjectClass& c) {
    using R = TwSmallCalendarOptions;
    const TwPropertyRow rows[] = {
        {u"ShowWeekNumbers", TW_OFFSET_OF(R, ShowWeekNumbers), TwTypeOf<TwBoolType>},
        {u"ShowEvents", TW_OFFSET_OF(R, ShowEvents), TwTypeOf<TwBoolType>},
    };
    TwAddPropertyRows(c, rows);
}

void TwEventViewOptions::RegisterProperties(TwObjectClass& c) {
    using R = TwEventViewOptions;
    // ScrollBarRangeInMonths is the one 32-bit number here; the other numbers are 16 bits wide,
    // and a row of the wrong width would not fit its member. CategoryColorList is registered
    // directly as a sequence of colour entries, not as a TwViewCategoryColorList record.
    const TwPropertyRow rows[] = {
        {u"NumberOfTimeZones", TW_OFFSET_OF(R, NumberOfTimeZones), TwTypeOf<TwUInt16Type>},
        {u"TimeZone2", TW_OFFSET_OF(R, TimeZone2), TwTypeOf<TwUStringType>},
        {u"DeltaTime", TW_OFFSET_OF(R, DeltaTime), TwTypeOf<TwUInt16Type>},
        {u"FirstVisibleTime", TW_OFFSET_OF(R, FirstVisibleTime), TwTypeOf<TwUInt16Type>},
        {u"AutoSizeDayRegion", TW_OFFSET_OF(R, AutoSizeDayRegion), TwTypeOf<TwBoolType>},
        {u"DayRegionHeight", TW_OFFSET_OF(R, DayRegionHeight), TwTypeOf<TwUInt16Type>},
        {u"CompressWeekendVertically", TW_OFFSET_OF(R, CompressWeekendVertically),
         TwTypeOf<TwBoolType>},
        {u"CompressWeekendHorizontally", TW_OFFSET_OF(R, CompressWeekendHorizontally),
         TwTypeOf<TwBoolType>},
        {u"ScrollBarRangeInMonths", TW_OFFSET_OF(R, ScrollBarRangeInMonths),
         TwTypeOf<TwUInt32Type>},
        {u"ShowEndTimes", TW_OFFSET_OF(R, ShowEndTimes), TwTypeOf<TwBoolType>},
        {u"WeekDays", TW_OFFSET_OF(R, WeekDays), TwTypeOf<TwUInt16Type>},
        {u"CategoryColorList", TW_OFFSET_OF(R, CategoryColorList),
         TwSequenceOf<TwViewCategoryColorObject>},
    };
    TwAddPropertyRows(c, rows);
}

// Monday to Friday of a fixed week, 19980504 to 19980508, so the default list is the same on
// whatever day the record is built.
TwDayViewOptions::TwDayViewOptions() {
    const CalDate first(1998, 5, 4);
    for (int32_t i = 0; i < 5; ++i)
        AppendDate(DateList, first + i);
}

void TwDayViewOptions::RegisterProperties(TwObjectClass& c) {
    const TwPropertyRow rows[] = {
        {u"DateList", TW_OFFSET_OF(TwDayViewOptions, DateList), TwSequenceOf<TwViewDateObject>},
    };
    TwAddPropertyRows(c, rows);
}

TwMonthViewOptions::TwMonthViewOptions() {
    // Read once before the loop, so the four dates stay exactly a week apart even if midnight
    // passes meanwhile. On 15 March 2000 they are 20000315, 20000322, 20000329 and 20000405.
    // Records built on different days therefore do not compare equal.
    const CalDate today = CalDate::Today();
    for (int32_t i = 0; i < 4; ++i)
        AppendDate(DateList, today + 7 * i);
}

void TwMonthViewOptions::RegisterProperties(TwObjectClass& c) {
    const TwPropertyRow rows[] = {
        {u"DateList", TW_OFFSET_OF(TwMonthViewOptions, DateList), TwSequenceOf<TwViewDateObject>},
    };
    TwAddPropertyRows(c, rows);
}
