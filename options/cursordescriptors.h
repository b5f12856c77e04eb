// The in-memory descriptions with which clients read schedule items: a cursor descriptor
// (which server entry, container and calendar, which time zone, sort and grouping keys,
// conditions and delivered fields), the printable task columns (TwColumnDescriptor inside a
// TwTaskStyleDescriptor), and an environment's bundle of both cursors and its columns
// (TwUIConfiguration). None of them is stored in schedule.cfg; they cross the component
// boundary as property sets, where a record-valued property reads as a property set over the
// member itself, so a change made through it changes the configuration.
//
//   TwUIConfiguration ui;
//   ui.TaskCursorDescriptor.ContainerName = u"Client.Rights.Tasks";
//   ui.TaskCursorDescriptor.TimeZoneUid = u"UTC";
#pragma once

#include "objectmodel/numerictypes.h"
#include "objectmodel/twrecordclass.h"
#include "objectmodel/twsequence.h"

class TwCursorDescriptor : public TwObject {
    TW_RECORD_CLASS(TwCursorDescriptor)
  public:
    static void RegisterProperties(TwObjectClass& c);

    TwCursorDescriptor();

    ZepString ServerPathUid;  // the TwCalendarServerPath whose data service serves the cursor
    ZepString ContainerName;  // "Client.Rights.Tasks", "Client.Rights.Events", ...
    ZepString ContainerUid;   // the calendar whose container is read
    ZepString TimeZoneUid;    // empty: the data service's current time zone
    TwSequence Sorting;       // TwSortInfo, most significant first
    TwSequence Grouping;      // TwSortInfo, outermost first
    TwSequence Filter;        // TwPropertyQuery: every delivered item meets each
    TwSequence Fields;        // UString: the delivered item properties
};

// One printable task column.
class TwColumnDescriptor : public TwObject {
    TW_RECORD_CLASS(TwColumnDescriptor)
  public:
    static void RegisterProperties(TwObjectClass& c);

    TwColumnDescriptor() = default;
    TwColumnDescriptor(ZepString propertyName, ZepString header)
        : PropertyName(std::move(propertyName)), Header(std::move(header)) {}

    TwBool Fixed = 0;    // keeps its width
    uint32_t Width = 0;  // the browser column's width, fraction dropped
    ZepString PropertyName;
    ZepString Header;
    TwBool ShowAsText = 1;  // false for the browser's check-box columns
};

class TwTaskStyleDescriptor : public TwObject {
    TW_RECORD_CLASS(TwTaskStyleDescriptor)
  public:
    static void RegisterProperties(TwObjectClass& c);

    TwTaskStyleDescriptor();

    TwSequence Columns;  // TwColumnDescriptor, leftmost first
};

class TwUIConfiguration : public TwObject {
    TW_RECORD_CLASS(TwUIConfiguration)
  public:
    static constexpr uint32_t kVersion = 1;
    static void RegisterProperties(TwObjectClass& c);

    TwCursorDescriptor TaskCursorDescriptor;
    TwCursorDescriptor EventCursorDescriptor;
    TwTaskStyleDescriptor TaskStyleDescriptor;
    ZepString Name;  // of the environment
    ZepString Uid;   // of the environment
};
