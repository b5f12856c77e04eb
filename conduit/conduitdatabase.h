// ConduitDatabase: the record synchronisation engine. One object synchronises one handheld
// database with its PC side: it opens (or creates) the handheld database, loads the images of
// the last run from the backup file and the current PC items (on a worker thread, while the
// sync manager keeps running), classifies every PC item as unchanged (0), deleted (1), new (2)
// or changed (3) on the PC side, runs the record pass of the sync type, resolves conflicts
// with a log line, writes both sides, and saves the new images and categories for next time.
//
// A database is a subclass: it names the handheld database and its image class and supplies
// the record packer and unpacker and the way PC items are loaded and stored.
//
//   class ToDoDatabase : public ConduitDatabase { ... };
//   ToDoDatabase todo(0);
//   todo.Synchronise(session);   // TwSyncErrorException on a sync-manager failure
//
// Images are records derived from TwSyncMetaInfo; the engine keeps its state in their
// RecState and matches them by Uid (PC side) and RecId (handheld side).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "conduit/imageptr.h"
#include "conduit/recordbuffer.h"
#include "conduit/syncsession.h"
#include "objectmodel/items/syncrecords.h"
#include "objectmodel/twsequence.h"

// Flag bits of a database object.
inline constexpr uint16_t kDbAlwaysSlow = 1;       // slow pass always; a deleted record beats 3
inline constexpr uint16_t kDbNoConflictLog = 2;    // no conflict lines in the log
inline constexpr uint16_t kDbSingleRecord = 4;     // the database holds one record
inline constexpr uint16_t kDbRewriteHandheld = 8;  // rewrite the handheld after the pass

// Engine states (TwSyncMetaInfo::RecState).
inline constexpr uint16_t kRecUnchanged = 0;
inline constexpr uint16_t kRecDeletedOnPc = 1;
inline constexpr uint16_t kRecNewOnPc = 2;
inline constexpr uint16_t kRecChangedOnPc = 3;
inline constexpr uint16_t kRecNotSeen = 5;

// StoreItem change types.
inline constexpr uint16_t kChangeRemove = 1;
inline constexpr uint16_t kChangeInsert = 2;
inline constexpr uint16_t kChangeModify = 3;

// Handheld record attributes (RecordBuffer).
inline constexpr uint8_t kRecordDeleted = 0x80;
inline constexpr uint8_t kRecordDirty = 0x40;
inline constexpr uint8_t kRecordPrivate = 0x10;
inline constexpr uint8_t kRecordArchived = 0x08;

using Records = std::vector<std::unique_ptr<RecordBuffer>>;

inline TwSyncMetaInfo& Meta(TwObject& image) {
    return static_cast<TwSyncMetaInfo&>(image);
}
inline const TwSyncMetaInfo& Meta(const TwObject& image) {
    return static_cast<const TwSyncMetaInfo&>(image);
}

class ConduitDatabase {
  public:
    explicit ConduitDatabase(uint16_t flags);
    virtual ~ConduitDatabase();
    ConduitDatabase(const ConduitDatabase&) = delete;
    ConduitDatabase& operator=(const ConduitDatabase&) = delete;

    virtual void Synchronise(SyncSession& session) { SyncDatabase(session); }
    // Synchronises the handheld database end to end; TwSyncErrorException with the sync
    // manager's code on every failure it examines (then no file is written and the handheld
    // database is left open).
    void SyncDatabase(SyncSession& session);

    uint16_t Flags() const { return flags_; }
    std::vector<ImagePtr>& PcItems() { return pcItems_; }
    std::vector<ImagePtr>& BackupImages() { return backupImages_; }
    TwSequence& LastSyncedCategories() { return lastSyncedCategories_; }
    TwSequence& HandheldCategories() { return handheldCategories_; }

    // The PC item, from the last, with that Uid / RecId; null when none.
    TwObject* FindPcItemByUid(const ZepString& uid) const;
    TwObject* FindPcItemByRecId(uint32_t recId) const;
    // Position of `item` among the PC items, or -1.
    int IndexOfPcItem(const TwObject* item) const;
    // Removes `item` from the PC items and destroys it; nothing when it is not one.
    void RemovePcItem(const TwObject* item);
    // The run's StoreItem appends what it stored for a handheld record; it is journaled.
    void AppendPcItem(ImagePtr item);
    // Notes in the journal an image both sides now hold, until the backup file takes it.
    void Journal(const TwObject& image);
    void InsertPcItemFirst(ImagePtr item) { pcItems_.insert(pcItems_.begin(), std::move(item)); }

  protected:
    virtual void PrepareRecords() {}
    virtual bool AcceptItem(const TwObject&) { return true; }
    // May append to the PC items and remove from them (`image` among them included).
    virtual void StoreItem(TwObject& image, uint16_t changeType, bool echo) = 0;
    virtual const TwObjectClass* ItemClass() const = 0;
    // Fills the buffer's data and size (and, per database, id, attributes, category). False
    // when the image does not fit a record.
    virtual bool PackRecord(TwObject& image, RecordBuffer& record) = 0;
    // False when the record's bytes do not form a record of the database: the image may then
    // hold part of it and is dropped.
    virtual bool UnpackRecord(const RecordBuffer& record, TwObject& image, bool isNew) = 0;
    virtual std::string DatabaseName() const = 0;
    virtual uint32_t CreatorId() const = 0;
    virtual std::string ItemTitle(const TwObject& image) const = 0;
    // One TwPropertySetUpdate per PC item with its Uid and values; runs on a worker thread.
    virtual void LoadItems(TwSequence& out) = 0;
    // Brings the handheld-only values of the backup image into the fresh one.
    virtual void CarryOver(TwObject& backup, TwObject& fresh);

    SyncSession& Session() const { return *session_; }
    uint8_t Handle() const { return handle_; }
    std::filesystem::path FilePath(const char* extension) const;

  private:
    void OpenOrCreate();
    void ReadFiles();
    void ClassifyPcItems(TwSequence& loaded);
    void RunPass(int32_t syncType);
    void CheckRecordCounts();
    void SettleStates();
    void ReadCategories();
    void WriteCategories();
    void WriteFiles();
    void WaitForServerQuery(TwSequence& out);

    void ReadModifiedRecords();
    void ReadAllRecords();
    void ProcessRecords(Records& records);
    void ResolveConflict(RecordBuffer& record, TwObject& item, TwObject& unpacked);
    void WriteBackEntries();
    void OverwriteHandheld();
    void ImportFromHandheld();

    // Unpacks, logging a damaged record; false for one.
    bool Unpack(const RecordBuffer& record, TwObject& image, bool isNew);
    // Packs, logging an image that does not fit; false for one.
    bool Pack(TwObject& image, RecordBuffer& record);
    void LogConflict(uint16_t message, const std::string& title);

    // For the length of one pass over the handheld's records, FindPcItemByRecId answers from
    // an index of the PC items by RecId. Within a pass the records looked up are the ones
    // read before it, whose ids the pass never hands to another item; an entry is checked
    // against the item's RecId and against the items removed since.
    struct RecIdIndexScope {
        explicit RecIdIndexScope(ConduitDatabase& db);
        ~RecIdIndexScope();
        ConduitDatabase& db;
    };
    std::ofstream journal_;  // opened by the first entry of a run
    bool indexed_ = false;
    std::unordered_map<uint32_t, TwObject*> byRecId_;
    std::unordered_set<const TwObject*> removedSinceIndex_;

    uint16_t flags_;
    uint8_t handle_ = 0;
    SyncSession* session_ = nullptr;
    std::vector<ImagePtr> backupImages_;
    std::vector<ImagePtr> pcItems_;
    TwSequence lastSyncedCategories_;
    TwSequence handheldCategories_;
};
