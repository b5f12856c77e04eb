// Jobs on one object of a TwStorageContainer, named by its Uid: they lock the object for their
// run, so they wait while an editor holds it, and cancel themselves when it is gone.
//
//  - TwRemoveParticipantCopyJob removes a participant's copy of an item for good;
//  - TwCopyToParticipantJob writes the owner's values into a participant's copy, or makes the
//    copy when there is none;
//  - TwParticipantStateJob writes a participant's answer (its state) back into the owner's
//    item, unless the item changed since the answer was given.
//
//   TwPostJob(std::make_unique<TwCopyToParticipantJob>(&container, uid, values));
//
// The container must outlive the job.
#pragma once

#include <cstdint>

#include "objectmodel/jobs/twjob.h"
#include "objectmodel/twsequence.h"
#include "platform/obj/zepstring.h"

class TwContainerObject;
class TwStorageContainer;

class TwObjectJob : public TwJob {
  public:
    TwObjectJob(TwStorageContainer* container, ZepString uid);

    // Finds the object; gone: cancels (deletes) the job and answers false. Otherwise whether
    // the object could be locked (false while it or the container is locked).
    bool TryLock() override;
    void Unlock() override;

    const ZepString& GetUid() const { return uid_; }

  protected:
    TwContainerObject* object_ = nullptr;  // set by TryLock
    TwStorageContainer* container_;
    ZepString uid_;
};

class TwRemoveParticipantCopyJob : public TwObjectJob {
  public:
    using TwObjectJob::TwObjectJob;

    // Nothing: Execute has released the lock and the object is gone.
    void Unlock() override {}
    // Releases the lock, then removes the object without keeping a removed marker.
    void Execute() override;
};

class TwCopyToParticipantJob : public TwObjectJob {
  public:
    // `values`: a sequence of TwPropertyValue, the Uid among them.
    TwCopyToParticipantJob(TwStorageContainer* container, ZepString uid, const TwSequence& values);

    // Not found is no reason to wait: the copy is made then.
    bool TryLock() override;
    void Unlock() override;
    void Execute() override;

  private:
    TwSequence values_;
    bool found_ = false;
};

class TwParticipantStateJob : public TwObjectJob {
  public:
    // With `apply`, the participants standing for `resourceUid` get `state`; `values` (a
    // sequence of TwPropertyValue) are written along. `version` is the item's OwnerVersion when
    // the answer was given.
    TwParticipantStateJob(TwStorageContainer* container, ZepString uid, uint32_t version,
                          uint16_t state, bool apply, ZepString resourceUid,
                          const TwSequence& values);

    void Execute() override;

  private:
    uint32_t version_;
    uint16_t state_;
    bool apply_;
    ZepString resourceUid_;
    TwSequence values_;
};
