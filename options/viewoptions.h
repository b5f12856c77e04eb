// The leaf records of the view settings: the settings the event views of a window share
// (TwEventViewOptions, with the colour of each category), the date lists of the multi-day and
// month displays (TwDayViewOptions, TwMonthViewOptions), and the small month calendar's
// settings (TwSmallCalendarOptions). TwViewCategoryColorList and TwViewDateList exist as
// registered classes only; the option records hold plain sequences of their entries.
//
//   TwMonthViewOptions m;           // today and the days 7, 14 and 21 days later
//   m.DateList.At<TwViewDateObject>(0).Date;    // packed yyyymmdd
#pragma once

#include "objectmodel/numerictypes.h"
#include "objectmodel/twrecordclass.h"
#include "objectmodel/twsequence.h"

class TwViewCategoryColorObject : public TwObject {
    TW_RECORD_CLASS(TwViewCategoryColorObject)
  public:
    static constexpr uint32_t kVersion = 1998032702;
    static void RegisterProperties(TwObjectClass& c);

    ZepString Category;
    uint32_t Color = 0;  // set by whoever makes the entry
};

class TwViewCategoryColorList : public TwObject {
    TW_RECORD_CLASS(TwViewCategoryColorList)
  public:
    static void RegisterProperties(TwObjectClass& c);

    TwSequence CategoriesAndColors{TwViewCategoryColorObject::StaticClass()};
};

class TwViewDateObject : public TwObject {
    TW_RECORD_CLASS(TwViewDateObject)
  public:
    static constexpr uint32_t kVersion = 1998052102;
    static void RegisterProperties(TwObjectClass& c);

    uint32_t Date = 0;  // packed yyyymmdd; set by whoever makes the entry
};

class TwViewDateList : public TwObject {
    TW_RECORD_CLASS(TwViewDateList)
  public:
    static void RegisterProperties(TwObjectClass& c);

    TwSequence Dates{TwViewDateObject::StaticClass()};
};

class TwSmallCalendarOptions : public TwObject {
    TW_RECORD_CLASS(TwSmallCalendarOptions)
  public:
    static constexpr uint32_t kVersion = 1998040601;
    static void RegisterProperties(TwObjectClass& c);

    TwBool ShowWeekNumbers = 1;
    TwBool ShowEvents = 0;
};

class TwEventViewOptions : public TwObject {
    TW_RECORD_CLASS(TwEventViewOptions)
  public:
    static constexpr uint32_t kVersion = 1998260701;
    static void RegisterProperties(TwObjectClass& c);

    uint16_t NumberOfTimeZones = 1;
    ZepString TimeZone2;
    uint16_t DeltaTime = 30;          // minutes per grid row
    uint16_t FirstVisibleTime = 800;  // hours * 100 + minutes
    TwBool AutoSizeDayRegion = 1;
    uint16_t DayRegionHeight = 20;
    TwBool CompressWeekendVertically = 0;
    TwBool CompressWeekendHorizontally = 1;
    uint32_t ScrollBarRangeInMonths = 12;
    TwBool ShowEndTimes = 1;
    uint16_t WeekDays = 31;  // bit j: the day j days after Monday; 31 = Monday to Friday
    TwSequence CategoryColorList{TwViewCategoryColorObject::StaticClass()};
};

class TwDayViewOptions : public TwObject {
    TW_RECORD_CLASS(TwDayViewOptions)
  public:
    static constexpr uint32_t kVersion = 1998270501;
    static void RegisterProperties(TwObjectClass& c);

    // 1998-05-04 and the four days after it.
    TwDayViewOptions();

    TwSequence DateList{TwViewDateObject::StaticClass()};
};

class TwMonthViewOptions : public TwObject {
    TW_RECORD_CLASS(TwMonthViewOptions)
  public:
    static constexpr uint32_t kVersion = 1998240602;
    static void RegisterProperties(TwObjectClass& c);

    // Today and the days 7, 14 and 21 days later.
    TwMonthViewOptions();

    TwSequence DateList{TwViewDateObject::StaticClass()};
};
