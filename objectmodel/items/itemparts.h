// The parts of a schedule item: references to other stored objects (TwPropertySetReference),
// participants (TwParticipant), attachments (TwAttachment), links (TwLink), reminders
// (TwReminder) and references (TwReference). Each is a small record class whose values live as
// elements of the item's sequence properties (TwScheduleItem.Participants, Attachments, Links,
// RelatedObjects, References; TwEvent.Reminders).
//
// The property order of each table is the stream index order, which is a file format; where a
// class declares its members in another order (TwPropertySetReference) the table decides.
//
//   TwParticipant p;
//   p.Name = u"A";
//   TwSequence list(TwParticipant::StaticClass());
//   list.InsertCopy(0, &p);     // the list's key text is the participants' names, ", "-joined
#pragma once

#include <cstdint>

#include "objectmodel/stringtypes.h"
#include "objectmodel/twduration.h"
#include "objectmodel/twoptional.h"
#include "objectmodel/twrecordclass.h"

// TwParticipant::Role.
inline constexpr uint16_t kTwRoleOwner = 1;
inline constexpr uint16_t kTwRoleAttendee = 2;

// Participation states (TwParticipant::State, TwScheduleItem::State).
inline constexpr uint16_t kTwStateNeedsAction = 1;
inline constexpr uint16_t kTwStateAccepted = 2;
inline constexpr uint16_t kTwStateDeclined = 3;
inline constexpr uint16_t kTwStateTentative = 4;

// TwReminder::Type bits, each acted on by itself when the alarm fires.
inline constexpr uint16_t kTwReminderWindow = 1;
inline constexpr uint16_t kTwReminderSound = 2;
inline constexpr uint16_t kTwReminderMail = 4;

// A reference to another stored object.
class TwPropertySetReference : public TwObject {
    TW_RECORD_CLASS(TwPropertySetReference)
  public:
    static void RegisterProperties(TwObjectClass& c);

    ZepString Uid;        // the object's Uid
    ZepString URL;        // the calendar server that holds it
    ZepString Container;  // the name of its container
    ZepString UserUid;    // the user whose calendar holds it
};

// One participant of an item; keyed by Name, the only keyed class of the data model.
class TwParticipant : public TwObject {
    TW_RECORD_CLASS(TwParticipant)
  public:
    static void RegisterProperties(TwObjectClass& c);

    ZepString Type;     // kind of participant, free text
    ZepString Address;  // the vCalendar attendee value
    ZepString Name;     // display name
    uint16_t Role = kTwRoleOwner;
    uint16_t State = kTwStateNeedsAction;
    // The user or resource the participant stands for; absent by default.
    TwOptional ResourceUid{TwUStringType::Instance()};
};

class TwAttachment : public TwObject {
    TW_RECORD_CLASS(TwAttachment)
  public:
    static void RegisterProperties(TwObjectClass& c);

    ZepString MimeType;
    ZepString Name;
    ZepString ContentUid;  // the Uid of the stored content
};

// Shown as Name pointing at URL.
class TwLink : public TwObject {
    TW_RECORD_CLASS(TwLink)
  public:
    static void RegisterProperties(TwObjectClass& c);

    ZepString Name;
    ZepString URL;
};

// One reminder of an event: its alarm falls at the event's StartDate plus Offset.
class TwReminder : public TwObject {
    TW_RECORD_CLASS(TwReminder)
  public:
    static constexpr uint32_t kVersion = 1998042101;
    // Appends Type, Offset, Action; derived records (the reminders layer's) call it first.
    static void RegisterProperties(TwObjectClass& c);

    uint16_t Type = kTwReminderWindow;  // kTwReminder... bits
    TwDuration Offset;                  // +0 s
    ZepString Action;                   // the sound file or the e-mail address
};

class TwReference : public TwObject {
    TW_RECORD_CLASS(TwReference)
  public:
    static void RegisterProperties(TwObjectClass& c);

    ZepString Type;
    ZepString Name;
    ZepString URL;
};
