// The sync manager's operations (the library SYNC20) as a conduit calls them, over the
// emulated handheld that is installed (handheld.h). Every operation answers 0 on success and a
// sync-manager error code otherwise; none throws.
//
//   uint8_t db = 0;
//   if (SYNC20::OpenDatabase("ToDoDB", 0, db, kSyncOpenReadWrite) == kSyncErrNotFound) ...
//   SyncRecordBuffer r{.handle = db, .capacity = n, .data = block};
//   while (SYNC20::ReadNextModifiedRecord(r) == 0) ...
//   SYNC20::CloseDatabase(db);
#pragma once

#include <cstdint>

// Results.
inline constexpr int32_t kSyncErrNone = 0;
inline constexpr int32_t kSyncErrBadArgument = 0x4001;
inline constexpr int32_t kSyncErrTooManyOpen = 0x4002;
inline constexpr int32_t kSyncErrNotFound = 0x4003;  // no database of that name
inline constexpr int32_t kSyncErrExists = 0x4004;
inline constexpr int32_t kSyncErrRecordNotFound = 0x4005;
inline constexpr int32_t kSyncErrNoMoreRecords = 0x4006;
inline constexpr int32_t kSyncErrFile = 0x4007;        // the database file could not be written
inline constexpr int32_t kSyncErrDamaged = 0x4008;     // the database file is not a database
inline constexpr int32_t kSyncErrNoHandheld = 0x4009;  // nothing installed, or not registered
inline constexpr int32_t kSyncErrTooLarge = 0x400A;    // a record or block beyond its limits

// Open modes (bits): 0x80 read, 0x40 write, 0x20 exclusive.
inline constexpr uint8_t kSyncOpenReadWrite = 0xE0;

// Record attributes as the sync manager reports them (separate from the category).
inline constexpr uint8_t kSyncRecordDeleted = 0x80;
inline constexpr uint8_t kSyncRecordDirty = 0x40;
inline constexpr uint8_t kSyncRecordPrivate = 0x10;
inline constexpr uint8_t kSyncRecordArchived = 0x08;

// The largest record the handheld keeps.
inline constexpr uint32_t kSyncMaxRecordSize = 64000;

// One record as it passes between the conduit and the sync manager. The caller owns `data`
// (`capacity` bytes); reads fill `size` bytes of it.
struct SyncRecordBuffer {
    uint8_t handle = 0;
    uint32_t recordId = 0;  // writing: 0 asks for a new record, whose id comes back here
    uint16_t index = 0;     // reading by index
    uint8_t attributes = 0;
    uint16_t category = 0;
    uint32_t conduitId = 0;
    uint32_t size = 0;
    uint16_t capacity = 0;
    uint8_t* data = nullptr;
    uint32_t reserved = 0;
};

// The request for a database's application block. The caller owns `data` (at least
// `capacity` bytes); a read fills `bytes` of it; a write stores `bytes` of it.
struct SyncCategoryBlock {
    char name[32] = {};
    uint16_t capacity = 0;
    uint16_t bytes = 0;
    uint8_t* data = nullptr;
    uint32_t reserved = 0;
};

// The request to create a database; the new database's handle comes back in `handle`.
struct SyncCreateRequest {
    uint8_t handle = 0;
    uint32_t creator = 0;
    uint32_t flags = 0;
    uint8_t cardNumber = 0;
    char name[32] = {};
    uint32_t type = 0;
    uint16_t version = 0;
};

// What the sync manager knows of the handheld; `name` (the caller's, `nameCapacity` bytes)
// receives the handheld's product name, zero-terminated.
struct SyncSystemInfo {
    uint32_t romVersion = 0;
    uint32_t locale = 0;
    uint8_t nameCapacity = 0;
    char* name = nullptr;
    uint8_t nameLength = 0;
};

namespace SYNC20 {

int32_t Register(uint32_t& handle);
int32_t Unregister(uint32_t handle);

int32_t OpenDatabase(const char* name, uint8_t card, uint8_t& handle, uint8_t mode);
int32_t CreateDatabase(SyncCreateRequest& request);
int32_t CloseDatabase(uint8_t handle);
// Clears the dirty attribute of every record: they are in step with the PC now.
int32_t MarkSynchronised(uint8_t handle);

// Writes the record under its id (a new record for id 0, or for an id not in use); the record
// is stored clean, with the buffer's attributes and category.
int32_t WriteRecord(SyncRecordBuffer& record);
// Removes the record with the buffer's id at once.
int32_t DeleteRecord(SyncRecordBuffer& record);
// All records count, deleted ones included, in the database's order.
int32_t ReadRecordByIndex(SyncRecordBuffer& record);
// The next record after the previous one read this way that is dirty or deleted.
int32_t ReadNextModifiedRecord(SyncRecordBuffer& record);

int32_t ReadAppBlock(uint8_t handle, SyncCategoryBlock& block);
int32_t WriteAppBlock(uint8_t handle, SyncCategoryBlock& block);

// Removes the records marked deleted (archived ones too: the PC has them now).
int32_t PurgeDeletedRecords(uint8_t handle);
int32_t PurgeAllRecords(uint8_t handle);

}  // namespace SYNC20

int32_t SyncGetDBRecordCount(uint8_t handle, uint16_t& count);
// Lets the sync manager run for a moment; the emulation only yields the thread.
int32_t SyncYieldCycles(uint16_t cycles);
int32_t SyncReadSystemInfo(SyncSystemInfo& info);

namespace HSLOG20 {

// Appends one line to the sync log: the activity code and the text.
int32_t AddEntry(const char* text, int32_t activity, int32_t flags);

}  // namespace HSLOG20
