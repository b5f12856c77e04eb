/*
 * Answers a handheld's sync calls from a folder of .pdb files. OpenDatabase loads a whole file
 * into an entry of open_, and the record calls find that entry by its one-byte handle and work on
 * the copy in memory. WriteRecord and DeleteRecord only mark the copy unsaved; it reaches the disk
 * at the next Flush, which happens on close, on the calls that flush at once, or when the last
 * registration ends. The sync calls share one mutex and one table of scripted failures, both
 * handled by TIDE_SYNC_INJECTED.
 */
#include "platform/sync/handheld.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {

// Not owned. The newest instance takes this place, and a destructor clears it only if its own
// instance still holds it, so an older instance going away does not unhook a newer one.
EmulatedHandheld* installed = nullptr;

// A database name that names exactly one file in the folder.
bool IsValidName(std::string_view name) {
    if (name.empty() || name.size() > PdbDatabase::kMaxNameLength || name == "." || name == "..")
        return false;
    // The explicit length 3 keeps the zero byte in the set; without it the view would end after
    // the backslash.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// Works for fixed-size fields that are full and have no terminator: at most `capacity` bytes are
// looked at.
std::string NameOf(const char* text, size_t capacity) {
    return std::string(text, strnlen(text, capacity));
}

bool ReadFile(const std::filesystem::path& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

EmulatedHandheld::EmulatedHandheld(std::filesystem::path folder, std::filesystem::path logPath)
    : folder_(std::move(folder)), logPath_(std::move(logPath)) {
    installed = this;
}

EmulatedHandheld::~EmulatedHandheld() {
    if (installed == this)
        installed = nullptr;
}

EmulatedHandheld* EmulatedHandheld::Current() {
    return installed;
}

std::filesystem::path EmulatedHandheld::PathOf(std::string_view name) const {
    return folder_ / (std::string(name) + ".pdb");
}

// Reads the file, not open_, so changes an open database has not flushed yet are not seen here.
// `error` may be null and is set only on failure.
bool EmulatedHandheld::Load(std::string_view name, PdbDatabase& out, std::string* error) const {
    std::string reason;
    std::vector<uint8_t> bytes;
    bool ok = false;
    if (!IsValidName(name))
        reason = "not a database name";
    else if (!ReadFile(PathOf(name), bytes))
        reason = "no such database";
    else
        ok = ReadPdb(bytes, out, reason);
    if (!ok && error)
        *error = std::string(name) + ": " + reason;
    return ok;
}

bool EmulatedHandheld::Store(const PdbDatabase& db) {
    return Save(db) == kSyncErrNone;
}

// Writes a temporary file and renames it over the real one, so a write that fails halfway leaves
// the previous database intact.
int32_t EmulatedHandheld::Save(const PdbDatabase& db) {
    if (!IsValidName(db.name))
        return kSyncErrBadArgument;
    const std::vector<uint8_t> bytes = WritePdb(db);
    const std::filesystem::path path = PathOf(db.name);
    std::filesystem::path temporary = path;
    // "Memo.pdb" becomes "Memo.pdb.tmp" in the same folder, which keeps the rename within one file
    // system.
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Closing pushes out the buffered bytes, so a full disk may show only now; the stream has
        // to be tested after this, not before.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return kSyncErrFile;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    return ec ? kSyncErrFile : kSyncErrNone;
}

std::vector<std::string> EmulatedHandheld::LogLines() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    std::ifstream in(logPath_);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The failure is used up by one call, and setting it again before then replaces the code.
// `operation` must equal the string the method passes to TIDE_SYNC_INJECTED, which is not always
// the method's name: GetRecordCount listens for "SyncGetDBRecordCount" and AddLogEntry for
// "AddEntry".
void EmulatedHandheld::FailNext(std::string_view operation, int32_t code) {
    std::lock_guard lock(mutex_);
    failures_[std::string(operation)] = code;
}

int EmulatedHandheld::Registrations() const {
    std::lock_guard lock(mutex_);
    return registrations_;
}

// The caller must hold mutex_. The result tells whether an entry existed, whatever its code, so
// even a success code ends the call early.
bool EmulatedHandheld::Injected(std::string_view operation, int32_t& code) {
    const auto it = failures_.find(operation);
    if (it == failures_.end())
        return false;
    code = it->second;
    failures_.erase(it);
    return true;
}

// Index of the record with this id, or -1. The map is rebuilt only after something has shifted the
// indexes. Filling it from the back lets lower indexes overwrite higher ones: ids 5, 7, 5 end with
// 5 at index 0.
int EmulatedHandheld::OpenDatabaseState::Position(uint32_t id) {
    if (positionsStale) {
        positions.clear();
        // The first record with an id wins, as in a search from the first.
        for (size_t i = db.records.size(); i-- > 0;)
            positions[db.records[i].id] = i;
        positionsStale = false;
    }
    const auto it = positions.find(id);
    return it == positions.end() ? -1 : static_cast<int>(it->second);
}

uint32_t EmulatedHandheld::OpenDatabaseState::NewRecordId() {
    for (uint32_t tries = 0; tries < 0xFFFFFF; ++tries) {
        // Keeps ids within 1 to 0xFFFFFF: a seed of 0xFFFFFE gives 0xFFFFFF, and the next step
        // wraps to 1. Zero is skipped because it stands for "no id" in WriteRecord and for "none
        // free" in the result here.
        db.uniqueIdSeed = (db.uniqueIdSeed % 0xFFFFFF) + 1;
        if (Position(db.uniqueIdSeed) < 0)
            return db.uniqueIdSeed;
    }
    return 0;
}

int32_t EmulatedHandheld::Flush(OpenDatabaseState& state) {
    if (!state.unsaved)
        return kSyncErrNone;
    // A failed save leaves `unsaved` set, so a later Flush tries again.
    const int32_t saved = Save(state.db);
    if (saved == kSyncErrNone)
        state.unsaved = false;
    return saved;
}

// The pointer leads into open_, so use it only under mutex_ and not after the entry is erased.
EmulatedHandheld::OpenDatabaseState* EmulatedHandheld::Find(uint8_t handle) {
    const auto it = open_.find(handle);
    return it == open_.end() ? nullptr : &it->second;
}

// Must come first in a sync call. The lock it declares lasts to the end of the enclosing scope,
// whereas `code` lives only in the if statement. An injected failure returns before the call has
// changed anything.
#define TIDE_SYNC_INJECTED(name)                \
    std::lock_guard lock(mutex_);               \
    if (int32_t code = 0; Injected(name, code)) \
        return code;

int32_t EmulatedHandheld::Register(uint32_t& handle) {
    TIDE_SYNC_INJECTED("Register")
    handle = nextRegistration_++;
    ++registrations_;
    return kSyncErrNone;
}

// Databases stay open while another registration remains. With two registrations, the first call
// leaves 1 and touches no database; the second reaches 0, flushes them and makes their handles
// invalid.
int32_t EmulatedHandheld::Unregister(uint32_t handle) {
    TIDE_SYNC_INJECTED("Unregister")
    if (handle == 0 || registrations_ == 0)
        return kSyncErrBadArgument;
    // The end of a conduit's session closes what it left open.
    if (--registrations_ == 0) {
        for (auto& [h, state] : open_)
            Flush(state);
        open_.clear();
    }
    return kSyncErrNone;
}

int32_t EmulatedHandheld::OpenDatabase(const char* name, uint8_t& handle) {
    TIDE_SYNC_INJECTED("OpenDatabase")
    const std::string text = NameOf(name, 32);
    if (!IsValidName(text))
        return kSyncErrBadArgument;
    // One copy per file: two open copies would each write the whole file and undo the other's
    // changes.
    for (const auto& [h, state] : open_)
        if (state.db.name == text)
            return kSyncErrTooManyOpen;  // opened exclusively already
    if (!std::filesystem::exists(PathOf(text)))
        return kSyncErrNotFound;
    OpenDatabaseState state;
    std::vector<uint8_t> bytes;
    std::string reason;
    // The file is read into a local state first, so a damaged one leaves open_ and `handle`
    // untouched.
    if (!ReadFile(PathOf(text), bytes) || !ReadPdb(bytes, state.db, reason))
        return kSyncErrDamaged;
    // The file's name governs: changes go back to the file they came from.
    state.db.name = text;
    // Takes the lowest free number, so handles are reused: with 1, 2 and 3 open, closing 2 makes
    // the next open return 2. Zero is not given out. The counter is wider than a byte because a
    // uint8_t could never pass 255 to end the loop.
    for (unsigned h = 1; h <= 255; ++h) {
        if (!open_.contains(static_cast<uint8_t>(h))) {
            handle = static_cast<uint8_t>(h);
            open_.emplace(handle, std::move(state));
            return kSyncErrNone;
        }
    }
    return kSyncErrTooManyOpen;
}

int32_t EmulatedHandheld::CreateDatabase(SyncCreateRequest& request) {
    {
        // The inner block releases the lock before OpenDatabase takes it again. The file must be
        // saved by then, as OpenDatabase reads it back from disk. A failure injected for
        // "OpenDatabase" also strikes here, after the file has been created.
        TIDE_SYNC_INJECTED("CreateDatabase")
        const std::string text = NameOf(request.name, sizeof request.name);
        if (!IsValidName(text))
            return kSyncErrBadArgument;
        if (std::filesystem::exists(PathOf(text)))
            return kSyncErrExists;
        PdbDatabase db;
        db.name = text;
        db.creator = request.creator;
        db.type = request.type;
        db.version = request.version;
        if (const int32_t saved = Save(db); saved != kSyncErrNone)
            return saved;
    }
    return OpenDatabase(request.name, request.handle);
}

int32_t EmulatedHandheld::CloseDatabase(uint8_t handle) {
    TIDE_SYNC_INJECTED("CloseDatabase")
    OpenDatabaseState* state = Find(handle);
    if (!state)
        return kSyncErrBadArgument;
    // Flush must run before the erase, which destroys what `state` points to. The handle is
    // released whether or not the save succeeds.
    const int32_t saved = Flush(*state);
    open_.erase(handle);
    return saved;
}

int32_t EmulatedHandheld::MarkSynchronised(uint8_t handle) {
    TIDE_SYNC_INJECTED("MarkSynchronised")
    OpenDatabaseState* state = Find(handle);
    if (!state)
        return kSyncErrBadArgument;
    // Only the dirty bit goes. Records marked deleted stay and still count as modified until
    // PurgeDeletedRecords removes them.
    for (PdbRecord& r : state->db.records)
        r.attributes &= static_cast<uint8_t>(~kPdbRecordDirty);
    state->unsaved = true;
    return Flush(*state);
}

// A known id overwrites that record, an unknown one is added under the id given, and id 0 adds a
// record under a fresh id, which is handed back in `record`.
int32_t EmulatedHandheld::WriteRecord(SyncRecordBuffer& record) {
    TIDE_SYNC_INJECTED("WriteRecord")
    OpenDatabaseState* state = Find(record.handle);
    if (!state || (record.size && !record.data))
        return kSyncErrBadArgument;
    if (record.size > kSyncMaxRecordSize || record.size > record.capacity ||
        record.recordId > 0xFFFFFF)
        return kSyncErrTooLarge;
    PdbDatabase& db = state->db;
    int at = record.recordId ? state->Position(record.recordId) : -1;
    if (at < 0) {
        if (db.records.size() >= PdbDatabase::kMaxRecords)
            return kSyncErrTooLarge;
        const uint32_t id = record.recordId ? record.recordId : state->NewRecordId();
        if (id == 0)
            return kSyncErrTooLarge;
        db.records.push_back(PdbRecord{.id = id});
        at = static_cast<int>(db.records.size() - 1);
        // Appending shifts no index, so one new entry keeps the map right without a rebuild. The
        // map is current here, because either path above has already called Position.
        state->positions[id] = static_cast<size_t>(at);
    }
    PdbRecord& r = db.records[static_cast<size_t>(at)];
    // Other bits from the caller are dropped, the dirty bit among them, so ReadNextModifiedRecord
    // does not report a record just written unless it is marked deleted. The archived bit survives
    // only together with the deleted bit.
    r.attributes = record.attributes & (kPdbRecordDeleted | kPdbRecordPrivate | kPdbRecordArchived);
    if (!(r.attributes & kPdbRecordDeleted))
        r.attributes &= static_cast<uint8_t>(~kPdbRecordArchived);
    // The category is the low four bits: 0x13 is stored as 3.
    r.category = static_cast<uint8_t>(record.category & 0x0F);
    r.data.assign(record.data, record.data + record.size);
    record.recordId = r.id;
    ++db.modificationNumber;
    state->unsaved = true;
    return kSyncErrNone;
}

int32_t EmulatedHandheld::DeleteRecord(SyncRecordBuffer& record) {
    TIDE_SYNC_INJECTED("DeleteRecord")
    OpenDatabaseState* state = Find(record.handle);
    if (!state)
        return kSyncErrBadArgument;
    const int at = state->Position(record.recordId);
    if (at < 0)
        return kSyncErrRecordNotFound;
    // Removes the record outright instead of marking it deleted, so the records behind it move
    // down one index.
    state->db.records.erase(state->db.records.begin() + at);
    state->positionsStale = true;
    // Keeps the walk of ReadNextModifiedRecord from skipping a record: with the cursor at 3,
    // deleting index 1 moves the next unread record to 2, and the cursor follows. Deleting at or
    // after the cursor needs no change.
    if (state->modifiedCursor > static_cast<size_t>(at))
        --state->modifiedCursor;
    state->unsaved = true;
    return kSyncErrNone;
}

int32_t EmulatedHandheld::FillRecord(const PdbRecord& from, SyncRecordBuffer& to) {
    // Checked before any field is set, so a buffer that is too small comes back unchanged. An
    // empty record is accepted even with a null buffer.
    if (from.data.size() > to.capacity || (!from.data.empty() && !to.data))
        return kSyncErrTooLarge;
    to.recordId = from.id;
    to.attributes = from.attributes;
    to.category = from.category;
    to.size = static_cast<uint32_t>(from.data.size());
    std::copy(from.data.begin(), from.data.end(), to.data);
    return kSyncErrNone;
}

int32_t EmulatedHandheld::ReadRecordByIndex(SyncRecordBuffer& record) {
    TIDE_SYNC_INJECTED("ReadRecordByIndex")
    OpenDatabaseState* state = Find(record.handle);
    if (!state)
        return kSyncErrBadArgument;
    // Callers can count `index` up from 0 until this code ends the loop; a deletion in between
    // shifts later records down.
    if (record.index >= state->db.records.size())
        return kSyncErrNoMoreRecords;
    return FillRecord(state->db.records[record.index], record);
}

int32_t EmulatedHandheld::ReadNextModifiedRecord(SyncRecordBuffer& record) {
    TIDE_SYNC_INJECTED("ReadNextModifiedRecord")
    OpenDatabaseState* state = Find(record.handle);
    if (!state)
        return kSyncErrBadArgument;
    const std::vector<PdbRecord>& records = state->db.records;
    while (state->modifiedCursor < records.size()) {
        // The cursor moves on before the copy, so a call that returns kSyncErrTooLarge has already
        // passed its record. Both purge calls set the cursor back to 0.
        const PdbRecord& r = records[state->modifiedCursor++];
        if (r.attributes & (kPdbRecordDirty | kPdbRecordDeleted))
            return FillRecord(r, record);
    }
    return kSyncErrNoMoreRecords;
}

int32_t EmulatedHandheld::ReadAppBlock(uint8_t handle, SyncCategoryBlock& block) {
    TIDE_SYNC_INJECTED("ReadAppBlock")
    OpenDatabaseState* state = Find(handle);
    if (!state)
        return kSyncErrBadArgument;
    const std::vector<uint8_t>& info = state->db.appInfo;
    // An empty block is reported as not found, not as a read of zero bytes.
    if (info.empty())
        return kSyncErrRecordNotFound;
    if (info.size() > block.capacity || !block.data)
        return kSyncErrTooLarge;
    std::copy(info.begin(), info.end(), block.data);
    block.bytes = static_cast<uint16_t>(info.size());
    return kSyncErrNone;
}

int32_t EmulatedHandheld::WriteAppBlock(uint8_t handle, SyncCategoryBlock& block) {
    TIDE_SYNC_INJECTED("WriteAppBlock")
    OpenDatabaseState* state = Find(handle);
    if (!state || (block.bytes && !block.data))
        return kSyncErrBadArgument;
    if (block.bytes > kSyncMaxRecordSize)
        return kSyncErrTooLarge;
    // Zero bytes with a null pointer is allowed and clears the block. The flush below writes the
    // whole database, so record changes still pending go to disk with it.
    state->db.appInfo.assign(block.data, block.data + block.bytes);
    state->unsaved = true;
    return Flush(*state);
}

int32_t EmulatedHandheld::PurgeDeletedRecords(uint8_t handle) {
    TIDE_SYNC_INJECTED("PurgeDeletedRecords")
    OpenDatabaseState* state = Find(handle);
    if (!state)
        return kSyncErrBadArgument;
    std::erase_if(state->db.records,
                  [](const PdbRecord& r) { return (r.attributes & kPdbRecordDeleted) != 0; });
    // The erase may have moved records on both sides of the cursor, so the walk starts over and
    // may report records it has already returned.
    state->modifiedCursor = 0;
    state->positionsStale = true;
    state->unsaved = true;
    return Flush(*state);
}

int32_t EmulatedHandheld::PurgeAllRecords(uint8_t handle) {
    TIDE_SYNC_INJECTED("PurgeAllRecords")
    OpenDatabaseState* state = Find(handle);
    if (!state)
        return kSyncErrBadArgument;
    // Only the records go; the database stays open, and its name, type and application block are
    // kept.
    state->db.records.clear();
    state->modifiedCursor = 0;
    state->positionsStale = true;
    state->unsaved = true;
    return Flush(*state);
}

int32_t EmulatedHandheld::GetRecordCount(uint8_t handle, uint16_t& count) {
    TIDE_SYNC_INJECTED("SyncGetDBRecordCount")
    OpenDatabaseState* state = Find(handle);
    if (!state)
        return kSyncErrBadArgument;
    count = static_cast<uint16_t>(state->db.records.size());
    return kSyncErrNone;
}

int32_t EmulatedHandheld::ReadSystemInfo(SyncSystemInfo& info) {
    TIDE_SYNC_INJECTED("SyncReadSystemInfo")
    static constexpr std::string_view kProduct = "Emulated handheld";
    info.romVersion = 0x03003000;
    info.locale = 0;
    info.nameLength = 0;
    if (info.name && info.nameCapacity > 0) {
        // One byte is reserved for the terminator, which nameLength does not count: a capacity of
        // 9 stores "Emulated" and reports 8. Without a buffer the length stays 0.
        const size_t n = std::min<size_t>(kProduct.size(), info.nameCapacity - 1u);
        std::copy_n(kProduct.begin(), n, info.name);
        info.name[n] = '\0';
        info.nameLength = static_cast<uint8_t>(n);
    }
    return kSyncErrNone;
}

// Appends the activity number, a tab and the text, with null text taken as empty. Line breaks
// become spaces so that LogLines returns one string per entry: activity 2 with "a\r\nb" gives "2",
// a tab, then "a", two spaces and "b".
int32_t EmulatedHandheld::AddLogEntry(const char* text, int32_t activity) {
    TIDE_SYNC_INJECTED("AddEntry")
    std::string line = std::to_string(activity) + "\t" + (text ? text : "");
    // One entry, one line.
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    std::ofstream out(logPath_, std::ios::app);
    out << line << '\n';
    return out ? kSyncErrNone : kSyncErrFile;
}
