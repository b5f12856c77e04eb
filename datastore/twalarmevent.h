// TwAlarmEvent: what the alarm actions read of the event an alarm belongs to (the loaded
// short event record: title, description, start and end, reminders, participants, links), and
// the record itself, to which the alarm window binds its controls by property name.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/datetime.h"
#include "platform/obj/zepstring.h"

class TwObject;

struct TwAlarmReminder {
    uint16_t type = 1;  // bits: 1 window, 2 sound, 4 e-mail
    ZepString action;   // the sound file or the recipient; empty: the default
};

struct TwAlarmLink {
    ZepString name;
    ZepString url;
};

class TwAlarmEvent {
  public:
    virtual ~TwAlarmEvent() = default;
    // The event's Uid, or the occurrence id of an occurrence.
    virtual ZepString GetId() const = 0;
    virtual ZepString GetTitle() const = 0;
    virtual ZepString GetDescription() const = 0;
    virtual DateTime GetStartDate() const = 0;
    virtual DateTime GetEndDate() const = 0;
    virtual std::vector<TwAlarmReminder> GetReminders() const = 0;
    virtual std::vector<ZepString> GetParticipantNames() const = 0;
    virtual std::vector<TwAlarmLink> GetLinks() const = 0;
    virtual TwObject* GetRecord() = 0;
};
