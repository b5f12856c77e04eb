// TwStorageContainer: every object of one record class kept in one storage (a StorageFile or a
// sub-storage of one). It reads them all when it is built, finds them by Uid, writes each
// object to a stream of its own whenever it changes and tells its listeners about every
// insert, change and removal. The class must derive TwContainerObject.
//
// Storage layout: one stream per object, named by its record number in decimal ("5", "6",
// ...), holding the object in the changes form of the object stream against a freshly
// constructed object of the class. Record numbers 1 to 4 are never given out, and a stream
// "1" is never read as an object.
//
// A date index (dateindex.h) over the objects' StartDate, EndDate and rules, kept in memory
// and built when the container loads, lets period queries visit only what can meet them.
//
// Loading reads every stream once but keeps of each record only its number, its Uid and its
// place in the date index; an object is read from its stream again and made when it is first
// used (found by Uid, visited by a cursor), and kept from then on. A record that cannot be
// read whole is left out, whether that shows when the container loads or at that first use.
//
// Each store replaces the object's stream in one transaction of the storage file, so a process
// killed at any moment leaves every object as it was last stored. A change that cannot be
// stored is undone in memory and reported (false or null) instead of being kept half.
//
// Threads and lifetime as for every container (twcontainer.h): one thread at a time, and no
// listener may still be registered when it is destroyed. (A large storage is loaded with
// helper threads that have ended before the constructor returns, and a large InsertAll writes
// its streams on a thread that has ended before it returns.)
//
//   auto events = storage->OpenStorage("Events", kStorageReadWrite, error);
//   TwStorageContainer container(events, TwEvent::StaticClass());
//   TwObject* item = container.Insert(values);      // stream "5"
//   container.FindByUid(uid);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "objectmodel/containerobject.h"
#include "objectmodel/dateindex.h"
#include "objectmodel/twany.h"
#include "objectmodel/twcontainer.h"
#include "objectmodel/uidtable.h"
#include "platform/base/caldate.h"
#include "platform/base/clocktime.h"
#include "platform/base/datetime.h"

class DataStream;
class StorageFile;
class StorageWriteQueue;
class TwObjectClass;
class TwPropertyValue;

class TwStorageContainer : public TwContainer {
  public:
    // First record number given to a new object.
    static constexpr int32_t kFirstRecordNumber = 5;

    // Builds the container and loads every object of `storage`. When the storage cannot be
    // read whole (or is null) the container holds what could be read and refuses every change
    // (LoadError tells why).
    TwStorageContainer(std::shared_ptr<StorageFile> storage, const TwObjectClass* objectClass);
    ~TwStorageContainer() override;
    TwStorageContainer(const TwStorageContainer&) = delete;
    TwStorageContainer& operator=(const TwStorageContainer&) = delete;

    void PrepareValues(TwSequence& values) override;
    void Prepare(TwSequence& names) override;
    void AddListener(TwLayerListener* listener) override;
    void RemoveListener(TwLayerListener* listener) override;
    // `id` is not used: the object is its own key. A change that would give the object the Uid
    // of another object of the container is refused.
    bool Update(const ZepString& id, TwObject* object, TwSequence& values) override;
    TwObject* Insert(TwSequence& values) override;
    // Many inserts from one caller (an import): each list of values as by Insert, all in one
    // transaction of the storage file. Each object is kept whole or not at all, as by Insert
    // (null where it was not); the listeners hear of the kept ones once the transaction is
    // committed. When the commit fails nothing of the batch is kept: every object is as it
    // was, and every answer is null. Inside an open Batch the answers hold until its end.
    // The LastModified values added to lists of one call in the same hundredth of a second
    // may share their value as copies of one value do: the lists are used on one thread at a
    // time, as ever.
    std::vector<TwObject*> InsertAll(std::span<TwSequence> values);

    // Many changes from one caller (an import through the layers above) in one transaction
    // of the storage file. While a batch is open, Insert and Update keep each object whole or
    // not at all and answer as ever, but the listeners hear of them only once the transaction
    // is committed, in the order they were made. A Remove, and an Update that gives an object
    // another Uid, first commit what the batch holds (and fail when that is lost).
    // When the commit fails nothing of the batch is kept: every object is as it was and
    // nothing is told. Batches of one container nest and join the outermost; the container
    // must outlive them.
    //
    //   TwStorageContainer::Batch batch(container);
    //   layer.Insert(a); layer.Insert(b);     // rights and rules as ever
    //   bool kept = batch.Commit();           // listeners told of a and b now
    class Batch {
      public:
        explicit Batch(TwStorageContainer& container);
        ~Batch();  // commits
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        // Ends the batch: false when its transaction could not be kept. An inner batch answers
        // true; the outermost answers for all.
        bool Commit();

      private:
        TwStorageContainer* container_;
    };
    // Keeps the object as a tombstone (Remove (object, true)).
    bool Remove(const ZepString& id, TwObject* object) override;
    void GetValues(const TwObject* object, const TwSequence* names, TwSequence& out) override;
    // Without making the values: every property of the object's class reads as one.
    uint64_t GetShown(const TwObject* object, const TwSequence& names) override;
    // Every object, removed ones included, in no particular order; the query is not used. The
    // cursor visits the objects held when it was opened and stays valid while the container
    // changes: objects removed for good before their turn are left out. A cursor that
    // outlives its container visits nothing more.
    std::unique_ptr<TwContainerCursor> OpenCursor(const TwPropertySetQuery* query) override;
    // As OpenCursor, over the objects the date index finds for the period (every object when
    // the class has no dates to index).
    std::unique_ptr<TwContainerCursor> OpenPeriodCursor(const DateTime& from,
                                                        const DateTime& to) override;

    // The object with this Uid (a tombstone included), or null.
    TwContainerObject* FindByUid(const ZepString& uid) const;
    // Number of objects, removed ones included (less one found unreadable at its first use).
    size_t GetCount() const { return live_; }
    const TwObjectClass* GetObjectClass() const { return class_; }
    const std::shared_ptr<StorageFile>& GetStorage() const { return storage_; }
    int LoadError() const { return loadError_; }

    // Writes the object to its stream. False, and the stream left as it was, when the object
    // has no record number yet or cannot be written.
    bool Store(const TwContainerObject& object);

    // Adds `LastModified` = now to `values` unless they carry it, then applies them to the
    // object; `changed` and `old` (when given) receive the new and the previous value of every
    // property that really changed.
    void PrepareUpdate(TwContainerObject& object, TwSequence& values, TwSequence* changed,
                       TwSequence* old);
    // The body of Update: apply, then store and tell the listeners when something changed.
    bool UpdateAndNotify(TwContainerObject& object, TwSequence& values);
    // Tells the listeners, removes the object's stream, then keeps the object as a tombstone
    // (`keep`) or deletes it. False, with nothing told or changed, when the stream could not
    // be removed.
    bool Remove(TwContainerObject& object, bool keep);

    // Advisory edit locks: one on the whole container, or one per object; they exclude each
    // other. Update, Insert and Remove do not test them.
    bool LockContainer();
    void UnlockContainer() { containerLocked_ = false; }
    bool LockObject(TwContainerObject& object);
    void UnlockObject(TwContainerObject& object);
    uint32_t GetLockedObjectCount() const { return lockedObjects_; }

    // The number the next new object's stream will get.
    uint32_t GetNextRecordNumber() const { return nextRecordNumber_; }
    CalDate GetCreatedDate() const { return createdDate_; }
    ClockTime GetCreatedTime() const { return createdTime_; }

  private:
    struct ObjectDeleter {
        void operator()(TwContainerObject* object) const;
    };
    using ObjectPtr = std::unique_ptr<TwContainerObject, ObjectDeleter>;
    class Cursor;
    static constexpr uint32_t kNoSlot = 0xFFFFFFFF;

    // One object of the container, made or not yet.
    struct Slot {
        ObjectPtr object;     // null until the object is first used
        uint32_t record = 0;  // its stream's number; 0 while the slot is free
    };

    struct InsertStep;
    struct OpenBatch;
    // The LastModified an insert gave, for the next one of the same caller.
    struct Stamp {
        DateTime now;
        TwAny value;
    };
    // PrepareUpdate; a LastModified added is a copy of `last` when that is of the same time,
    // and of the time `now` when it is given instead of the clock's now.
    void PrepareUpdate(TwContainerObject& object, TwSequence& values, TwSequence* changed,
                       TwSequence* old, Stamp* last, const DateTime* now = nullptr);
    // Whether changes go into the open batch's transaction (begun here on the first change).
    bool InTransaction();
    // Commits the open batch's transaction and tells what it held, the batch staying open;
    // false when it failed and everything it held was undone.
    bool CommitTransaction();
    // The same for a batch that ends.
    bool EndTransaction(std::unique_ptr<OpenBatch> ending);
    // Insert without telling the listeners; `done` says what to tell or undo.
    TwContainerObject* InsertQuietly(TwSequence& values, InsertStep& done);
    // An InsertAll's new objects are written on a thread of the storage while the next ones
    // are made (StorageWriteQueue).
    struct QueuedWrites;
    // Waits for the queued writes and undoes the inserts whose writes failed.
    void SettleQueuedWrites();
    // Room in the slots, their keys and dates for `inserts` new objects at once (the rest of an
    // InsertAll), so that each table grows once for them rather than doubling step by step.
    void Expect(size_t inserts);
    // A Uid text, where its units lie, and its hash.
    struct UidHint {
        const char16_t* units = nullptr;
        size_t length = 0;
        uint64_t hash = 0;
    };
    // Brings what the inserts of the lists after `current` will read into the cache ahead; the
    // Uid of the next list as its insert will find it, when it is a text.
    UidHint Warm(std::span<const TwSequence> values, size_t current) const;
    // The entry's value when it is a text of the property's own text type; null otherwise.
    const ZepString* TextOf(const TwPropertyValue& entry) const;
    void Announce(InsertStep& done);
    void Undo(InsertStep& done);
    // The body of UpdateAndNotify without telling the listeners.
    bool UpdateQuietly(TwContainerObject& object, TwSequence& values, TwSequence& changed,
                       TwSequence& old);
    void Load();
    ObjectPtr NewObject() const;
    // Store without filing the object again.
    bool Write(const TwContainerObject& object);
    // The object's stream bytes; false when it cannot be written whole, or not here.
    bool Encode(const TwContainerObject& object, DataStream& stream) const;
    // Encode into an InsertAll's queue, and the write handed over; false when the object
    // cannot be written whole, or not here.
    bool Queue(const TwContainerObject& object);
    // The container's own object behind `object`, or null when it is not one of them.
    TwContainerObject* Own(TwObject* object) const;
    void NotifyChanged(TwContainerObject& object, const TwSequence& old, const TwSequence& changed);
    void NotifyInserted(TwContainerObject& object);

    // Slots and their keys.
    uint32_t NewSlot(uint32_t record, std::u16string_view uid, uint64_t hash);
    // A slot without a key yet (a load, until it ends).
    uint32_t AppendSlot(uint32_t record);
    uint32_t FindSlot(std::u16string_view uid) const;
    uint32_t FindSlot(std::u16string_view uid, uint64_t hash) const;
    uint32_t SlotOf(const TwContainerObject& object) const;
    // Files the object again by its dates, when it is one of ours and filed.
    void Refile(const TwContainerObject& object);
    // Deletes the slot and its object, telling the live cursors.
    void Erase(uint32_t slot);
    // The slot's object, made from its stream when it was not yet; null (and the slot erased)
    // when the stream no longer holds a whole record of its key.
    TwContainerObject* Use(uint32_t slot);
    bool Make(uint32_t slot, std::span<const uint8_t> bytes);
    // Makes the objects not yet made among `slots` in one pass over the storage when they are
    // so many that reading their streams one by one would cost more.
    void UseMany(const std::vector<uint32_t>& slots);
    void ShareTexts(TwContainerObject& object);

    std::vector<Slot> slots_;
    std::vector<uint32_t> freeSlots_;
    size_t live_ = 0;  // slots in use
    size_t made_ = 0;  // of them, with their object made
    TwUidTable uids_;  // by slot
    // Short texts shared between the objects made (an owner, a zone, a category).
    struct SharedText {
        const TwProperty* property;
        ZepString last;  // the previous object's, most often the same again
    };
    std::vector<SharedText> sharedTexts_;
    std::unordered_set<ZepString> seenTexts_;
    std::vector<const TwType*> textTypes_;  // by property index; null where not a text
    TwListenerList listeners_;
    std::shared_ptr<StorageFile> storage_;
    const TwObjectClass* class_;
    // By slot; refreshed at every store and undo, dropped at every erase.
    TwDateSpans index_;
    const TwObject* batchReference_ = nullptr;  // what Store compares against in a batch
    std::unique_ptr<OpenBatch> batch_;          // while a Batch is open
    QueuedWrites* queued_ = nullptr;            // while an InsertAll queues its writes
    int batchDepth_ = 0;
    std::vector<Cursor*> cursors_;  // live cursors
    int loadError_ = 0;
    uint32_t lockedObjects_ = 0;
    uint32_t nextRecordNumber_ = kFirstRecordNumber;
    bool containerLocked_ = false;
    bool holdsObjects_ = false;  // the class derives TwContainerObject
    CalDate createdDate_;
    ClockTime createdTime_;
};
