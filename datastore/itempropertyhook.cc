/*
 * Decides what one user may see and change in one calendar's items, and carries the changes of the
 * calendar's own items to their participants. ComputeRights caches the user's rights in members,
 * which the access, filter and change checks read; notifications about the user's or the
 * calendar's resource refresh them. CheckChange cuts a requested change down to what is allowed
 * before it is applied, while Changed, Inserted and Removed react afterwards. Work on other
 * calendars' containers is posted as jobs that hold a reference to the database.
 */
#include "datastore/itempropertyhook.h"

#include <memory>
#include <utility>

#include "datastore/calendardatabase.h"
#include "datastore/itemcast.h"
#include "objectmodel/items/event.h"
#include "objectmodel/items/resource.h"
#include "objectmodel/items/task.h"
#include "objectmodel/jobs/containerjobs.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/storagecontainer.h"

namespace {

// Null when the participant has no resource Uid; the callers skip such entries.
const ZepString* ResourceUidOf(const TwParticipant& participant) {
    return static_cast<const ZepString*>(participant.ResourceUid.Get());
}

// The last participant standing for `uid`; null when none.
const TwParticipant* FindParticipant(const TwSequence& participants, const ZepString& uid) {
    for (size_t i = participants.GetLength(); i-- > 0;) {
        const auto& p = participants.At<TwParticipant>(i);
        if (const ZepString* resource = ResourceUidOf(p); resource && *resource == uid)
            return &p;
    }
    return nullptr;
}
// Searches from the front, unlike FindParticipant. The two differ only when a Uid is listed twice;
// AccessMode takes its role from the first entry.
const TwParticipant* FindFirstParticipant(const TwSequence& participants, const ZepString& uid) {
    for (size_t i = 0; i < participants.GetLength(); ++i) {
        const auto& p = participants.At<TwParticipant>(i);
        if (const ZepString* resource = ResourceUidOf(p); resource && *resource == uid)
            return &p;
    }
    return nullptr;
}
TwParticipant* FindParticipant(TwSequence& participants, const ZepString& uid) {
    return const_cast<TwParticipant*>(
        FindParticipant(static_cast<const TwSequence&>(participants), uid));
}

// The participant list a value holds; null for a value of another type.
const TwSequence* ParticipantList(const TwAny& value) {
    // A value without a type also ends here, since dynamic_cast of a null pointer gives null.
    const auto* type = dynamic_cast<const TwSequenceType*>(value.GetType());
    if (!type || type->GetElementType() != TwParticipant::StaticClass())
        return nullptr;
    return static_cast<const TwSequence*>(value.GetValue());
}

// Searches from the end, so the last of several entries with the same name counts.
const TwAny* FindValue(const TwSequence& values, const char16_t* name) {
    for (size_t i = values.GetLength(); i-- > 0;) {
        const auto& entry = values.At<TwPropertyValue>(i);
        if (entry.PropertyName == name)
            return &entry.Value;
    }
    return nullptr;
}

// A job that keeps the database, and so the container it works on, alive until it is done.
template <class Job>
class DatabaseJob final : public Job {
  public:
    template <class... Args>
    explicit DatabaseJob(TwCalendarDatabase& database, Args&&... args)
        : Job(std::forward<Args>(args)...), database_(&database) {}

  private:
    // The jobs receive a bare container pointer, so this reference must last as long as the job.
    TwRef<TwCalendarDatabase> database_;
};

template <class Job, class... Args>
void Post(TwCalendarDatabase& database, Args&&... args) {
    TwPostJob(std::make_unique<DatabaseJob<Job>>(database, std::forward<Args>(args)...));
}

// Takes the type from the class's own property table, so a rebuilt list carries the same type as
// the stored property.
const TwType* ParticipantsType() {
    const TwObjectClass* cls = TwScheduleItem::StaticClass();
    return cls->GetPropertyAt(static_cast<size_t>(cls->FindProperty(u"Participants"))).type;
}

// Translates a view right into access bits: 1 shows everything, 2 just the times, 3 nothing. Other
// values pass through as bits unchanged.
uint16_t ViewBits(uint16_t right) {
    switch (right) {
        case 1:
            return kTwAccessSeesTimes | kTwAccessSeesAll;
        case 2:
            return kTwAccessSeesTimes;
        case 3:
            return 0;
        default:
            return right;
    }
}

}  // namespace

TwItemPropertyHook::TwItemPropertyHook(TwCalendarDatabase& database, TwStorageContainer& resources,
                                       ZepString baseName, ZepString calendarUid, ZepString userUid)
    : database_(database),
      resources_(resources),
      baseName_(std::move(baseName)),
      calendarUid_(std::move(calendarUid)),
      userUid_(std::move(userUid)) {
    // From here on the hook hears of resource changes, and the destructor must take it off the
    // list again, or the container would notify a destroyed object.
    resources_.AddListener(this);
    ComputeRights();
}

TwItemPropertyHook::~TwItemPropertyHook() {
    resources_.RemoveListener(this);
}

// `leaving` is a resource being removed that the container may still find and that may not be
// marked Removed yet; as the user it counts as absent.
void TwItemPropertyHook::ComputeRights(const TwObject* leaving) {
    const auto* user = dynamic_cast<const TwResource*>(resources_.FindByUid(userUid_));
    if (user && (user->Removed || user == leaving))
        user = nullptr;  // a removed user keeps no rights of its own
    const auto* calendar = dynamic_cast<const TwResource*>(resources_.FindByUid(calendarUid_));
    superAdministrator_ = user && user->IsSuperAdministrator;
    mayRemoveForeign_ = user && user->MayRemoveForeignItems;
    bool designate = false;
    if (calendar) {
        for (size_t i = calendar->Designates.GetLength(); i-- > 0 && !designate;)
            designate = calendar->Designates.At<ZepString>(i) == userUid_;
    }
    // Full rights come in three ways: as super administrator, as the calendar's own user, or as
    // one of its designates. They open all three access levels; otherwise the calendar says what
    // this user may see, and without a calendar resource nothing is visible.
    fullRights_ = superAdministrator_ || (user && userUid_ == calendarUid_) || designate;
    if (fullRights_) {
        viewPublic_ = viewConfidential_ = viewPrivate_ = 1;
    } else if (calendar) {
        calendar->GetViewRights(userUid_, viewPublic_, viewConfidential_, viewPrivate_);
    } else {
        viewPublic_ = viewConfidential_ = viewPrivate_ = 3;
    }
}

uint16_t TwItemPropertyHook::ViewRight(const TwScheduleItem& item) const {
    switch (item.AccessLevel) {
        case kTwAccessPrivate:
            return viewPrivate_;
        case kTwAccessPublic:
            return viewPublic_;
        case kTwAccessConfidential:
            return viewConfidential_;
        default:
            // An unknown access level shows nothing rather than falling back to a more open one.
            return 3;
    }
}

// Ownership is measured against the calendar, not the logged-in user, so a designate working in
// the calendar changes its items as own items. A participant's copy keeps the original owner's Uid
// and is foreign here.
bool TwItemPropertyHook::IsOwnItem(const TwScheduleItem& item) const {
    return item.OwnerUid == calendarUid_;
}

// The checks run from strongest to weakest. A user with full rights gets full access to the
// calendar's own items; on a foreign item the calendar's role as participant decides between the
// responsible and participant bits. Without full rights just the view bits remain.
uint16_t TwItemPropertyHook::AccessMode(const TwObject* object) {
    const auto* item = TwItemCast<TwScheduleItem>(object);
    if (!item)
        return 0;
    uint16_t bits = ViewBits(ViewRight(*item));
    if ((fullRights_ && IsOwnItem(*item)) || superAdministrator_)
        return bits | kTwAccessFull;
    if (!fullRights_)
        return bits;
    if (mayRemoveForeign_)
        bits |= kTwAccessMayChange;
    if (const TwParticipant* p = FindFirstParticipant(item->Participants, calendarUid_))
        bits |= p->Role == kTwRoleOwner ? kTwAccessResponsible : kTwAccessParticipant;
    return bits;
}

// The one rule behind FilterValues and FilterShown, so that reads and queries hide the same
// properties. Objects that are no schedule items are treated as right 3, except for a super
// administrator.
TwItemPropertyHook::Kept TwItemPropertyHook::KeptOf(const TwObject* object) const {
    Kept kept;
    if (superAdministrator_) {
        kept.all = true;
        return kept;
    }
    const auto* item = TwItemCast<TwScheduleItem>(object);
    const uint16_t right = item ? ViewRight(*item) : 3;
    if (right == 1) {
        kept.all = true;
    } else if (right != 3 && TwItemCast<TwEvent>(item)) {
        // Times only: the event's block from BusyType to DayEvent. The names are made once:
        // this is asked for every event of such a viewer's reads and queries.
        static const ZepString kFirst(u"BusyType");
        static const ZepString kLast(u"DayEvent");
        // The two indexes bound a block, so the rule depends on the property order of TwEvent: a
        // property placed between BusyType and DayEvent becomes visible to viewers who see times
        // only.
        kept.first = TwEvent::StaticClass()->FindProperty(kFirst);
        kept.last = TwEvent::StaticClass()->FindProperty(kLast);
    }
    return kept;
}

void TwItemPropertyHook::FilterValues(const TwObject* object, TwSequence& values) {
    const Kept kept = KeptOf(object);
    if (kept.all)
        return;
    for (size_t i = values.GetLength(); i-- > 0;) {
        auto& entry = values.At<TwPropertyValue>(i);
        // Hidden values are blanked, not removed, so the sequence keeps its length and order.
        if (!kept.Keeps(entry.PropertyIndex))
            entry.Value = TwAny();
    }
}

bool TwItemPropertyHook::FilterShown(const TwObject* object, const TwSequence& names,
                                     uint64_t& shown) {
    const Kept kept = KeptOf(object);
    if (kept.all)
        return true;
    // Bit i stands for the name at index i. With three names of which the second is hidden, 111
    // becomes 101 in binary. The limit of 64 keeps the shift within the width of the mask.
    for (size_t i = 0; i < names.GetLength() && i < 64; ++i) {
        if (!kept.Keeps(names.At<TwPropertyName>(i).PropertyIndex))
            shown &= ~(uint64_t{1} << i);
    }
    return true;
}

// Foreign items need the additional right to remove them, even with full rights; a super
// administrator passes without any look at the object.
bool TwItemPropertyHook::MayRemove(const TwObject* object) {
    if (superAdministrator_)
        return true;
    const auto* item = dynamic_cast<const TwScheduleItem*>(object);
    return fullRights_ && item && (IsOwnItem(*item) || mayRemoveForeign_);
}

// Edits `values` in place. They stay whole for a super administrator, an own item or an object
// that is no schedule item, and are emptied without full rights. For a foreign item they are
// replaced by the few entries collected in `answer`, which stays empty if the calendar is no
// participant.
void TwItemPropertyHook::CheckChange(TwObject* object, TwSequence& values) {
    if (superAdministrator_)
        return;
    if (!fullRights_) {
        values.Clear();
        return;
    }
    auto* item = dynamic_cast<TwScheduleItem*>(object);
    if (!item || IsOwnItem(*item))
        return;

    // A participant's copy: only the participant's own answer may change.
    TwSequence answer(TwPropertyValue::StaticClass());
    const TwParticipant* own = FindParticipant(item->Participants, calendarUid_);
    if (own) {
        // The answer goes back only into an owner's item that has this participant.
        TwStorageContainer* ownerContainer = database_.GetContainer(baseName_, item->OwnerUid);
        // Stays null if the owner's container or item is missing, the item is removed or the
        // participant is no longer listed there. The local copy can then still change, but no job
        // is posted.
        const TwParticipant* inOwner = nullptr;
        if (ownerContainer) {
            auto* ownerItem = dynamic_cast<TwScheduleItem*>(ownerContainer->FindByUid(item->Uid));
            if (ownerItem && !ownerItem->Removed)
                inOwner = FindParticipant(ownerItem->Participants, calendarUid_);
        }
        bool stateGiven = false;
        uint16_t state = 0;
        TwSequence jobValues(TwPropertyValue::StaticClass());
        if (const TwAny* value = FindValue(values, u"Participants")) {
            const TwSequence* given = ParticipantList(*value);
            if (const TwParticipant* mine =
                    given ? FindParticipant(*given, calendarUid_) : nullptr) {
                state = mine->State;
                stateGiven = true;
                // Starts from the stored list and takes over one State from the given one, so
                // edits to other participants or to other fields are lost on purpose. The lookup
                // in the copy cannot fail, because `own` was found in the same list.
                TwSequence copy = item->Participants;
                FindParticipant(copy, calendarUid_)->State = state;
                TwAddPropertyValue(answer, u"Participants", TwAny(&copy, ParticipantsType()));
            }
        }
        // Whoever is responsible for a task may also report its completion. The local copy accepts
        // it by its own role, while the owner's item gets it only if the owner's list names the
        // same role.
        if (dynamic_cast<const TwTask*>(item) && own->Role == kTwRoleOwner) {
            const bool responsibleInOwner = inOwner && inOwner->Role == kTwRoleOwner;
            for (size_t i = values.GetLength(); i-- > 0;) {
                const auto& entry = values.At<TwPropertyValue>(i);
                if (entry.PropertyName == u"CompletionDate" ||
                    entry.PropertyName == u"CompletionPercentage") {
                    answer.InsertCopy(answer.GetLength(), &entry);
                    if (responsibleInOwner)
                        jobValues.InsertCopy(jobValues.GetLength(), &entry);
                }
            }
        }
        // No job is posted when neither a state nor a completion value is to be sent; stateGiven
        // tells the job whether `state` means anything.
        if (inOwner && (stateGiven || !jobValues.IsEmpty())) {
            Post<TwParticipantStateJob>(database_, ownerContainer, item->Uid, item->OwnerVersion,
                                        state, stateGiven, calendarUid_, jobValues);
        }
    }
    values = answer;
}

void TwItemPropertyHook::Changed(TwObject* object, const TwSequence& oldValues, const TwSequence&) {
    if (const auto* resource = dynamic_cast<const TwResource*>(object)) {
        // The user's own resource counts too: a right taken away ends at once.
        if (resource->Uid == calendarUid_ || resource->Uid == userUid_)
            ComputeRights();
        return;
    }
    auto* item = dynamic_cast<TwScheduleItem*>(object);
    if (!item || !fullRights_ || !IsOwnItem(*item))
        return;
    // If Participants was not among the changed values, the current list stands in for the old
    // one. Propagate then finds nobody missing and just sends fresh copies.
    const TwAny* old = FindValue(oldValues, u"Participants");
    const TwSequence* oldList = old ? ParticipantList(*old) : nullptr;
    Propagate(*item, &item->Participants, oldList ? oldList : &item->Participants);
}

void TwItemPropertyHook::Inserted(TwObject* object) {
    // An item is no resource: items, which come most, are asked for first.
    if (auto* item = dynamic_cast<TwScheduleItem*>(object)) {
        // Without an old list there are copies to send and none to take back.
        if (fullRights_ && IsOwnItem(*item))
            Propagate(*item, &item->Participants, nullptr);
        return;
    }
    if (const auto* resource = dynamic_cast<const TwResource*>(object)) {
        if (resource->Uid == calendarUid_ || resource->Uid == userUid_)
            ComputeRights();
    }
}

void TwItemPropertyHook::Removed(TwObject* object) {
    if (const auto* resource = dynamic_cast<const TwResource*>(object)) {
        // A user removed while logged in loses the rights at once, in every open view.
        if (resource->Uid == userUid_)
            ComputeRights(resource);
        return;
    }
    auto* item = dynamic_cast<TwScheduleItem*>(object);
    // Without a new list every former participant counts as dropped, so their copies are removed.
    if (item && fullRights_ && IsOwnItem(*item))
        Propagate(*item, nullptr, &item->Participants);
}

// Sends the item to everyone in the new list and removes it from those found only in the old one.
// For owner A, an old list A, B, C and a new list A, C, C gets a fresh copy and B's is removed; A
// is skipped, as it holds the original. Callers pass own items only, so a participant's copy is
// not spread further.
void TwItemPropertyHook::Propagate(TwScheduleItem& item, const TwSequence* newList,
                                   const TwSequence* oldList) {
    // The participant's container, unless the Uid there names an item of another owner.
    auto copyContainer = [&](const ZepString& participant) -> TwStorageContainer* {
        TwStorageContainer* container = database_.GetContainer(baseName_, participant);
        if (!container)
            return nullptr;
        const auto* there = dynamic_cast<const TwScheduleItem*>(container->FindByUid(item.Uid));
        return !there || there->OwnerUid == item.OwnerUid ? container : nullptr;
    };
    std::unique_ptr<TwSequence> shared;
    if (newList) {
        for (size_t i = newList->GetLength(); i-- > 0;) {
            const ZepString* uid = ResourceUidOf(newList->At<TwParticipant>(i));
            if (!uid || *uid == item.OwnerUid)
                continue;
            // The values are collected once, at the first participant who needs them, and shared
            // by all copy jobs; an item without other participants costs nothing.
            if (!shared) {
                TwSequence names(TwPropertyName::StaticClass());
                item.ListPropertyNames(names);
                shared = std::make_unique<TwSequence>(TwPropertyValue::StaticClass());
                item.GetValues(*shared, &names);
            }
            if (TwStorageContainer* container = copyContainer(*uid))
                Post<TwCopyToParticipantJob>(database_, container, item.Uid, *shared);
        }
    }
    if (oldList) {
        for (size_t i = oldList->GetLength(); i-- > 0;) {
            const ZepString* uid = ResourceUidOf(oldList->At<TwParticipant>(i));
            // Someone still in the new list was served by the loop above and must not lose the
            // copy again.
            if (!uid || *uid == item.OwnerUid || (newList && FindParticipant(*newList, *uid)))
                continue;
            // The same owner check guards removal, so an unrelated item that happens to have this
            // Uid in the participant's container is left alone.
            if (TwStorageContainer* container = copyContainer(*uid))
                Post<TwRemoveParticipantCopyJob>(database_, container, item.Uid);
        }
    }
}
