/*
 * Drives one handheld database through a whole synchronisation run and keeps the PC items,
 * categories and files that the record passes work on. SyncDatabase opens the database, reads the
 * last run's images and journal, loads the current PC items on a worker thread and sets a state on
 * each by comparing the two. The record pass then acts on those states, after which they are
 * settled, the categories go back to the handheld and the files are saved. The files come last, so
 * a run that throws earlier leaves the old backup file and the journal for the next one.
 */
#include "conduit/conduitdatabase.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include "conduit/conduitexceptions.h"
#include "conduit/conduitlog.h"
#include "conduit/imagefiles.h"
#include "objectmodel/propertyrecords.h"
#include "platform/obj/textencoding.h"

namespace {

constexpr uint32_t kDatabaseType = 0x44415441;  // "DATA"
constexpr size_t kCategoryCount = 16;
constexpr size_t kCategoryNameSize = 16;
constexpr size_t kCategoryNamesAt = 2;
// The ids follow the names: 2 + 16 * 16 = 258, one byte per category.
constexpr size_t kCategoryIdsAt = kCategoryNamesAt + kCategoryCount * kCategoryNameSize;
constexpr size_t kCategoryPartSize = kCategoryIdsAt + kCategoryCount;  // 274

// Turns any sync manager code other than success into the exception that ends the run; results not
// passed through here are handled by their callers.
void Check(int32_t result) {
    if (result != kSyncErrNone)
        throw TwSyncErrorException{result};
}

}  // namespace

ConduitDatabase::ConduitDatabase(uint16_t flags)
    : flags_(flags),
      lastSyncedCategories_(TwSyncHHCategory::StaticClass()),
      handheldCategories_(TwSyncHHCategory::StaticClass()) {}

ConduitDatabase::~ConduitDatabase() = default;

// Needs session_, which SyncDatabase sets first. A database named DatebookDB gets DatebookDB.bac,
// DatebookDB.jnl and DatebookDB.cat in the session's directory.
std::filesystem::path ConduitDatabase::FilePath(const char* extension) const {
    return Session().Directory() / (DatabaseName() + "." + extension);
}

void ConduitDatabase::CarryOver(TwObject& backup, TwObject& fresh) {
    Meta(fresh).RecId = Meta(backup).RecId;
}

TwObject* ConduitDatabase::FindPcItemByUid(const ZepString& uid) const {
    for (size_t i = pcItems_.size(); i-- > 0;)
        if (Meta(*pcItems_[i]).Uid == uid)
            return pcItems_[i].get();
    return nullptr;
}

// The index holds plain pointers and is a snapshot: items appended later are not found through it,
// and removed ones are noted separately instead of being erased from it.
ConduitDatabase::RecIdIndexScope::RecIdIndexScope(ConduitDatabase& database) : db(database) {
    db.byRecId_.clear();
    db.removedSinceIndex_.clear();
    // The last item with an id wins, as in the search from the last.
    for (const ImagePtr& item : db.pcItems_)
        db.byRecId_[Meta(*item).RecId] = item.get();
    db.indexed_ = true;
}

ConduitDatabase::RecIdIndexScope::~RecIdIndexScope() {
    db.indexed_ = false;
    db.byRecId_.clear();
    db.removedSinceIndex_.clear();
}

TwObject* ConduitDatabase::FindPcItemByRecId(uint32_t recId) const {
    if (indexed_) {
        // The removal test must come before the RecId test, because a removed item has been
        // destroyed and its pointer may only be compared, not followed. The last test rejects an
        // item whose RecId changed after the index was built.
        const auto it = byRecId_.find(recId);
        if (it == byRecId_.end() || removedSinceIndex_.contains(it->second) ||
            Meta(*it->second).RecId != recId)
            return nullptr;
        return it->second;
    }
    for (size_t i = pcItems_.size(); i-- > 0;)
        if (Meta(*pcItems_[i]).RecId == recId)
            return pcItems_[i].get();
    return nullptr;
}

int ConduitDatabase::IndexOfPcItem(const TwObject* item) const {
    for (size_t i = 0; i < pcItems_.size(); ++i)
        if (pcItems_[i].get() == item)
            return static_cast<int>(i);
    return -1;
}

void ConduitDatabase::RemovePcItem(const TwObject* item) {
    if (const int at = IndexOfPcItem(item); at >= 0) {
        // Only the address is remembered; the erase below destroys the object, so callers must not
        // use `item` afterwards.
        if (indexed_)
            removedSinceIndex_.insert(item);
        pcItems_.erase(pcItems_.begin() + at);
    }
}

// Works on a clone, so the caller's image keeps the state the running pass may still need. The
// file is opened in append mode, which keeps entries left by an earlier run that was cut off.
void ConduitDatabase::Journal(const TwObject& image) {
    // Without the journal a run cut off now would find this item new on both sides next time.
    if (!session_ || (flags_ & kDbSingleRecord))
        return;
    // As the backup file would keep it: settled.
    ImagePtr settled = CloneImage(image);
    Meta(*settled).RecState = kRecUnchanged;
    if (!journal_.is_open())
        journal_.open(FilePath("jnl"), std::ios::binary | std::ios::app);
    AppendJournalEntry(journal_, *settled);
}

void ConduitDatabase::AppendPcItem(ImagePtr item) {
    // Must precede the move, which leaves `item` empty.
    Journal(*item);
    pcItems_.push_back(std::move(item));
}

void ConduitDatabase::SyncDatabase(SyncSession& session) {
    session_ = &session;
    // The flag outranks the session's choice, even when that is one of the overwriting types.
    const int32_t syncType = (flags_ & kDbAlwaysSlow) ? kSyncTypeSlow : session.SyncType();
    OpenOrCreate();
    ReadFiles();
    ReadCategories();

    TwSequence loaded(TwPropertySetUpdate::StaticClass());
    WaitForServerQuery(loaded);
    // Needs the images from ReadFiles as well as the finished load; the pass below relies on the
    // states set here.
    ClassifyPcItems(loaded);

    RunPass(syncType);

    SettleStates();
    if (syncType == kSyncTypeFast || syncType == kSyncTypeSlow) {
        CheckRecordCounts();
        // The passes of the count check leave states of their own; the backup file keeps
        // settled images only.
        SettleStates();
    }

    // The categories go to the handheld while its database is still open.
    WriteCategories();
    // A failure here or in the close throws before WriteFiles, so the backup file does not record
    // a run the handheld did not complete.
    Check(SYNC20::MarkSynchronised(handle_));
    Check(SYNC20::CloseDatabase(handle_));
    WriteFiles();
}

void ConduitDatabase::SettleStates() {
    // What was deleted on the PC side is gone on both sides now.
    std::erase_if(pcItems_,
                  [](const ImagePtr& item) { return Meta(*item).RecState == kRecDeletedOnPc; });
    for (ImagePtr& item : pcItems_)
        Meta(*item).RecState = kRecUnchanged;
}

void ConduitDatabase::OpenOrCreate() {
    const std::string name = DatabaseName();
    const int32_t opened = SYNC20::OpenDatabase(name.c_str(), 0, handle_, kSyncOpenReadWrite);
    // Only a missing database is created; other failures reach the check at the end. The new
    // handle comes back in the request.
    if (opened == kSyncErrNotFound) {
        SyncCreateRequest request;
        request.creator = CreatorId();
        request.type = kDatabaseType;
        std::strncpy(request.name, name.c_str(), sizeof request.name - 1);
        Check(SYNC20::CreateDatabase(request));
        handle_ = request.handle;
        return;
    }
    // Going on without the database would read no records, and a handheld-to-PC pass would
    // then remove every PC item.
    Check(opened);
}

void ConduitDatabase::ReadFiles() {
    if (ReadBackupFile(FilePath("bac"), ItemClass(), backupImages_) == FileRead::kDamaged)
        LogEntry("The backup file " + DatabaseName() + ".bac is damaged; its rest is ignored.",
                 kLogPlainText);
    // What a run cut off stored on the PC side, after the backup images: it is newer.
    ReadJournal(FilePath("jnl"), ItemClass(), backupImages_);
    if (ReadCategoryFile(FilePath("cat"), lastSyncedCategories_) == FileRead::kDamaged)
        LogEntry("The category file " + DatabaseName() + ".cat is damaged and is ignored.",
                 kLogPlainText);
}

void ConduitDatabase::ClassifyPcItems(TwSequence& loaded) {
    const TwObjectClass* cls = ItemClass();
    // The backup images by Uid, the last of equal Uids winning as in a search from the last.
    std::unordered_map<std::u16string, TwObject*> backupByUid;
    // Journal images stand behind those of the backup file, so for a Uid found in both the
    // assignment leaves the journal's image in the map.
    for (const ImagePtr& b : backupImages_)
        backupByUid[std::u16string(Meta(*b).Uid.View())] = b.get();
    // Walking from the last reverses the order: loaded items A, B, C become PC items C, B, A.
    for (size_t i = loaded.GetLength(); i-- > 0;) {
        auto& entry = loaded.At<TwPropertySetUpdate>(i);
        TwPropertyName::ResetIndexes(entry.Values);
        cls->ResolvePropertyValues(entry.Values);
        ImagePtr image = NewImage(cls);
        image->ApplyValues(entry.Values);
        // A Uid among the loaded values takes precedence; the entry's own Uid only fills a gap.
        if (Meta(*image).Uid.IsEmpty())
            Meta(*image).Uid = entry.Uid;
        if (!AcceptItem(*image))
            continue;
        const auto found = backupByUid.find(std::u16string(Meta(*image).Uid.View()));
        TwObject* backup = found == backupByUid.end() ? nullptr : found->second;
        if (backup) {
            // Has to run before the comparison, so that values known only from the handheld, such
            // as the RecId, cannot make an untouched item look changed.
            CarryOver(*backup, *image);
            Meta(*image).RecState = image->Equals(*backup) ? kRecUnchanged : kRecChangedOnPc;
        } else {
            Meta(*image).RecState = kRecNewOnPc;
        }
        pcItems_.push_back(std::move(image));
    }
    // Built from accepted items only. An item still on the PC that AcceptItem now turns down is
    // therefore missing here, and if its backup image is accepted it counts as deleted.
    std::unordered_set<std::u16string> pcUids;
    for (const ImagePtr& item : pcItems_)
        pcUids.insert(std::u16string(Meta(*item).Uid.View()));
    for (size_t b = backupImages_.size(); b-- > 0;) {
        const TwObject& backup = *backupImages_[b];
        if (pcUids.contains(std::u16string(Meta(backup).Uid.View())) || !AcceptItem(backup))
            continue;
        // The deletion is carried as an item of its own, cloned so that the backup image keeps its
        // state; SettleStates drops it after the pass.
        ImagePtr gone = CloneImage(backup);
        Meta(*gone).RecState = kRecDeletedOnPc;
        pcItems_.push_back(std::move(gone));
    }
}

void ConduitDatabase::RunPass(int32_t syncType) {
    switch (syncType) {
        case kSyncTypeFast:
            ReadModifiedRecords();
            break;
        case kSyncTypeSlow:
            ReadAllRecords();
            break;
        case kSyncTypeHandheldOverwrites:
            ImportFromHandheld();
            break;
        case kSyncTypePcOverwrites:
            OverwriteHandheld();
            break;
        // Other sync types move no records, though SyncDatabase still writes the categories and
        // files.
        default:
            break;
    }
}

// Evens out a difference in totals left by the pass. With 10 PC items and 12 records the handheld
// is imported; with 12 items and 10 records it is overwritten. The count is read again in between
// because the import may have changed either side.
void ConduitDatabase::CheckRecordCounts() {
    uint16_t count = 0;
    int32_t result = SyncGetDBRecordCount(handle_, count);
    if (result == kSyncErrNone && pcItems_.size() < count)
        ImportFromHandheld();
    result = SyncGetDBRecordCount(handle_, count);
    if (result == kSyncErrNone && (pcItems_.size() > count || (flags_ & kDbRewriteHandheld)))
        OverwriteHandheld();
    Check(result);
}

void ConduitDatabase::ReadCategories() {
    CategoryBlockBuffer block(DatabaseName());
    // A block that cannot be read, or is too short, leaves the category list empty and the run
    // goes on.
    if (SYNC20::ReadAppBlock(handle_, block.Raw()) != kSyncErrNone)
        return;
    const std::span<const uint8_t> data = block.Data();
    if (data.size() < kCategoryPartSize)
        return;  // no category part
    for (size_t position = 0; position < kCategoryCount; ++position) {
        // Position 3, for example, has its name at 2 + 3 * 16 = 50 and its id at 258 + 3 = 261.
        const uint8_t* slot = data.data() + kCategoryNamesAt + position * kCategoryNameSize;
        // The length is bounded because a name filling all 16 bytes has no terminator.
        const std::string name(reinterpret_cast<const char*>(slot),
                               strnlen(reinterpret_cast<const char*>(slot), kCategoryNameSize));
        if (name.empty())
            continue;
        auto* c = static_cast<TwSyncHHCategory*>(
            handheldCategories_.InsertNew(handheldCategories_.GetLength()));
        c->Category = ZepString(name, kTextEncodingWindows1252);
        // The Uid is the slot position, not a running number, so empty slots before it do not
        // shift a category when WriteCategories puts it back.
        c->Uid = static_cast<uint16_t>(position);
        c->HHUid = data[kCategoryIdsAt + position];
    }
}

void ConduitDatabase::WriteCategories() {
    CategoryBlockBuffer block(DatabaseName());
    // The rest of the application block (field labels, settings) belongs to the handheld
    // application and is kept as it is.
    size_t size = kCategoryPartSize;
    // The size never shrinks: an existing block of 400 bytes stays 400, while a missing or shorter
    // one becomes 274.
    if (SYNC20::ReadAppBlock(handle_, block.Raw()) == kSyncErrNone)
        size = std::max<size_t>(size, block.Raw().bytes);
    std::span<uint8_t> data = block.Block();
    std::fill_n(data.begin(), kCategoryPartSize, uint8_t{0});
    // Going from the last to the first lets the earlier of two categories with the same Uid win,
    // as it is written later.
    for (size_t i = handheldCategories_.GetLength(); i-- > 0;) {
        const auto& c = handheldCategories_.At<TwSyncHHCategory>(i);
        if (c.Uid >= kCategoryCount)
            continue;  // no slot of the block holds it
        std::string name = c.Category.ToNarrow(kTextEncodingWindows1252);
        // At most 15 bytes are kept, so the slot's last byte stays zero as terminator.
        name.resize(std::min(name.size(), kCategoryNameSize - 1));
        uint8_t* slot = data.data() + kCategoryNamesAt + c.Uid * kCategoryNameSize;
        // Clears what another category with this Uid may have written, or the tail of a longer
        // name would remain.
        std::fill_n(slot, kCategoryNameSize, uint8_t{0});
        std::copy(name.begin(), name.end(), slot);
        data[kCategoryIdsAt + c.Uid] = static_cast<uint8_t>(c.HHUid);
    }
    block.Raw().bytes = static_cast<uint16_t>(size);
    SYNC20::WriteAppBlock(handle_, block.Raw());
}

void ConduitDatabase::WriteFiles() {
    // Both files are attempted before either result is tested. If one fails, the throw leaves the
    // journal in place for the next run.
    const bool backup = WriteBackupFile(FilePath("bac"), pcItems_);
    const bool categories = WriteCategoryFile(FilePath("cat"), lastSyncedCategories_);
    if (!backup || !categories) {
        LogEntry("The files of " + DatabaseName() + " could not be written.", kLogPlainText);
        throw TwSyncErrorException{kSyncErrFile};
    }
    journal_.close();
    std::error_code ignored;
    // Also clears a journal left by an earlier run when this one opened none; the error code
    // overload keeps a failed removal from throwing.
    std::filesystem::remove(FilePath("jnl"), ignored);
}

// Runs LoadItems on its own thread while this one keeps yielding to the sync manager. `out`
// belongs to the worker until the join.
void ConduitDatabase::WaitForServerQuery(TwSequence& out) {
    std::mutex mutex;
    std::condition_variable condition;
    bool done = false;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            LoadItems(out);
        } catch (...) {
            // An exception leaving a thread's function would terminate the program, so it is kept
            // and rethrown on the calling thread after the join.
            failure = std::current_exception();
        }
        std::lock_guard lock(mutex);
        done = true;
        condition.notify_one();
    });
    {
        std::unique_lock lock(mutex);
        // Waits in steps of 200 ms. The predicate also covers a worker that finishes before the
        // wait begins or during a yield, when its notification reaches nobody.
        while (!condition.wait_for(lock, std::chrono::milliseconds(200), [&] { return done; })) {
            // Released during the yield so that the worker can take the mutex and set `done`
            // meanwhile.
            lock.unlock();
            SyncYieldCycles(1);
            lock.lock();
        }
    }
    worker.join();
    // A failed load must not pass for an empty PC side, which would delete the handheld's
    // records.
    if (failure)
        std::rethrow_exception(failure);
}
