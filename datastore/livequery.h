// TwLiveQuery: the client-side copy of the answer to one query on one container of one
// calendar, kept current by the update records the data view sends through updateQuery. The
// records are not applied inside the (one-way, possibly foreign-thread) call: each batch goes
// into a job that applies it later on the user-interface thread, batch after batch in arrival
// order. The owner learns of every change through its TwLiveQueryListener.
//
// Threads: updateQuery may come from any thread; everything else, the notifications included,
// happens on the user-interface thread.
//
//   ZepRef<TwLiveQuery> q = ZepRef<TwLiveQuery>::Make(view, u"Client.Rights.Events", calUid,
//                                                     TwEvent::StaticClass());
//   q->SetListener(&myView);
//   q->AddCondition(u"Title", kTwOpEqual, title);
//   q->Refresh(false);          // the answer arrives as 4 ... 4, 128 from the job queue
//   ...
//   q->Close();                 // no more notifications; the server query is released
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "objectmodel/alivetoken.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/twgenericclass.h"
#include "objectmodel/twobject.h"
#include "remote/interfaces.h"

class TwLiveQuery;

// Flags of TwLiveQueryListener::Notify.
inline constexpr uint16_t kTwLiveInserted = 4;
inline constexpr uint16_t kTwLiveAboutToChange = 8;
inline constexpr uint16_t kTwLiveChanged = 16;
inline constexpr uint16_t kTwLiveAboutToRemove = 32;
inline constexpr uint16_t kTwLiveCleared = 64;
inline constexpr uint16_t kTwLiveAnswerComplete = 128;

class TwLiveQueryListener {
  public:
    // `object` is null for 64 and 128.
    virtual void Notify(TwLiveQuery* source, TwObject* object, uint16_t flag) = 0;

  protected:
    ~TwLiveQueryListener() = default;
};

// A record class for the named properties of a container, as its data view describes them
// (reflectType): each name the container has gets its type and, unless computed, its default.
std::unique_ptr<TwGenericObjectClass> TwMakeReflectedClass(XRemoteScheduleDataView& view,
                                                           const ZepString& container,
                                                           const ZepString& calendarUid,
                                                           const TwSequence& names);

class TwLiveQuery : public ZepObject, public XQueryListener {
  public:
    ZEP_OBJECT_FACES

    // `propertyNames`: texts ended by a null entry, or null for every property.
    TwLiveQuery(ZepRef<XRemoteScheduleDataView> dataView, ZepString containerName,
                ZepString calendarUid, const TwObjectClass* recordClass,
                const char* const* propertyNames = nullptr);
    // `propertyNames`: a sequence of TwPropertyName.
    TwLiveQuery(ZepRef<XRemoteScheduleDataView> dataView, ZepString containerName,
                ZepString calendarUid, const TwObjectClass* recordClass,
                const TwSequence& propertyNames);

    // Builds its own record class from the property descriptions that the data view's
    // reflectType answers for the container: each asked name the descriptions know with a
    // known type, with its default unless bit 0 of the description's flags is set. The
    // query's mode and conditions become the base query.
    TwLiveQuery(ZepRef<XRemoteScheduleDataView> dataView, ZepString containerName,
                ZepString calendarUid, const TwPropertySetQuery& query,
                const TwSequence& propertyNames);

    // XQueryListener. Every registration gets a listener of its own, so batches of a
    // registration released since are dropped; a batch given to the query itself belongs to
    // the registration current when it arrives.
    ZepInterface* QueryInterface(uint32_t id) override;
    void disposing(const ZepEventObject&) override {}
    void updateQuery(const TwSequence& updates) override;

    void AddCondition(const ZepString& propertyName, uint16_t op, const TwAny& value);
    // Replaces the owner's filter (a sequence of TwPropertyQuery); a registered query runs
    // again at once.
    void SetConditions(const TwSequence& conditions);
    const TwSequence& GetConditions() const { return extraConditions_; }
    // Sends the query again. One-shot: the answer is applied before the call returns and the
    // query stays unregistered. Live: the query registers and its answer arrives later.
    void Refresh(bool oneShot);
    // Sends the query once, like a one-shot Refresh, but takes the answer in batches, so that
    // one longer than a sequence holds comes whole: the query registers with a listener of its
    // own, the batches are gathered up to the end of the answer, the registration is released
    // and the answer applied before the call returns. A remote view's batches arrive on the
    // connection's threads meanwhile; this thread lets go of the user-interface lock while it
    // waits for them. Throws ZepSystemException, with nothing applied, when no batch has come
    // for `idleLimit`.
    void RefreshWhole(std::chrono::milliseconds idleLimit = std::chrono::minutes(2));
    // No notification after this; releases the server query. The owner then drops its
    // reference.
    void Close();

    void SetListener(TwLiveQueryListener* listener) { listener_ = listener; }
    // Holders learn through it whether the query still lives.
    const TwRef<TwAliveToken<TwLiveQuery>>& GetAliveToken() const { return alive_.Token(); }
    TwLiveQueryListener* GetListener() const { return listener_; }

    int32_t GetQueryId() const { return queryId_; }
    bool IsClosed() const { return closed_; }
    size_t GetCount() const { return objects_.size(); }
    TwObject* GetObjectAt(size_t index) const { return objects_[index].get(); }
    const ZepString& GetUidAt(size_t index) const { return uids_[index]; }
    // The object of the last entry with this Uid; null when none.
    TwObject* FindByUid(const ZepString& uid) const;
    // The position of the object in the result list; -1 when it is not one of them.
    int32_t IndexOf(const TwObject* object) const;

    // Applies a list of TwPropertySetUpdate now (the queued jobs call it). An insert of a Uid
    // the copy holds is applied as a change of that object.
    void ApplyUpdates(TwSequence& updates);

  protected:
    ~TwLiveQuery() override;

  private:
    using ObjectPtr = TwObjectCopy;
    class BatchJob;
    class RegistrationListener;
    class GatheringListener;

    // The base query with the owner's conditions.
    TwPropertySetQuery MakeQuery() const;
    // A new generation; a registered query is released and its copy cleared.
    void StartAnswer();
    // Queues a batch of the registration `generation`.
    void Post(uint32_t generation, const TwSequence& updates);
    int32_t FindIndex(const ZepString& uid) const;
    // Keeps indexByUid_ in step after the entries from `from` on moved.
    void Reindex(size_t from);
    void Tell(TwObject* object, uint16_t flag);
    void DeleteAll();

    TwAliveAnchor<TwLiveQuery> alive_{this};
    std::unique_ptr<TwGenericObjectClass> genericClass_;  // set when it built its own class
    std::vector<ZepString> uids_;
    // The position of every Uid in uids_ (one Uid is one entry), so an answer of n entries
    // is applied in O(n), not O(n^2).
    std::unordered_map<ZepString, size_t> indexByUid_;
    std::vector<ObjectPtr> objects_;
    const TwObjectClass* recordClass_;
    TwSequence propertyNames_{TwPropertyName::StaticClass()};
    TwSequence extraConditions_{TwPropertyQuery::StaticClass()};
    TwPropertySetQuery baseQuery_;
    ZepRef<XRemoteScheduleDataView> dataView_;
    ZepString calendarUid_;
    ZepString containerName_;
    int32_t queryId_ = -1;
    // Counts the registrations and one-shot answers; a batch of an older one is dropped.
    // Written on the user-interface thread only, read where batches arrive.
    std::atomic<uint32_t> generation_{0};
    TwLiveQueryListener* listener_ = nullptr;
    bool closed_ = false;
    bool stale_ = false;
};
