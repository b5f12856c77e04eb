#include "objectmodel/storagecontainer.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <deque>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "objectmodel/datetypes.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twobjectclass.h"
#include "objectmodel/uniqueid.h"
#include "platform/base/memorystream.h"
#include "platform/base/storagefile.h"

namespace {

// Every object's stream is written whole into memory first; most records fit this. Below the
// allocator's large sizes, so that a store does not make it sweep its small free blocks.
constexpr size_t kStreamBuffer = 512;

// An object's stream is named by its record number, in decimal: here in `digits`, for a caller
// that needs no string of its own.
using StreamDigits = char[16];
std::string_view StreamName(const TwContainerObject& object, StreamDigits& digits) {
    const char* end = std::to_chars(digits, std::end(digits), object.RecordNumber).ptr;
    return {digits, static_cast<size_t>(end - digits)};
}

std::string StreamName(const TwContainerObject& object) {
    StreamDigits digits;
    return std::string(StreamName(object, digits));
}

int32_t LastModifiedIndex() {
    static const int32_t index = TwContainerObject::StaticClass()->FindProperty(u"LastModified");
    return index;
}

int32_t UidIndex() {
    static const int32_t index = TwContainerObject::StaticClass()->FindProperty(u"Uid");
    return index;
}

// The Uid that applying `values` to an object of `c` may give it: an entry of the Uid that
// converts to the property's type, as TwObject::ApplyValues takes them; null when none.
const ZepString* UidOf(const TwObjectClass* c, const TwSequence& values, TwAny& converted) {
    const TwProperty* uid = c->FindPropertyAt(UidIndex());
    if (!uid)
        return nullptr;
    const void* const* entries = values.Elements();
    for (size_t i = 0; i < values.GetLength(); ++i) {
        const auto* entry = static_cast<const TwPropertyValue*>(entries[i]);
        if (entry->PropertyIndex != UidIndex())
            continue;
        // A value of the property's own type converts to itself.
        if (entry->Value.GetType() == uid->type)
            return static_cast<const ZepString*>(entry->Value.GetValue());
        uid->type->ConvertAny(converted, entry->Value);
        if (converted.GetType() == uid->type)
            return static_cast<const ZepString*>(converted.GetValue());
    }
    return nullptr;
}

bool SetsUid(const TwObjectClass* c, const TwSequence& values) {
    TwAny converted;
    return UidOf(c, values, converted) != nullptr;
}

bool ChangesUid(const TwContainerObject& object, const TwSequence& values) {
    TwAny converted;
    const ZepString* uid = UidOf(object.GetClass(), values, converted);
    return uid && !(*uid == object.Uid);
}

TwSequence NewValueList() {
    return TwSequence(TwPropertyValue::StaticClass());
}

}  // namespace

// A walk over the objects the container held when the cursor was opened. The container tells
// its live cursors of every slot it deletes, so a cursor never hands out a deleted object; an
// object is made when the cursor comes to it, and one whose record cannot be read is passed.
class TwStorageContainer::Cursor final : public TwContainerCursor {
  public:
    Cursor(TwStorageContainer& container, std::vector<uint32_t> slots)
        : container_(&container), slots_(std::move(slots)) {
        container.cursors_.push_back(this);
    }
    ~Cursor() override {
        if (container_)
            std::erase(container_->cursors_, this);
    }
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    bool HasMore() const override { return Peek() != nullptr; }

    TwObject* Next() override {
        TwContainerObject* object = Peek();
        if (object)
            ++position_;
        return object;
    }

    const TwObject* Upcoming(size_t ahead) const override {
        if (!container_ || ahead >= slots_.size() - std::min(position_, slots_.size()))
            return nullptr;
        // A deleted object's slot holds none, or the live one that took it again.
        const uint32_t slot = slots_[position_ + ahead];
        return slot < container_->slots_.size() ? container_->slots_[slot].object.get() : nullptr;
    }

    void Forget(uint32_t slot) {
        if (position_ < slots_.size())
            deleted_.insert(slot);
    }
    void Detach() { container_ = nullptr; }

  private:
    // The object at the position, skipping deleted ones.
    TwContainerObject* Peek() const {
        for (; container_ && position_ < slots_.size(); ++position_) {
            const uint32_t slot = slots_[position_];
            if (!deleted_.empty() && deleted_.contains(slot))
                continue;
            // Made now when it was not yet; a record that cannot be read erases its slot.
            if (TwContainerObject* object = container_->Use(slot))
                return object;
        }
        return nullptr;
    }

    TwStorageContainer* container_;
    std::vector<uint32_t> slots_;
    // Deleted while the cursor lives; a slot that a new object takes again is skipped too,
    // which is right, as the cursor visits only the objects it started with.
    std::unordered_set<uint32_t> deleted_;
    mutable size_t position_ = 0;
};

// What an insert did, so that it can be told to the listeners or undone.
struct TwStorageContainer::InsertStep {
    enum Kind { kNothing, kFresh, kRevived, kChanged };
    Kind kind = kNothing;
    // Of an insert whose write an InsertAll queued: its place in the InsertAll's answers (in
    // the room beside `kind`).
    uint32_t answer = 0;
    TwContainerObject* object = nullptr;
    // The values a change replaced and gave; made when first asked for, as a new object has
    // none.
    struct Lists {
        TwSequence old = NewValueList();
        TwSequence changed = NewValueList();
    };
    TwSequence& Old() { return MadeLists().old; }
    TwSequence& Changed() { return MadeLists().changed; }
    bool Changes() const { return lists && !lists->changed.IsEmpty(); }
    Lists& MadeLists() {
        if (!lists)
            lists = std::make_unique<Lists>();
        return *lists;
    }
    std::unique_ptr<Lists> lists;
};

// The state of an open Batch: its transaction, once a change began it, and what to tell or
// undo when it ends.
struct TwStorageContainer::OpenBatch {
    std::optional<StorageBatch> transaction;
    ObjectPtr reference;           // what Store compares against meanwhile
    std::deque<InsertStep> steps;  // in the order made
};

// The writes an InsertAll has queued, with what to undo when one fails.
struct TwStorageContainer::QueuedWrites {
    static constexpr size_t kNone = std::numeric_limits<size_t>::max();
    QueuedWrites(StorageFile& storage, std::vector<TwObject*>& answers)
        : queue(storage), answers(&answers) {}

    // The stream to encode the next object into: one buffer for the batch, as good as new.
    MemoryStream& Stream() {
        stream.Clear();
        stream.ResetStatus();
        stream.SetVersion(freshVersion);
        return stream;
    }

    StorageWriteQueue queue;
    MemoryStream stream{kStreamBuffer};
    const uint32_t freshVersion = stream.Version();
    std::vector<TwObject*>* answers;
    std::vector<InsertStep*> inserts;  // by tag
    Stamp stamp;                       // the LastModified given last
    size_t next = kNone;               // the answer the next insert gives, until it begins
    UidHint uid;                       // the next insert's Uid, hashed ahead, until it begins
    bool expected = false;             // the tables have room for the batch's new objects
};

void TwStorageContainer::ObjectDeleter::operator()(TwContainerObject* object) const {
    const TwObjectClass* c = object->GetClass();
    c->DestroyValue(c->ToValue(object));
}

TwStorageContainer::TwStorageContainer(std::shared_ptr<StorageFile> storage,
                                       const TwObjectClass* objectClass)
    : storage_(std::move(storage)),
      class_(objectClass),
      index_(objectClass),
      createdDate_(CalDate::Today()),
      createdTime_(ClockTime::Now()) {
    void* probe = class_->CreateValue();
    holdsObjects_ = dynamic_cast<TwContainerObject*>(class_->ToObject(probe)) != nullptr;
    class_->DestroyValue(probe);
    assert(NewObject() && "the class of a storage container derives TwContainerObject");
    // Texts that many objects repeat (an owner, a zone, a category) are kept once: the
    // class's short text properties other than the Uid share one copy of each text.
    for (size_t i = 0; i < class_->GetPropertyCount(); ++i) {
        const TwProperty& p = class_->GetPropertyAt(i);
        const bool text = dynamic_cast<const TwTextType*>(p.type) != nullptr;
        if (text && p.name != u"Uid")
            sharedTexts_.push_back({&p, ZepString()});
        textTypes_.push_back(text ? p.type : nullptr);
    }
    Load();
}

TwStorageContainer::~TwStorageContainer() {
    for (Cursor* cursor : cursors_)
        cursor->Detach();
    slots_.clear();
}

TwStorageContainer::ObjectPtr TwStorageContainer::NewObject() const {
    TwObject* object = class_->ToObject(class_->CreateValue());
    // Every object of the class is of one type: asked once.
    static_assert(std::is_base_of_v<TwObject, TwContainerObject>);
    if (!holdsObjects_) {
        class_->DestroyValue(class_->ToValue(object));
        return nullptr;
    }
    return ObjectPtr(static_cast<TwContainerObject*>(object));
}

uint32_t TwStorageContainer::AppendSlot(uint32_t record) {
    uint32_t slot;
    if (freeSlots_.empty()) {
        slot = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    } else {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    }
    slots_[slot].record = record;
    ++live_;
    return slot;
}

uint32_t TwStorageContainer::NewSlot(uint32_t record, std::u16string_view uid, uint64_t hash) {
    const uint32_t slot = AppendSlot(record);
    uids_.Add(slot, uid, hash);
    return slot;
}

uint32_t TwStorageContainer::FindSlot(std::u16string_view uid) const {
    return FindSlot(uid, TwUidTable::Hash(uid));
}

uint32_t TwStorageContainer::FindSlot(std::u16string_view uid, uint64_t hash) const {
    const uint32_t slot = uids_.Find(uid, hash);
    return slot == TwUidTable::kNone ? kNoSlot : slot;
}

uint32_t TwStorageContainer::SlotOf(const TwContainerObject& object) const {
    // A made object is keyed by its Uid at every moment it may be asked for (a new Uid is keyed
    // before the object is stored).
    const uint32_t slot = FindSlot(object.Uid.View());
    return slot != kNoSlot && slots_[slot].object.get() == &object ? slot : kNoSlot;
}

void TwStorageContainer::Erase(uint32_t slot) {
    for (Cursor* cursor : cursors_)
        cursor->Forget(slot);
    index_.Drop(slot);
    uids_.Remove(slot);
    Slot& s = slots_[slot];
    if (s.object) {
        s.object.reset();
        --made_;
    }
    s = Slot();
    --live_;
    freeSlots_.push_back(slot);
}

TwContainerObject* TwStorageContainer::FindByUid(const ZepString& uid) const {
    const uint32_t slot = FindSlot(uid.View());
    // The first use of an object makes it: what the container holds changes, never what it
    // answers.
    return slot == kNoSlot ? nullptr : const_cast<TwStorageContainer*>(this)->Use(slot);
}

TwContainerObject* TwStorageContainer::Own(TwObject* object) const {
    auto* stored = dynamic_cast<TwContainerObject*>(object);
    if (!stored)
        return nullptr;
    const uint32_t slot = FindSlot(stored->Uid.View());
    return slot != kNoSlot && slots_[slot].object.get() == stored ? stored : nullptr;
}

void TwStorageContainer::PrepareValues(TwSequence& values) {
    class_->ResolvePropertyValues(values);
}

void TwStorageContainer::Prepare(TwSequence& names) {
    class_->ResolvePropertyNames(names);
}

void TwStorageContainer::AddListener(TwLayerListener* listener) {
    listeners_.Add(listener);
}

void TwStorageContainer::RemoveListener(TwLayerListener* listener) {
    listeners_.Remove(listener);
}

bool TwStorageContainer::Store(const TwContainerObject& object) {
    // The index follows what the object now holds; a caller that undoes a failed store
    // refreshes it again.
    Refile(object);
    return Write(object);
}

bool TwStorageContainer::Write(const TwContainerObject& object) {
    MemoryStream stream(kStreamBuffer);
    // Bytes of a record that could not be written whole never reach the storage; the stream
    // is replaced in one transaction.
    return Encode(object, stream) &&
           storage_->WriteStream(StreamName(object), stream.Bytes()) == kStorageOk;
}

bool TwStorageContainer::Encode(const TwContainerObject& object, DataStream& stream) const {
    // A storage that was not read whole may hold streams under numbers this container would
    // give out again: it is only read.
    if (object.RecordNumber <= 0 || loadError_ != kStorageOk)
        return false;
    // Against a reference made now, as a reader will compare against one made then. What a
    // new object holds differs from one made a moment later only in members that take the
    // clock, and those are always written: one reference serves a whole batch.
    const TwObjectClass* c = object.GetClass();
    if (batchReference_ && batchReference_->GetClass() == c)
        return object.WriteChanges(*batchReference_, stream);
    void* reference = c->CreateValue();
    const bool written = object.WriteChanges(*c->ToObject(reference), stream);
    c->DestroyValue(reference);
    return written;
}

void TwStorageContainer::PrepareUpdate(TwContainerObject& object, TwSequence& values,
                                       TwSequence* changed, TwSequence* old) {
    PrepareUpdate(object, values, changed, old, nullptr);
}

void TwStorageContainer::PrepareUpdate(TwContainerObject& object, TwSequence& values,
                                       TwSequence* changed, TwSequence* old, Stamp* last,
                                       const DateTime* given) {
    const int32_t lastModified = LastModifiedIndex();
    bool stamped = false;
    const void* const* entries = values.Elements();
    for (size_t i = values.GetLength(); i-- > 0 && !stamped;)
        stamped = static_cast<const TwPropertyName*>(entries[i])->PropertyIndex == lastModified;
    if (!stamped) {
        static const ZepString kLastModified(u"LastModified");
        const DateTime now = given ? *given : DateTime::Now();
        // A full list grows by this one entry only, not by as many again.
        values.Reserve(values.GetLength() + 1);
        const auto index = static_cast<int16_t>(lastModified);
        TwPropertyValue* added =
            TwAppendNamedEntry(values, kLastModified, index,
                               values.GetElementType() == TwPropertyValue::StaticClass());
        if (added) {
            if (!last) {
                added->Value = TwAny(&now, TwDateTimeType::Instance());
            } else {
                // The lists of one caller stamped in the same hundredth share one value.
                if (last->value.GetType() != TwDateTimeType::Instance() || !(last->now == now)) {
                    last->now = now;
                    last->value = TwAny(&now, TwDateTimeType::Instance());
                }
                added->Value = last->value;
            }
        }
    }
    object.ApplyValues(values, changed, old);
}

bool TwStorageContainer::UpdateAndNotify(TwContainerObject& object, TwSequence& values) {
    if (batch_ && ChangesUid(object, values)) {
        // A new Uid is given outside the batch: undoing it would have to key the object again.
        // When what the batch held is lost, the object may be gone with it.
        if (!CommitTransaction())
            return false;
    } else if (InTransaction()) {
        InsertStep& done = batch_->steps.emplace_back();
        if (!UpdateQuietly(object, values, done.Changed(), done.Old())) {
            batch_->steps.pop_back();
            return false;
        }
        done.kind = InsertStep::kChanged;
        done.object = &object;
        return true;
    }
    TwSequence changed = NewValueList();
    TwSequence old = NewValueList();
    if (!UpdateQuietly(object, values, changed, old))
        return false;
    if (!changed.IsEmpty())
        NotifyChanged(object, old, changed);
    return true;
}

bool TwStorageContainer::UpdateQuietly(TwContainerObject& object, TwSequence& values,
                                       TwSequence& changed, TwSequence& old) {
    const ZepString uidBefore = object.Uid;
    const size_t changedBefore = changed.GetLength();
    PrepareUpdate(object, values, &changed, &old);
    // An object that nothing changed still holds what its stream holds: there is nothing to
    // write (a storage that refuses changes still refuses it).
    if (changed.GetLength() == changedBefore && object.RecordNumber > 0 && loadError_ == kStorageOk)
        return true;
    const bool rekey = !(object.Uid == uidBefore);
    if (rekey) {
        // Two objects of one Uid could not be told apart, in memory or after a reload.
        TwContainerObject* holder = FindByUid(object.Uid);
        if (holder && holder != &object) {
            object.ApplyValues(old);
            return false;
        }
    }
    // Keyed by the new Uid before it is stored, as the index finds its objects by their keys.
    uint32_t rekeyed = kNoSlot;
    if (rekey) {
        if (const uint32_t slot = FindSlot(uidBefore.View());
            slot != kNoSlot && slots_[slot].object.get() == &object) {
            uids_.Rekey(slot, object.Uid.View());
            rekeyed = slot;
        }
    }
    if (!Store(object)) {
        object.ApplyValues(old);  // nothing was kept, so nothing changed
        if (rekeyed != kNoSlot)
            uids_.Rekey(rekeyed, uidBefore.View());
        Refile(object);
        return false;
    }
    return true;
}

bool TwStorageContainer::Update(const ZepString&, TwObject* object, TwSequence& values) {
    TwContainerObject* own = Own(object);
    return own && UpdateAndNotify(*own, values);
}

TwStorageContainer::Batch::Batch(TwStorageContainer& container) : container_(&container) {
    if (container.batchDepth_++ == 0)
        container.batch_ = std::make_unique<OpenBatch>();
}

TwStorageContainer::Batch::~Batch() {
    Commit();
}

bool TwStorageContainer::Batch::Commit() {
    TwStorageContainer* container = std::exchange(container_, nullptr);
    if (!container || --container->batchDepth_ > 0)
        return true;
    // Changes the listeners make while they are told are no longer part of it.
    return container->EndTransaction(std::move(container->batch_));
}

bool TwStorageContainer::InTransaction() {
    if (!batch_)
        return false;
    if (batch_->transaction)
        return true;
    // Nothing is batched for a storage that refuses changes: each change fails on its own.
    if (loadError_ != kStorageOk)
        return false;
    batch_->transaction.emplace(*storage_);
    if (batch_->transaction->Error() != kStorageOk) {
        batch_->transaction.reset();
        return false;
    }
    batch_->reference = NewObject();
    batchReference_ = batch_->reference.get();
    return true;
}

bool TwStorageContainer::CommitTransaction() {
    if (!batch_ || !batch_->transaction)
        return true;
    // The batch stays open for what comes later, the listeners' changes included.
    return EndTransaction(std::exchange(batch_, std::make_unique<OpenBatch>()));
}

bool TwStorageContainer::EndTransaction(std::unique_ptr<OpenBatch> ending) {
    batchReference_ = nullptr;
    if (!ending || !ending->transaction)
        return true;
    const int committed = ending->transaction->Commit();
    ending->transaction.reset();
    if (committed != kStorageOk) {
        // Nothing of the batch was kept: every object goes back to what it was.
        for (size_t i = ending->steps.size(); i-- > 0;)
            Undo(ending->steps[i]);
        return false;
    }
    for (InsertStep& step : ending->steps)
        Announce(step);
    return true;
}

TwObject* TwStorageContainer::Insert(TwSequence& values) {
    if (InTransaction()) {
        InsertStep& done = batch_->steps.emplace_back();
        TwContainerObject* object = InsertQuietly(values, done);
        if (!object)
            batch_->steps.pop_back();
        return object;
    }
    InsertStep done;
    TwContainerObject* object = InsertQuietly(values, done);
    if (object)
        Announce(done);
    return object;
}

std::vector<TwObject*> TwStorageContainer::InsertAll(std::span<TwSequence> values) {
    std::vector<TwObject*> objects(values.size(), nullptr);
    Batch batch(*this);
    // Stepping SQLite costs about what making an object does: a large batch writes on a thread
    // of its own while the next objects are made. Below this the thread would cost more.
    constexpr size_t kQueuedFrom = 64;
    if (values.size() >= kQueuedFrom && !queued_ && InTransaction()) {
        QueuedWrites queued(*storage_, objects);
        queued.inserts.reserve(values.size());
        queued_ = &queued;
        UidHint uid;  // of values[i], from the step before
        for (size_t i = 0; i < values.size(); ++i) {
            const UidHint after = Warm(values, i);
            queued.next = i;
            queued.uid = uid;
            objects[i] = Insert(values[i]);
            uid = after;
        }
        SettleQueuedWrites();
        queued_ = nullptr;
    } else {
        for (size_t i = 0; i < values.size(); ++i)
            objects[i] = Insert(values[i]);
    }
    if (!batch.Commit())
        std::fill(objects.begin(), objects.end(), nullptr);
    return objects;
}

TwContainerObject* TwStorageContainer::InsertQuietly(TwSequence& values, InsertStep& done) {
    // Only the InsertAll's own insert is queued, not one its writing makes here meanwhile.
    const size_t answer =
        queued_ ? std::exchange(queued_->next, QueuedWrites::kNone) : QueuedWrites::kNone;
    const UidHint hint = queued_ ? std::exchange(queued_->uid, UidHint()) : UidHint();
    ObjectPtr fresh = NewObject();
    if (!fresh)
        return nullptr;
    // A key of its own only where the values give none (an empty one counts as given).
    if (!SetsUid(class_, values))
        fresh->Uid = TwMakeUniqueId();
    // A new object's LastModified is the clock's now, read as it was made: the stamp, so that
    // the clock is read once per insert.
    PrepareUpdate(*fresh, values, nullptr, nullptr, queued_ ? &queued_->stamp : nullptr,
                  &fresh->LastModified);
    // Looked up, and keyed when it is new, by one hash: the one worked out ahead when it is of
    // this very text.
    const std::u16string_view key = fresh->Uid.View();
    const uint64_t hash = !key.empty() && hint.units == key.data() && hint.length == key.size()
                              ? hint.hash
                              : TwUidTable::Hash(key);
    uint32_t found = FindSlot(fresh->Uid.View(), hash);
    if (queued_ && found != kNoSlot) {
        // It may be one whose queued write fails: that is known first.
        SettleQueuedWrites();
        found = FindSlot(fresh->Uid.View(), hash);
    }
    TwContainerObject* object = found == kNoSlot ? nullptr : Use(found);
    if (object && !object->Removed) {
        fresh.reset();
        if (!UpdateQuietly(*object, values, done.Changed(), done.Old()))
            return nullptr;
        done.kind = InsertStep::kChanged;
        done.object = object;
        return object;
    }
    if (object) {
        // A tombstone comes back with its record number; what the values do not name keeps
        // its old value.
        fresh.reset();
        object->Removed = false;
        PrepareUpdate(*object, values, nullptr, &done.Old());
        if (!Store(*object)) {
            object->ApplyValues(done.Old());
            object->Removed = true;
            Refile(*object);
            return nullptr;
        }
        done.kind = InsertStep::kRevived;
    } else {
        if (nextRecordNumber_ > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
            return nullptr;
        fresh->RecordNumber = static_cast<int32_t>(nextRecordNumber_);
        object = fresh.get();
        // At the batch's first new object: a batch that only changes objects leaves the tables
        // as they are.
        if (answer != QueuedWrites::kNone && !std::exchange(queued_->expected, true))
            Expect(queued_->answers->size() - answer);
        const uint32_t slot = NewSlot(nextRecordNumber_++, object->Uid.View(), hash);
        slots_[slot].object = std::move(fresh);
        ++made_;
        index_.File(slot, *object);
        // Writing the object may insert objects here too (the class registry stores the
        // descriptions of its own classes while it writes its first record). Filed just now,
        // so only written.
        if (answer != QueuedWrites::kNone) {
            if (!Queue(*object)) {
                Erase(slot);
                return nullptr;
            }
            done.answer = static_cast<uint32_t>(answer);
            queued_->inserts.push_back(&done);
        } else if (!Write(*object)) {
            Erase(slot);
            return nullptr;
        }
        done.kind = InsertStep::kFresh;
    }
    done.object = object;
    return object;
}

bool TwStorageContainer::Queue(const TwContainerObject& object) {
    const uint32_t tag = static_cast<uint32_t>(queued_->inserts.size());
    // The stream's name without a string of its own: the queue keeps a copy.
    StreamDigits digits;
    const std::string_view name = StreamName(object, digits);
    {
        // Straight into the queue's memory, as good as a new stream.
        StorageWriteQueue::InPlace bytes(queued_->queue);
        if (!Encode(object, bytes))
            return false;
        if (bytes.Hand(name, tag))
            return true;
    }
    // The file was used while the bytes were made (the class's description stored with its
    // first record): made again, and copied.
    MemoryStream& stream = queued_->Stream();
    if (!Encode(object, stream))
        return false;
    queued_->queue.Write(name, stream.Bytes(), tag);
    return true;
}

// Inline: Warm asks it of every entry of a list ahead.
inline const ZepString* TwStorageContainer::TextOf(const TwPropertyValue& entry) const {
    const auto index = static_cast<size_t>(entry.PropertyIndex);
    if (index >= textTypes_.size() || !textTypes_[index] ||
        entry.Value.GetType() != textTypes_[index])
        return nullptr;
    return static_cast<const ZepString*>(entry.Value.GetValue());
}

TwStorageContainer::UidHint TwStorageContainer::Warm(std::span<const TwSequence> values,
                                                     size_t current) const {
    // Making an object from a list that is not in the cache would wait for each level of it in
    // turn: the list, its entries, their boxes, the texts. Each level is asked for an insert or
    // two before the next level reads it, so that an insert waits for nothing, and the loads of
    // one level are under way together.
    constexpr size_t kMost = 32;  // entries looked at per list
    const auto ahead = [&](size_t steps) -> const TwSequence* {
        return current + steps < values.size() ? &values[current + steps] : nullptr;
    };
    // Walked in place: the list's own pointers, without a checked look-up per entry.
    const auto entries = [&](const TwSequence& list, auto&& visit) {
        const void* const* at = list.Elements();
        for (size_t i = 0, n = std::min(list.GetLength(), kMost); i < n; ++i)
            visit(*static_cast<const TwPropertyValue*>(at[i]));
    };
    if (const TwSequence* list = ahead(8)) {
        __builtin_prefetch(list);
        __builtin_prefetch(reinterpret_cast<const char*>(list + 1) - 1);
    }
    if (const TwSequence* list = ahead(6))
        list->PrefetchList();
    if (const TwSequence* list = ahead(5)) {
        entries(*list, [](const TwPropertyValue& entry) {
            __builtin_prefetch(&entry);
            __builtin_prefetch(&entry.Value);
        });
    }
    if (const TwSequence* list = ahead(4))
        entries(*list, [](const TwPropertyValue& entry) { entry.Value.Prefetch(); });
    if (const TwSequence* list = ahead(3)) {
        entries(*list, [this](const TwPropertyValue& entry) {
            if (const ZepString* text = TextOf(entry)) {
                // Its units and, before them, its length.
                __builtin_prefetch(text->View().data());
                __builtin_prefetch(text->View().data() - 1);
            }
        });
    }
    // The next insert looks its Uid up: its place in the table is asked for now.
    UidHint hint;
    if (const TwSequence* list = ahead(1)) {
        const void* const* at = list->Elements();
        for (size_t i = 0, n = std::min(list->GetLength(), kMost); i < n; ++i) {
            const auto* entry = static_cast<const TwPropertyValue*>(at[i]);
            if (entry->PropertyIndex != UidIndex())
                continue;
            if (const ZepString* uid = TextOf(*entry)) {
                const std::u16string_view text = uid->View();
                hint = {text.data(), text.size(), TwUidTable::Hash(text)};
                uids_.Prefetch(hint.hash);
            }
            break;
        }
    }
    return hint;
}

void TwStorageContainer::Expect(size_t inserts) {
    // Free slots are taken first; a list that changes an object takes none, so this may be
    // more than is used: room bounded by the batch (the Uid table is rebuilt at that size once).
    const size_t slots =
        slots_.size() + (inserts > freeSlots_.size() ? inserts - freeSlots_.size() : 0);
    if (slots > slots_.capacity())
        slots_.reserve(std::max(slots, slots_.capacity() * 2));
    uids_.Expect(slots, inserts);
    index_.Expect(slots);
}

void TwStorageContainer::SettleQueuedWrites() {
    // Undone as a failed Insert undoes itself; the step stays, telling nothing.
    for (const uint32_t failed : queued_->queue.Wait()) {
        InsertStep& step = *queued_->inserts[failed];
        (*queued_->answers)[step.answer] = nullptr;
        Undo(step);
    }
}

void TwStorageContainer::Announce(InsertStep& done) {
    switch (done.kind) {
        case InsertStep::kFresh:
        case InsertStep::kRevived:
            NotifyInserted(*done.object);
            break;
        case InsertStep::kChanged:
            if (done.Changes())
                NotifyChanged(*done.object, done.Old(), done.Changed());
            break;
        case InsertStep::kNothing:
            break;
    }
}

void TwStorageContainer::Undo(InsertStep& done) {
    TwContainerObject* object = done.object;
    switch (done.kind) {
        case InsertStep::kFresh:
            if (const uint32_t slot = FindSlot(object->Uid.View());
                slot != kNoSlot && slots_[slot].object.get() == object) {
                Erase(slot);
            }
            break;
        case InsertStep::kRevived:
            object->ApplyValues(done.Old());
            object->Removed = true;
            Refile(*object);
            break;
        case InsertStep::kChanged:
            object->ApplyValues(done.Old());
            Refile(*object);
            break;
        case InsertStep::kNothing:
            break;
    }
    done.kind = InsertStep::kNothing;
}

bool TwStorageContainer::Remove(const ZepString&, TwObject* object) {
    TwContainerObject* own = Own(object);
    return own && Remove(*own, true);
}

bool TwStorageContainer::Remove(TwContainerObject& object, bool keep) {
    if (loadError_ != kStorageOk)
        return false;
    // What an open batch holds is kept and told first: an object removed meanwhile could
    // not be told of or undone after. When it is lost the object may be gone with it.
    if (!CommitTransaction())
        return false;
    // The stream goes first: listeners are told only of a removal that is kept.
    const int removed = storage_->RemoveStream(StreamName(object));
    if (removed != kStorageOk && removed != kStorageNotFound)
        return false;
    listeners_.ForEach([&](TwLayerListener* l) { l->Removed(&object); });
    if (keep) {
        object.Removed = true;
        return true;
    }
    if (object.Locked) {
        object.Locked = false;
        --lockedObjects_;
    }
    if (const uint32_t slot = FindSlot(object.Uid.View());
        slot != kNoSlot && slots_[slot].object.get() == &object) {
        Erase(slot);
    }
    return true;
}

void TwStorageContainer::GetValues(const TwObject* object, const TwSequence* names,
                                   TwSequence& out) {
    if (object)
        object->GetValues(out, names);
}

uint64_t TwStorageContainer::GetShown(const TwObject* object, const TwSequence& names) {
    if (!object)
        return 0;
    // As TwObject::GetValues: each name found by its index, a value of the property's type.
    const TwObjectClass* c = object->GetClass();
    uint64_t shown = 0;
    for (size_t i = 0; i < names.GetLength() && i < 64; ++i) {
        const TwProperty* p = c->FindPropertyAt(names.At<TwPropertyName>(i).PropertyIndex);
        if (p && p->type)
            shown |= uint64_t{1} << i;
    }
    return shown;
}

std::unique_ptr<TwContainerCursor> TwStorageContainer::OpenCursor(const TwPropertySetQuery*) {
    std::vector<uint32_t> slots;
    slots.reserve(live_);
    // The newest first, the order callers have always seen a walk in.
    for (uint32_t slot = static_cast<uint32_t>(slots_.size()); slot-- > 0;) {
        if (slots_[slot].record != 0)
            slots.push_back(slot);
    }
    UseMany(slots);
    return std::make_unique<Cursor>(*this, std::move(slots));
}

std::unique_ptr<TwContainerCursor> TwStorageContainer::OpenPeriodCursor(const DateTime& from,
                                                                        const DateTime& to) {
    if (!index_.Active())
        return OpenCursor(nullptr);
    std::vector<uint32_t> found;
    index_.Collect(from, to, found);
    UseMany(found);
    return std::make_unique<Cursor>(*this, std::move(found));
}

void TwStorageContainer::Refile(const TwContainerObject& object) {
    if (const uint32_t slot = SlotOf(object); slot != kNoSlot && index_.IsFiled(slot))
        index_.File(slot, object);
}

void TwStorageContainer::NotifyChanged(TwContainerObject& object, const TwSequence& old,
                                       const TwSequence& changed) {
    listeners_.ForEach([&](TwLayerListener* l) { l->Changed(&object, old, changed); });
}

void TwStorageContainer::NotifyInserted(TwContainerObject& object) {
    listeners_.ForEach([&](TwLayerListener* l) { l->Inserted(&object); });
}

bool TwStorageContainer::LockContainer() {
    if (lockedObjects_ != 0 || containerLocked_)
        return false;
    containerLocked_ = true;
    return true;
}

bool TwStorageContainer::LockObject(TwContainerObject& object) {
    if (containerLocked_ || object.Locked)
        return false;
    object.Locked = true;
    ++lockedObjects_;
    return true;
}

void TwStorageContainer::UnlockObject(TwContainerObject& object) {
    if (!object.Locked)
        return;
    object.Locked = false;
    --lockedObjects_;
}
