/*
 * Builds the property table of a to-do on top of the schedule item's and lists the names that go
 * into a participant's copy.
 */
#include "objectmodel/items/task.h"

#include "objectmodel/items/propertyrows.h"

TW_DEFINE_RECORD_CLASS(TwTask, u"TwTask", TwTask::kVersion)

void TwTask::RegisterProperties(TwObjectClass& c) {
    // The inherited properties fill indexes 0 to 17, so TaskState gets 18 and CloseDate 23.
    TwScheduleItem::RegisterProperties(c);
    using R = TwTask;
    const TwPropertyRow rows[] = {
        {u"TaskState", TW_OFFSET_OF(R, TaskState), TwTypeOf<TwUInt16Type>},
        {u"CompletionPercentage", TW_OFFSET_OF(R, CompletionPercentage), TwTypeOf<TwUInt16Type>},
        {u"StartDate", TW_OFFSET_OF(R, StartDate), TwOptionalOf<TwDateType>},
        {u"DueDate", TW_OFFSET_OF(R, DueDate), TwOptionalOf<TwDateType>},
        {u"CompletionDate", TW_OFFSET_OF(R, CompletionDate), TwOptionalOf<TwDateType>},
        {u"CloseDate", TW_OFFSET_OF(R, CloseDate), TwOptionalOf<TwDateType>},
    };
    TwAddPropertyRows(c, rows);
}

void TwTask::ListPropertyNames(TwSequence& list) const {
    // Passing TwTask's own class includes the six task properties; 24 properties less LastModified
    // give 23 names.
    AppendSharedPropertyNames(*StaticClass(), list);
}
