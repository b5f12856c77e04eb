// The record passes of the engine: fast (modified records), slow (all records against the
// backup), handheld to PC, PC to handheld, and the conflict resolution between both sides.
#include <algorithm>
#include <unordered_map>

#include "conduit/conduitdatabase.h"
#include "conduit/conduitexceptions.h"
#include "conduit/conduitlog.h"

namespace {

void Check(int32_t result) {
    if (result != kSyncErrNone)
        throw TwSyncErrorException{result};
}

bool IsDeleted(const RecordBuffer& r) {
    return r.Has(kRecordDeleted);
}
bool IsArchived(const RecordBuffer& r) {
    return r.Has(kRecordArchived);
}

}  // namespace

bool ConduitDatabase::Unpack(const RecordBuffer& record, TwObject& image, bool isNew) {
    if (UnpackRecord(record, image, isNew))
        return true;
    LogEntry("A damaged handheld record (" + std::to_string(record.RecordId()) + ") of " +
                 DatabaseName() + " was left as it is.",
             kLogPlainText);
    return false;
}

// A false result has already been logged here; the passes skip that write and go on, so one item
// that does not fit does not end the sync.
bool ConduitDatabase::Pack(TwObject& image, RecordBuffer& record) {
    if (PackRecord(image, record))
        return true;
    LogEntry("\"" + ItemTitle(image) + "\" does not fit a handheld record of " + DatabaseName() +
                 " and was not written.",
             kLogPlainText);
    return false;
}

void ConduitDatabase::LogConflict(uint16_t message, const std::string& title) {
    if (!(flags_ & kDbNoConflictLog))
        LogEntry(ConduitMessage(message, "$(TITLE)", title), kLogPlainText);
}

// Each record keeps its own buffer because the list is processed after the loop; shrinking it
// before the next read means only one full block exists at a time. The first result other than
// kSyncErrNone ends the list.
void ConduitDatabase::ReadModifiedRecords() {
    Records records;
    while (true) {
        auto record = std::make_unique<RecordBuffer>(handle_);
        if (SYNC20::ReadNextModifiedRecord(record->Raw()) != kSyncErrNone)
            break;
        record->Shrink();
        records.push_back(std::move(record));
    }
    ProcessRecords(records);
}

void ConduitDatabase::ReadAllRecords() {
    Records records;
    for (uint32_t index = 0; index <= 0xFFFF; ++index) {
        auto record = std::make_unique<RecordBuffer>(handle_);
        record->Raw().index = static_cast<uint16_t>(index);
        if (SYNC20::ReadRecordByIndex(record->Raw()) != kSyncErrNone)
            break;
        record->Shrink();
        // The handheld's own dirty mark is dropped; it is set again below from the comparison with
        // the backup, and from here on means a difference from the last sync.
        record->SetAttributes(record->Attributes() & ~kRecordDirty);
        records.push_back(std::move(record));
    }
    std::unordered_map<uint32_t, const TwObject*> backupByRecId;
    for (const ImagePtr& b : backupImages_)
        backupByRecId[Meta(*b).RecId] = b.get();  // the last wins, as in a search from the last
    for (size_t i = records.size(); i-- > 0;) {
        RecordBuffer& record = *records[i];
        const auto found = backupByRecId.find(record.RecordId());
        const TwObject* backup = found == backupByRecId.end() ? nullptr : found->second;
        bool dirty;
        if (backup) {
            // Unpacked over a clone of the backup, not a blank image, so that whatever unpacking
            // leaves alone compares as equal.
            ImagePtr copy = CloneImage(*backup);
            // A damaged record goes on, so that processing reports it once.
            dirty = !UnpackRecord(record, *copy, false) || !copy->Equals(*backup);
        } else {
            dirty = !(IsDeleted(record) && IsArchived(record));
        }
        if (dirty)
            record.SetAttributes(record.Attributes() | kRecordDirty);
    }
    std::erase_if(records, [](const auto& r) { return !r->Has(kRecordDirty); });
    ProcessRecords(records);
}

// Matches each record to a PC item, settles the pairs that differ, then sends the PC's remaining
// changes. PrepareRecords has to run before the unpacking, and WriteBackEntries relies on the
// states the loop leaves. If the write-back throws, the purge is not reached.
void ConduitDatabase::ProcessRecords(Records& records) {
    PrepareRecords();
    RecIdIndexScope index(*this);
    for (size_t i = records.size(); i-- > 0;) {
        RecordBuffer& record = *records[i];
        TwObject* item = nullptr;
        if (flags_ & kDbSingleRecord) {
            if (!pcItems_.empty()) {
                // The first PC item is the partner whatever id it had, and it takes over the
                // record's id.
                item = pcItems_.front().get();
                Meta(*item).RecId = record.RecordId();
            }
        } else {
            item = FindPcItemByRecId(record.RecordId());
        }
        if (!item) {
            if (IsDeleted(record) && !IsArchived(record))
                continue;
            ImagePtr image = NewImage(ItemClass());
            if (Unpack(record, *image, true) && AcceptItem(*image))
                StoreItem(*image, kChangeInsert, true);
            continue;
        }
        // A record deleted without archiving keeps no data on the handheld; its deletion is
        // the change.
        const bool gone = IsDeleted(record) && !IsArchived(record);
        ImagePtr copy = CloneImage(*item);
        if (!gone && !Unpack(record, *copy, false))
            continue;  // the PC item stays as it is
        Meta(*copy).RecState = Meta(*item).RecState;
        if (gone || (AcceptItem(*copy) && !copy->Equals(*item)))
            ResolveConflict(record, *item, *copy);
        else
            Meta(*item).RecState = kRecUnchanged;
    }
    WriteBackEntries();
    Check(SYNC20::PurgeDeletedRecords(handle_));
}

// Decides by what the record says (changed, deleted, or deleted and archived) and by the item's
// RecState. The unpacked image is a clone of the item, with the handheld's data unless the record
// is gone. Title and state are taken first because storing or removing may destroy the item. Write
// failures are checked at the end, so the other side is stored and logged before the exception.
void ConduitDatabase::ResolveConflict(RecordBuffer& record, TwObject& item, TwObject& unpacked) {
    const std::string title = ItemTitle(item);
    uint16_t state = Meta(item).RecState;
    int32_t written = kSyncErrNone;
    if (!IsDeleted(record)) {
        switch (state) {
            case kRecUnchanged:
                item.AssignProperties(unpacked);
                StoreItem(item, kChangeModify, true);
                break;
            case kRecDeletedOnPc:
                // The handheld's change wins over the PC's deletion. It is stored as a new item,
                // and the old entry goes only afterwards, as StoreItem still reads it.
                item.AssignProperties(unpacked);
                StoreItem(item, kChangeInsert, true);
                RemovePcItem(&item);
                LogConflict(kMsgDeletedOnPc, title);
                break;
            case kRecChangedOnPc: {
                // Both versions are kept: the PC item goes to the handheld as a new record,
                // the handheld's version to the PC side as a new item.
                RecordBuffer fresh(handle_);
                if (Pack(item, fresh)) {
                    // Zeroed after packing, so that no id set by the packer makes this write hit
                    // the existing record.
                    fresh.SetRecordId(0);
                    written = SYNC20::WriteRecord(fresh.Raw());
                    if (written == kSyncErrNone) {
                        Meta(item).RecId = fresh.RecordId();
                        Meta(item).RecState = kRecUnchanged;
                    }
                }
                StoreItem(unpacked, kChangeInsert, true);
                LogConflict(kMsgChangedOnBoth, title);
                break;
            }
            default:
                break;
        }
        Check(written);
        return;
    }
    // Only the local state is changed. A PC-changed item whose record was archived is then
    // overwritten by the handheld; one whose record was merely deleted still shows kRecChangedOnPc
    // in the last test below, is not removed, and is left to WriteBackEntries.
    if ((flags_ & kDbAlwaysSlow) && state == kRecChangedOnPc)
        state = kRecUnchanged;
    const bool archived = IsArchived(record);
    if (state == kRecChangedOnPc) {
        // Deleted on the handheld, changed on the PC: the record comes back.
        record.Grow();
        // The read passes shrank this record, so packing needs the full block again.
        if (Pack(item, record)) {
            record.SetAttributes(record.Attributes() &
                                 static_cast<uint8_t>(~(kRecordDeleted | kRecordArchived)));
            written = SYNC20::WriteRecord(record.Raw());
            if (written == kSyncErrNone)
                Meta(item).RecState = kRecUnchanged;
        }
        LogConflict(kMsgDeletedOnHandheld, title);
    } else if (state == kRecUnchanged && archived) {
        item.AssignProperties(unpacked);
        StoreItem(item, kChangeModify, true);
    } else if (state == kRecDeletedOnPc && archived) {
        // No echo, since the record is deleted on the handheld and must not be written there
        // again.
        StoreItem(unpacked, kChangeInsert, false);
    } else if (Meta(item).RecState == kRecUnchanged && !archived) {
        StoreItem(item, kChangeRemove, true);
    }
    Check(written);
}

// Sends the items still marked deleted, new or changed on the PC. An item that does not fit is
// skipped without counting as a failure; a failed call does not stop the loop, and the first
// failure is thrown after the last item.
void ConduitDatabase::WriteBackEntries() {
    int32_t failure = kSyncErrNone;
    for (size_t i = pcItems_.size(); i-- > 0;) {
        TwObject& item = *pcItems_[i];
        TwSyncMetaInfo& meta = Meta(item);
        int32_t result = kSyncErrNone;
        if (meta.RecState == kRecDeletedOnPc) {
            RecordBuffer record(handle_);
            record.SetRecordId(meta.RecId);
            result = SYNC20::DeleteRecord(record.Raw());
            if (result == kSyncErrRecordNotFound)
                result = kSyncErrNone;  // gone on the handheld as well
        } else if (meta.RecState == kRecNewOnPc || meta.RecState == kRecChangedOnPc) {
            RecordBuffer record(handle_);
            // A changed item overwrites its own record; a new one goes out with id 0 and learns
            // its id from the write. In a single-record database even a new item keeps its id,
            // which ProcessRecords may have taken from the handheld.
            const bool keepId = meta.RecState == kRecChangedOnPc || (flags_ & kDbSingleRecord);
            record.SetRecordId(keepId ? meta.RecId : 0);
            if (!Pack(item, record))
                continue;
            if (meta.RecState == kRecNewOnPc && !(flags_ & kDbSingleRecord))
                record.SetRecordId(0);
            result = SYNC20::WriteRecord(record.Raw());
            if (result == kSyncErrNone) {
                meta.RecId = record.RecordId();
                if (meta.RecState == kRecNewOnPc)
                    Journal(item);
            }
        }
        // Every failure counts, not only the last one: an item whose write failed would
        // otherwise be saved as in step with the handheld.
        if (failure == kSyncErrNone)
            failure = result;
    }
    Check(failure);
}

// Wipes the handheld, then writes the items that are neither archived nor deleted on the PC.
// Unlike WriteBackEntries it stops at the first failed write.
void ConduitDatabase::OverwriteHandheld() {
    Check(SYNC20::PurgeAllRecords(handle_));
    RecordBuffer record(handle_);
    for (size_t i = pcItems_.size(); i-- > 0;) {
        TwSyncMetaInfo& meta = Meta(*pcItems_[i]);
        if (meta.Archived || meta.RecState == kRecDeletedOnPc)
            continue;
        if (!Pack(*pcItems_[i], record))
            continue;
        Check(SYNC20::WriteRecord(record.Raw()));
        if (meta.RecId == 0) {
            meta.RecId = record.RecordId();
            Journal(*pcItems_[i]);
        }
    }
}

// Marks the items not deleted on the PC as not seen, clears the mark when a record turns up, and
// at the end removes from the PC what still carries it. An item whose record is deleted without
// archiving thus goes too.
void ConduitDatabase::ImportFromHandheld() {
    for (ImagePtr& item : pcItems_)
        if (Meta(*item).RecState != kRecDeletedOnPc)
            Meta(*item).RecState = kRecNotSeen;
    RecordBuffer record(handle_);
    RecIdIndexScope indexed(*this);
    for (uint32_t index = 0; index <= 0xFFFF; ++index) {
        record.Raw().index = static_cast<uint16_t>(index);
        if (SYNC20::ReadRecordByIndex(record.Raw()) != kSyncErrNone)
            break;
        if (IsDeleted(record) && !IsArchived(record))
            continue;
        TwObject* item = FindPcItemByRecId(record.RecordId());
        // The not-seen test also sends two other cases to the insert branch: an item deleted on
        // the PC, and a second record with an id already matched.
        if (item && Meta(*item).RecState == kRecNotSeen) {
            ImagePtr copy = CloneImage(*item);
            if (!Unpack(record, *copy, false)) {
                Meta(*item).RecState = kRecUnchanged;  // kept: the record is still there
                continue;
            }
            if (AcceptItem(*copy) && !copy->Equals(*item)) {
                item->AssignProperties(*copy);
                StoreItem(*item, kChangeModify, true);
            }
            // Storing may have dropped the item, as when it came back archived, so the pointer is
            // looked up before it is used.
            if (IndexOfPcItem(item) >= 0)
                Meta(*item).RecState = kRecUnchanged;
        } else {
            ImagePtr image = NewImage(ItemClass());
            if (Unpack(record, *image, true) && AcceptItem(*image))
                StoreItem(*image, kChangeInsert, true);
        }
    }
    // Storing a removal may shorten the list, hence the renewed bounds test.
    for (size_t i = pcItems_.size(); i-- > 0;)
        if (i < pcItems_.size() && Meta(*pcItems_[i]).RecState == kRecNotSeen)
            StoreItem(*pcItems_[i], kChangeRemove, true);
    SYNC20::PurgeDeletedRecords(handle_);
}
