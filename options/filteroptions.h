// Filter option sets: what an event or task view shows. A filter holds a title text, a
// priority bound, a relative date range on one date property, a list of categories and free
// conditions; MakeQuery turns it into plain query conditions (TwPropertyQuery) that a store's
// matcher understands (filterquery.cc).
//
//   TwTaskFilterOptions f;
//   f.Title = u"report";
//   TwSequence conditions(TwPropertyQuery::StaticClass());
//   f.MakeQuery(conditions, options.FirstWeekDay - 1);   // {"Title", 0x2008, "report"}
#pragma once

#include "objectmodel/propertyrecords.h"
#include "objectmodel/twoptional.h"
#include "options/namedoptions.h"

// DateOperator values: the relative date ranges of a filter. Any other value means today.
inline constexpr uint16_t kTwDateYesterday = 1;
inline constexpr uint16_t kTwDateToday = 2;
inline constexpr uint16_t kTwDateTomorrow = 4;
inline constexpr uint16_t kTwDateLastWeek = 8;
inline constexpr uint16_t kTwDateThisWeek = 16;
inline constexpr uint16_t kTwDateNextWeek = 32;
inline constexpr uint16_t kTwDateLastMonth = 64;
inline constexpr uint16_t kTwDateThisMonth = 128;
inline constexpr uint16_t kTwDateNextMonth = 256;

// Relative-date operators of a filter's own Conditions (the low 12 bits of the word); the
// value is a UINT16 number of days n before today. They never reach a store.
inline constexpr uint16_t kTwOpNotAfterDaysAgo = 32;   // on or before today - n
inline constexpr uint16_t kTwOpNotBeforeDaysAgo = 64;  // on or after today - n

class TwFilterOptions : public TwNamedOptions {
    TW_RECORD_CLASS(TwFilterOptions)
  public:
    static constexpr uint32_t kVersion = 2;
    static void RegisterProperties(TwObjectClass& c);

    // Appends this filter's conditions to `conditions` (a sequence of TwPropertyQuery), after
    // what is there. `firstWeekday` (0 = Monday) decides where the week ranges begin.
    virtual void MakeQuery(TwSequence& conditions, int firstWeekday) const;

    ZepString Categories;       // comma-separated; an item passes with any one of them
    ZepString DefaultCategory;  // given to tasks entered under this filter; not a condition
    ZepString Title;            // the title contains it, letter case ignored
    TwOptional DateProperty{TwUStringType::Instance()};  // the date the range applies to
    uint16_t DateOperator = 0;                           // kTwDate...
    TwOptional Priority{TwUInt16Type::Instance()};       // upper bound of the priority
    TwBool MeParticipates = 0;                           // edited and stored only
    TwSequence Conditions{TwPropertyQuery::StaticClass()};
};

class TwEventFilterOptions : public TwFilterOptions {
    TW_RECORD_CLASS(TwEventFilterOptions)
  public:
    static constexpr uint32_t kVersion = 2;
    static void RegisterProperties(TwObjectClass& c) { TwFilterOptions::RegisterProperties(c); }
};

class TwTaskFilterOptions : public TwFilterOptions {
    TW_RECORD_CLASS(TwTaskFilterOptions)
  public:
    static constexpr uint32_t kVersion = 2;
    static void RegisterProperties(TwObjectClass& c);

    // The filter's conditions, then the task state when Status holds one.
    void MakeQuery(TwSequence& conditions, int firstWeekday) const override;

    TwOptional Status{TwUInt16Type::Instance()};  // compared with TaskState
};
