#include "objectmodel/jobs/containerjobs.h"

#include "objectmodel/items/scheduleitem.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/storagecontainer.h"

namespace {

// Index of "Participants" in the schedule item class, looked up once.
int16_t ParticipantsIndex() {
    static const int16_t index =
        static_cast<int16_t>(TwScheduleItem::StaticClass()->FindProperty(u"Participants"));
    return index;
}

}  // namespace

TwObjectJob::TwObjectJob(TwStorageContainer* container, ZepString uid)
    : container_(container), uid_(std::move(uid)) {}

bool TwObjectJob::TryLock() {
    object_ = container_->FindByUid(uid_);
    if (!object_) {
        TwCancelJob(this);  // deletes this job: nothing of it may be touched any more
        return false;
    }
    return container_->LockObject(*object_);
}

void TwObjectJob::Unlock() {
    if (object_)
        container_->UnlockObject(*object_);
}

void TwRemoveParticipantCopyJob::Execute() {
    container_->UnlockObject(*object_);
    container_->Remove(*object_, false);
    object_ = nullptr;
}

TwCopyToParticipantJob::TwCopyToParticipantJob(TwStorageContainer* container, ZepString uid,
                                               const TwSequence& values)
    : TwObjectJob(container, std::move(uid)), values_(values) {}

bool TwCopyToParticipantJob::TryLock() {
    object_ = container_->FindByUid(uid_);
    found_ = object_ != nullptr;
    return !found_ || container_->LockObject(*object_);
}

void TwCopyToParticipantJob::Unlock() {
    if (found_)
        container_->UnlockObject(*object_);
}

void TwCopyToParticipantJob::Execute() {
    if (found_)
        container_->UpdateAndNotify(*object_, values_);
    else
        container_->Insert(values_);  // updates an object of that Uid instead, if there is one
}

TwParticipantStateJob::TwParticipantStateJob(TwStorageContainer* container, ZepString uid,
                                             uint32_t version, uint16_t state, bool apply,
                                             ZepString resourceUid, const TwSequence& values)
    : TwObjectJob(container, std::move(uid)),
      version_(version),
      state_(state),
      apply_(apply),
      resourceUid_(std::move(resourceUid)),
      values_(values) {}

void TwParticipantStateJob::Execute() {
    auto* item = dynamic_cast<TwScheduleItem*>(object_);
    if (!item || item->OwnerVersion > version_)
        return;  // not an item, or it changed since the answer was given
    if (apply_) {
        TwSequence participants = item->Participants;
        bool changed = false;
        for (size_t i = participants.GetLength(); i-- > 0;) {
            auto& participant = participants.At<TwParticipant>(i);
            const auto* resource = static_cast<const ZepString*>(participant.ResourceUid.Get());
            if (resource && *resource == resourceUid_) {
                participant.State = state_;
                changed = true;
            }
        }
        if (changed) {
            // One value with every change: values apply the last first, so one per participant
            // would let an earlier, less complete copy win.
            const TwType* type = TwScheduleItem::StaticClass()
                                     ->GetPropertyAt(static_cast<size_t>(ParticipantsIndex()))
                                     .type;
            TwAddPropertyValue(values_, u"Participants", TwAny(&participants, type));
            values_.At<TwPropertyValue>(values_.GetLength() - 1).PropertyIndex =
                ParticipantsIndex();
        }
    }
    container_->UpdateAndNotify(*item, values_);
}
