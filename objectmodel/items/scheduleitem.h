// TwScheduleItem: what events (TwEvent, event.h) and tasks (TwTask, task.h) share: owner,
// title, description, access level, participants, attachments, links, related objects,
// categories and references, behind the container part (Uid, LastModified). Items live in the
// data store's "Events" and "Tasks" containers and are written in the changes form of the
// object stream, so the property table (names, types, order) is a file format.
//
// ListPropertyNames names the properties that travel into a participant's copy of an item;
// the base names none.
//
//   TwSequence names(TwPropertyName::StaticClass());
//   event.ListPropertyNames(names);   // every TwEvent property but Reminders and LastModified
#pragma once

#include <cstdint>

#include "objectmodel/containerobject.h"
#include "objectmodel/items/itemparts.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/twsequence.h"

// Access levels (TwScheduleItem::AccessLevel).
inline constexpr uint16_t kTwAccessPrivate = 1;
inline constexpr uint16_t kTwAccessPublic = 2;
inline constexpr uint16_t kTwAccessConfidential = 3;

class TwScheduleItem : public TwContainerObject {
    TW_RECORD_CLASS(TwScheduleItem)
  public:
    static void RegisterProperties(TwObjectClass& c);

    // Appends to `list` (a sequence of TwPropertyName, or of a record derived from it) the
    // properties copied into a participant's calendar, behind what the list holds.
    virtual void ListPropertyNames(TwSequence& list) const;

    uint32_t OwnerVersion = 0;  // raised on each change of the owner's own copy
    ZepString TimeZoneUid;      // the TwTimeZone the item's dates are written in
    ZepString Type;
    ZepString OwnerUid;
    ZepString Title;
    ZepString Description;
    uint16_t Priority = 1;  // 1 to 5
    uint16_t AccessLevel = kTwAccessPublic;
    uint16_t State = kTwStateNeedsAction;
    TwBool Archived = 0;
    TwSequence Participants{TwParticipant::StaticClass()};
    TwSequence Attachments{TwAttachment::StaticClass()};
    TwSequence Links{TwLink::StaticClass()};
    TwSequence RelatedObjects{TwPropertySetReference::StaticClass()};
    ZepString Categories;  // TwSplitUString: comma-separated category names
    TwSequence References{TwReference::StaticClass()};

  protected:
    // The names of `cls`'s properties, the last first, but Reminders and LastModified.
    static void AppendSharedPropertyNames(const TwObjectClass& cls, TwSequence& list);
};
