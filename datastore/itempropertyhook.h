// TwItemPropertyHook: the access rules of a calendar's Events and Tasks for one user, and the
// keeper of group scheduling inside one calendar file.
//
// Rights: the calendar's owner, its designates and super administrators have full rights and
// see everything; anyone else sees what the calendar's resource grants them (per user, or its
// default rights) for the item's access level: everything, only the times (events), or
// nothing. Only full rights insert and change; removing needs full rights on an item of the
// calendar itself (or the right to remove foreign items) or a super administrator.
//
// Group scheduling: when an item of the calendar with participants is inserted, changed or
// removed by a user with full rights, jobs copy it into the calendars of the participants of
// the same file, or take the copies out again. In a participant's copy only the participant's
// own answer may change (its State and, for the task's responsible participant, the
// completion); a job writes that answer back into the owner's item.
#pragma once

#include <cstdint>

#include "datastore/accesslayer.h"

class TwCalendarDatabase;
class TwScheduleItem;

class TwItemPropertyHook final : public TwAccessRules {
  public:
    // Registers with `resources` (the database's), which must outlive the hook, and computes
    // the user's rights on the calendar.
    TwItemPropertyHook(TwCalendarDatabase& database, TwStorageContainer& resources,
                       ZepString baseName, ZepString calendarUid, ZepString userUid);
    ~TwItemPropertyHook() override;

    uint16_t AccessMode(const TwObject* object) override;
    void CheckChange(TwObject* object, TwSequence& values) override;
    void FilterValues(const TwObject* object, TwSequence& values) override;
    bool FilterShown(const TwObject* object, const TwSequence& names, uint64_t& shown) override;
    bool MayInsert() override { return fullRights_; }
    bool MayRemove(const TwObject* object) override;

    void Changed(TwObject* object, const TwSequence& oldValues,
                 const TwSequence& changedValues) override;
    void Inserted(TwObject* object) override;
    void Removed(TwObject* object) override;

    bool HasFullRights() const { return fullRights_; }

  private:
    // `leaving`: a resource being removed (told before it is marked so), counted as removed.
    void ComputeRights(const TwObject* leaving = nullptr);
    // The view right (1 everything, 2 times, 3 nothing) for the item's access level.
    uint16_t ViewRight(const TwScheduleItem& item) const;
    bool IsOwnItem(const TwScheduleItem& item) const;
    // What FilterValues leaves of an object's values: every one, or those whose index lies in
    // first..last (none when first < 0).
    struct Kept {
        bool all = false;
        int32_t first = -1;
        int32_t last = -1;
        bool Keeps(int32_t index) const {
            return all || (first >= 0 && index >= first && index <= last);
        }
    };
    Kept KeptOf(const TwObject* object) const;
    void Propagate(TwScheduleItem& item, const TwSequence* newList, const TwSequence* oldList);

    TwCalendarDatabase& database_;
    TwStorageContainer& resources_;
    ZepString baseName_;
    ZepString calendarUid_;
    ZepString userUid_;
    bool fullRights_ = false;
    bool superAdministrator_ = false;
    bool mayRemoveForeign_ = false;
    uint16_t viewPublic_ = 3;
    uint16_t viewConfidential_ = 3;
    uint16_t viewPrivate_ = 3;
};
