/*
 * Holds a local copy of the records that answer a query on a remote data view, and keeps it up to
 * date from batches of inserts, changes and removals. A refresh raises the generation and
 * registers a listener; each batch is posted as a job stamped with that generation, and the job
 * applies it unless a later refresh or a close has outdated it. RefreshWhole instead gathers the
 * full answer while it waits and applies it itself. Records, Uids and the index by Uid describe
 * the same rows and must change together. The owner's listener is told around each change and may
 * close the query from within such a call.
 */
#include "datastore/livequery.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "objectmodel/jobs/twjob.h"
#include "objectmodel/twobjectclass.h"
#include "platform/win/uiapplication.h"
#include "platform/zep/zepexception.h"

namespace {

void AppendName(TwSequence& names, const ZepString& name) {
    auto* entry = static_cast<TwPropertyName*>(names.InsertNew(names.GetLength()));
    entry->PropertyName = name;
}

}  // namespace

// One batch of updates of one registration, applied on the user-interface thread while its
// live query exists and that registration is still the current one.
class TwLiveQuery::BatchJob final : public TwJob {
  public:
    // The job has its own copy of the batch, which it needs because ApplyUpdates rewrites the
    // indexes in it.
    BatchJob(TwRef<TwAliveToken<TwLiveQuery>> token, uint32_t generation, const TwSequence& updates)
        : token_(std::move(token)), updates_(updates), generation_(generation) {}

    // A query that is gone cannot come back, so the job is dropped instead of being tried again.
    // No member may be touched after the cancel.
    bool TryLock() override {
        if (token_->Get())
            return true;
        TwCancelJob(this);  // deletes this job
        return false;
    }
    void Execute() override {
        TwLiveQuery* query = token_->Get();
        // Checked when the job runs, not when it is posted: a batch stamped 3 that is still queued
        // when a refresh raises the generation to 4 is ignored.
        if (!query || query->generation_.load() != generation_)
            return;
        ZepRef<TwLiveQuery> keep(query);  // the listener may close it while it applies
        query->ApplyUpdates(updates_);
    }

  private:
    TwRef<TwAliveToken<TwLiveQuery>> token_;
    TwSequence updates_;
    uint32_t generation_;
};

// What the data view holds of one registration: it stamps every batch with the registration's
// generation. It keeps no reference to the query, so a data view that holds on to it keeps
// nothing alive.
class TwLiveQuery::RegistrationListener final : public ZepObject, public XQueryListener {
  public:
    ZEP_OBJECT_FACES

    RegistrationListener(TwRef<TwAliveToken<TwLiveQuery>> token, uint32_t generation)
        : token_(std::move(token)), generation_(generation) {}

    // The pointer is handed out already acquired, so the receiver owns one reference.
    ZepInterface* QueryInterface(uint32_t id) override {
        if (XQueryListener::Answers(id)) {
            Acquire();
            return static_cast<XQueryListener*>(this);
        }
        return ZepObject::QueryInterface(id);
    }
    void disposing(const ZepEventObject&) override {}
    // Touches nothing of the query itself, so it does not matter which thread delivers; the copy
    // in the job also frees the caller to drop `updates`.
    void updateQuery(const TwSequence& updates) override {
        TwPostJob(std::make_unique<BatchJob>(token_, generation_, updates));
    }

  private:
    TwRef<TwAliveToken<TwLiveQuery>> token_;
    uint32_t generation_;
};

// Gathers the batches of one registration up to the end of its first answer, on whatever thread
// they come; what follows the end entry is not wanted. A clear (a view that reconnected sends
// the answer again) drops what came before it.
class TwLiveQuery::GatheringListener final : public ZepObject, public XQueryListener {
  public:
    ZEP_OBJECT_FACES

    ZepInterface* QueryInterface(uint32_t id) override {
        if (XQueryListener::Answers(id)) {
            Acquire();
            return static_cast<XQueryListener*>(this);
        }
        return ZepObject::QueryInterface(id);
    }
    void disposing(const ZepEventObject&) override {}
    // Stores the wanted part of a batch, from..to. For clear, insert A, insert B, end, `from` is 1
    // and `to` is 3, so A and B are kept. For insert A, end, the batch is copied whole and cut to
    // length 1.
    void updateQuery(const TwSequence& updates) override {
        std::lock_guard lock(mutex_);
        if (complete_)
            return;
        // Counts every batch before the end, even one that stores nothing, as a sign of life for
        // Wait.
        ++arrivals_;
        size_t from = 0;
        size_t to = updates.GetLength();
        for (size_t i = 0; i < to; ++i) {
            const uint16_t type = updates.At<TwPropertySetUpdate>(i).Type;
            if (type == kTwUpdateClear) {
                batches_.clear();
                from = i + 1;
            } else if (type == kTwUpdateEndOfAnswer) {
                complete_ = true;
                // Lowering `to` also ends the loop, so entries behind the end entry are not looked
                // at.
                to = i;
            }
        }
        if (from == 0) {
            batches_.push_back(updates);  // the usual batch: copied whole, the end entry cut
            batches_.back().SetLength(to);
        } else if (from < to) {
            TwSequence& tail = batches_.emplace_back(TwPropertySetUpdate::StaticClass());
            tail.Reserve(to - from);
            for (size_t i = from; i < to; ++i)
                tail.InsertCopy(tail.GetLength(), updates.Get(i));
        }
        changed_.notify_all();
    }

    // Whether the whole answer came before a pause of `idleLimit` without a batch.
    bool Wait(std::chrono::milliseconds idleLimit) {
        // Must be called with the user-interface lock as the caller holds it; the lock is given up
        // during the wait and is held to the same depth again on return.
        std::unique_lock lock(mutex_);
        if (complete_)
            return true;
        // The connection's threads deliver the batches under the user-interface lock.
        UiApplication& ui = UiApplication::Instance();
        const uint32_t levels = ui.ReleaseAllUiLock();
        uint64_t seen = arrivals_;
        while (!complete_) {
            // The limit is for silence, not for the whole answer: with a limit of 5 seconds,
            // batches 3 seconds apart can go on for minutes. A timeout alone does not end the
            // wait, since a batch may have slipped in before the mutex was taken again; the count
            // shows that.
            if (changed_.wait_for(lock, idleLimit) == std::cv_status::timeout &&
                arrivals_ == seen && !complete_)
                break;
            seen = arrivals_;
        }
        const bool whole = complete_;
        // The mutex goes first. A delivering thread can hold the user-interface lock while it
        // waits for this mutex in updateQuery, and waiting for that lock with the mutex held would
        // block both.
        lock.unlock();
        ui.ReacquireUiLock(levels);
        return whole;
    }
    std::deque<TwSequence> Take() {
        std::lock_guard lock(mutex_);
        complete_ = true;  // later batches are dropped
        return std::move(batches_);
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<TwSequence> batches_;  // a sequence is copied whole when a vector grows
    uint64_t arrivals_ = 0;
    bool complete_ = false;
};

// Builds a record class at run time from the view's description of the container. Names that are
// not described, or whose type is unknown here, get no property.
std::unique_ptr<TwGenericObjectClass> TwMakeReflectedClass(XRemoteScheduleDataView& view,
                                                           const ZepString& container,
                                                           const ZepString& calendarUid,
                                                           const TwSequence& names) {
    auto cls = std::make_unique<TwGenericObjectClass>();
    TwSequence infos(TwPropertyInfo::StaticClass());
    view.reflectType(container, calendarUid, infos);
    TwSequence defaults(TwPropertyValue::StaticClass());
    for (size_t i = 0; i < names.GetLength(); ++i) {
        const ZepString& name = names.At<TwPropertyName>(i).PropertyName;
        // A name listed twice gets one property.
        if (cls->FindProperty(name) >= 0)
            continue;
        // The last description of a name counts, and the search ends there even if its type is
        // unknown.
        for (size_t j = infos.GetLength(); j-- > 0;) {
            const auto& info = infos.At<TwPropertyInfo>(j);
            if (info.PropertyName != name)
                continue;
            if (const TwType* type = TwType::FindByName(info.Type)) {
                cls->AddProperty(name, type);
                // With the low bit of Flags set, the described default is not taken over.
                if (!(info.Flags & 1))
                    TwAddPropertyValue(defaults, name, info.Default);
            }
            break;
        }
    }
    // The class has no instances yet: its default object takes the described defaults.
    cls->ResolvePropertyValues(defaults);
    const_cast<TwObject*>(cls->GetDefaultObject())->ApplyValues(defaults);
    return cls;
}

TwLiveQuery::TwLiveQuery(ZepRef<XRemoteScheduleDataView> dataView, ZepString containerName,
                         ZepString calendarUid, const TwObjectClass* recordClass,
                         const char* const* propertyNames)
    : recordClass_(recordClass),
      dataView_(std::move(dataView)),
      calendarUid_(std::move(calendarUid)),
      containerName_(std::move(containerName)) {
    // The array ends with a null pointer; a null array means no names.
    for (const char* const* name = propertyNames; name && *name; ++name)
        AppendName(propertyNames_, ZepString::FromUtf8(*name));
}

TwLiveQuery::TwLiveQuery(ZepRef<XRemoteScheduleDataView> dataView, ZepString containerName,
                         ZepString calendarUid, const TwObjectClass* recordClass,
                         const TwSequence& propertyNames)
    : recordClass_(recordClass),
      propertyNames_(propertyNames),
      dataView_(std::move(dataView)),
      calendarUid_(std::move(calendarUid)),
      containerName_(std::move(containerName)) {}

// The view is asked while the members are set up, so genericClass_ must be declared before the
// members that the arguments are moved into: initialization follows the declaration order, and a
// moved argument is no longer usable.
TwLiveQuery::TwLiveQuery(ZepRef<XRemoteScheduleDataView> dataView, ZepString containerName,
                         ZepString calendarUid, const TwPropertySetQuery& query,
                         const TwSequence& propertyNames)
    : genericClass_(TwMakeReflectedClass(*dataView, containerName, calendarUid, propertyNames)),
      recordClass_(genericClass_.get()),
      propertyNames_(propertyNames),
      dataView_(std::move(dataView)),
      calendarUid_(std::move(calendarUid)),
      containerName_(std::move(containerName)) {
    baseQuery_.Type = query.Type;
    baseQuery_.Query = query.Query;
}

// The records go first, while a class made for them by reflection still exists.
TwLiveQuery::~TwLiveQuery() {
    DeleteAll();
}

ZepInterface* TwLiveQuery::QueryInterface(uint32_t id) {
    if (XQueryListener::Answers(id)) {
        Acquire();
        return static_cast<XQueryListener*>(this);
    }
    return ZepObject::QueryInterface(id);
}

// A batch sent to the query itself belongs to no particular registration, so it gets the
// generation current on arrival.
void TwLiveQuery::updateQuery(const TwSequence& updates) {
    Post(generation_.load(), updates);
}

void TwLiveQuery::Post(uint32_t generation, const TwSequence& updates) {
    TwPostJob(std::make_unique<BatchJob>(alive_.Token(), generation, updates));
}

// Joins the lasting conditions and takes effect with the next refresh; unlike SetConditions, it
// does not start one.
void TwLiveQuery::AddCondition(const ZepString& propertyName, uint16_t op, const TwAny& value) {
    auto* entry =
        static_cast<TwPropertyQuery*>(baseQuery_.Query.InsertNew(baseQuery_.Query.GetLength()));
    entry->PropertyName = propertyName;
    entry->Operator = op;
    entry->Value = value;
}

// Replaces the earlier extra conditions. Without a live registration, as after a one-shot refresh,
// they wait for the next refresh.
void TwLiveQuery::SetConditions(const TwSequence& conditions) {
    extraConditions_ = conditions;
    if (queryId_ != -1)
        Refresh(false);
}

// Works on a copy, so the extra conditions do not pile up in the base query. They are appended in
// reverse: base b with extras x, y gives b, y, x.
TwPropertySetQuery TwLiveQuery::MakeQuery() const {
    TwPropertySetQuery query;
    query.Type = baseQuery_.Type;
    query.Query = baseQuery_.Query;
    for (size_t i = extraConditions_.GetLength(); i-- > 0;)
        query.Query.InsertCopy(query.Query.GetLength(), extraConditions_.Get(i));
    return query;
}

// With a live registration the copy is emptied at once. Without one, stale_ leaves the old records
// in place until the first batch of the new answer arrives.
void TwLiveQuery::StartAnswer() {
    stale_ = true;
    // Batches still queued for the registration before belong to an answer nobody wants.
    generation_.store(generation_.load() + 1);
    if (queryId_ != -1) {
        // queryId_ is already -1 when the view is called, so a call coming back in finds no
        // registration to release twice.
        dataView_->releaseQuery(std::exchange(queryId_, -1));
        TwSequence clear(TwPropertySetUpdate::StaticClass());
        static_cast<TwPropertySetUpdate*>(clear.InsertNew(0))->Type = kTwUpdateClear;
        ApplyUpdates(clear);
    }
}

// A one-shot answer is fetched and applied before this returns, and queryId_ stays -1. Otherwise
// the answer arrives later through jobs.
void TwLiveQuery::Refresh(bool oneShot) {
    StartAnswer();
    const uint32_t generation = generation_.load();
    const TwPropertySetQuery query = MakeQuery();
    if (oneShot) {
        TwSequence answer = dataView_->query(containerName_, calendarUid_, query, propertyNames_);
        ApplyUpdates(answer);
        return;
    }
    auto listener = ZepRef<RegistrationListener>::Make(alive_.Token(), generation);
    queryId_ = dataView_->createQuery(containerName_, calendarUid_, query, propertyNames_,
                                      ZepRef<XQueryListener>(listener.Get()));
}

// Blocks until the whole answer is in, then applies it on the calling thread. It leaves no
// registration behind, so later changes are not followed.
void TwLiveQuery::RefreshWhole(std::chrono::milliseconds idleLimit) {
    StartAnswer();
    auto gathering = ZepRef<GatheringListener>::Make();
    const int32_t id =
        dataView_->createQuery(containerName_, calendarUid_, MakeQuery(), propertyNames_,
                               ZepRef<XQueryListener>(gathering.Get()));
    // A query the view could not make answers nothing, as a one-shot answer would.
    const bool whole = id == -1 || gathering->Wait(idleLimit);
    // Released before the check below, so a broken-off answer does not leave its query running
    // when the exception is thrown.
    if (id != -1)
        dataView_->releaseQuery(id);
    std::deque<TwSequence> batches = gathering->Take();
    // Thrown before anything gathered is applied, so part of an answer never reaches the copy.
    if (!whole)
        throw ZepSystemException(u"The calendar's answer stopped arriving before its end");
    if (batches.empty())
        batches.emplace_back(TwPropertySetUpdate::StaticClass());  // the old copy still goes
    size_t entries = 0;
    for (const TwSequence& batch : batches)
        entries += batch.GetLength();
    // `entries` is an upper bound, because entries other than inserts add no row.
    if (objects_.empty()) {
        objects_.reserve(entries);
        uids_.reserve(entries);
        indexByUid_.reserve(entries);
    }
    // Each batch goes once applied, so the answer is not held twice over to its end.
    for (; !batches.empty(); batches.pop_front())
        ApplyUpdates(batches.front());
}

// closed_ stops an ApplyUpdates that is under way at its next entry, and the raised generation
// discards queued jobs. The records stay until the query is destroyed.
void TwLiveQuery::Close() {
    closed_ = true;
    listener_ = nullptr;
    generation_.store(generation_.load() + 1);
    if (queryId_ != -1)
        dataView_->releaseQuery(std::exchange(queryId_, -1));
}

// The query keeps ownership. The pointer holds through changes of the record but not through its
// removal or a clear.
TwObject* TwLiveQuery::FindByUid(const ZepString& uid) const {
    const int32_t p = FindIndex(uid);
    return p < 0 ? nullptr : objects_[static_cast<size_t>(p)].get();
}

int32_t TwLiveQuery::IndexOf(const TwObject* object) const {
    for (size_t i = objects_.size(); i-- > 0;)
        if (objects_[i].get() == object)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t TwLiveQuery::FindIndex(const ZepString& uid) const {
    const auto found = indexByUid_.find(uid);
    return found == indexByUid_.end() ? -1 : static_cast<int32_t>(found->second);
}

// Moves the index along after a removal: with rows A, B, C and B removed, C is still noted at 2
// and becomes 1.
void TwLiveQuery::Reindex(size_t from) {
    for (size_t i = from; i < uids_.size(); ++i)
        indexByUid_[uids_[i]] = i;
}

// Looks at listener_ on each call, since the listener may have closed the query during the call
// before.
void TwLiveQuery::Tell(TwObject* object, uint16_t flag) {
    if (listener_)
        listener_->Notify(this, object, flag);
}

void TwLiveQuery::DeleteAll() {
    indexByUid_.clear();
    uids_.clear();
    objects_.clear();
}

void TwLiveQuery::ApplyUpdates(TwSequence& updates) {
    if (closed_)
        return;
    // Set by StartAnswer, so the first batch of a new answer, even an empty one, drops the old
    // copy.
    if (stale_) {
        stale_ = false;
        // The owner may still hold the old objects: tell it before they go, unless the batch
        // opens with a clear that tells it anyway.
        const bool opensWithClear =
            updates.GetLength() > 0 && updates.At<TwPropertySetUpdate>(0).Type == kTwUpdateClear;
        if (!objects_.empty() && !opensWithClear)
            Tell(nullptr, kTwLiveCleared);
        DeleteAll();
    }
    for (size_t i = 0; i < updates.GetLength() && !closed_; ++i) {
        auto& update = updates.At<TwPropertySetUpdate>(i);
        // Indexes that came with the batch need not be those of recordClass_, so they are reset
        // and looked up again by name.
        TwPropertyName::ResetIndexes(update.Values);
        recordClass_->ResolvePropertyValues(update.Values);
        switch (update.Type) {
            case kTwUpdateRemove: {
                const int32_t p = FindIndex(update.Uid);
                if (p < 0)
                    break;  // not in the copy: nothing to remove
                const auto at = static_cast<size_t>(p);
                // Told while the row is still in place, so the listener can still look the record
                // up.
                Tell(objects_[at].get(), kTwLiveAboutToRemove);
                ObjectPtr gone = std::move(objects_[at]);
                objects_.erase(objects_.begin() + p);
                // Needs uids_[at], so it has to come before that entry is erased.
                indexByUid_.erase(uids_[at]);
                uids_.erase(uids_.begin() + p);
                Reindex(at);
                break;
            }
            case kTwUpdateInsert: {
                // Starts from the default object, so properties the update does not mention have
                // their defaults.
                void* value = recordClass_->CreateValue(recordClass_->GetDefaultObject());
                ObjectPtr object(recordClass_->ToObject(value));
                object->ApplyValues(update.Values);
                if (const int32_t p = FindIndex(update.Uid); p >= 0) {
                    // One Uid is one row: the insert's values replace the held ones.
                    TwObject* held = objects_[static_cast<size_t>(p)].get();
                    Tell(held, kTwLiveAboutToChange);
                    // The held object keeps its address, but properties missing from the insert
                    // fall back to their defaults; a modify would keep them.
                    held->AssignProperties(*object);
                    Tell(held, kTwLiveChanged);
                    break;
                }
                objects_.push_back(std::move(object));
                // uids_ has not grown yet, so its size is the new row's position: with three rows
                // held, 3.
                indexByUid_.emplace(update.Uid, uids_.size());
                uids_.push_back(update.Uid);
                Tell(objects_.back().get(), kTwLiveInserted);
                break;
            }
            case kTwUpdateModify: {
                const int32_t p = FindIndex(update.Uid);
                if (p < 0)
                    break;  // not in the copy: a change of nothing we show
                TwObject* object = objects_[static_cast<size_t>(p)].get();
                // The new values are put together on a copy, so the listener still sees the old
                // ones when it is told of the coming change. The object itself stays the same, and
                // pointers to it stay good.
                ObjectPtr copy(object->Clone());
                copy->ApplyValues(update.Values);
                Tell(object, kTwLiveAboutToChange);
                object->AssignProperties(*copy);
                Tell(object, kTwLiveChanged);
                break;
            }
            // The records are not touched; this just tells the listener that the first answer is
            // complete.
            case kTwUpdateEndOfAnswer:
                Tell(nullptr, kTwLiveAnswerComplete);
                break;
            case kTwUpdateClear:
                Tell(nullptr, kTwLiveCleared);
                DeleteAll();
                break;
            default:
                break;
        }
    }
}
