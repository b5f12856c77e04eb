/*
 * Passes the conduit's calls on to whichever EmulatedHandheld is installed at that moment and
 * hands back its result code. No state is kept here: handles, open databases and the log belong to
 * the handheld. Parameters that the handheld's methods do not take, such as card and mode, are
 * checked or dropped on the way.
 */
#include "platform/sync/sync20.h"

#include <thread>

#include "platform/sync/handheld.h"

// Expands to a declaration and a return, so it must be the last thing in a function body and can
// appear there once. Without a handheld the call's arguments are not evaluated and output
// parameters keep their values.
#define TIDE_SYNC_FORWARD(call)                               \
    EmulatedHandheld* handheld = EmulatedHandheld::Current(); \
    return handheld ? handheld->call : kSyncErrNoHandheld;

namespace SYNC20 {

int32_t Register(uint32_t& handle){TIDE_SYNC_FORWARD(Register(handle))} int32_t
    Unregister(uint32_t handle){TIDE_SYNC_FORWARD(Unregister(handle))}

int32_t OpenDatabase(const char* name, uint8_t card, uint8_t& handle, uint8_t mode) {
    // At least one of the read and write bits is required: 0x20 alone is refused, 0xE0 passes. The
    // mode goes no further than this check, and a bad argument is reported even when no handheld
    // is installed.
    if (!name || card != 0 || (mode & 0xC0) == 0)
        return kSyncErrBadArgument;
    TIDE_SYNC_FORWARD(OpenDatabase(name, handle))
}

int32_t CreateDatabase(SyncCreateRequest& request) {
    if (request.cardNumber != 0)
        return kSyncErrBadArgument;
    TIDE_SYNC_FORWARD(CreateDatabase(request))
}

int32_t CloseDatabase(uint8_t handle){TIDE_SYNC_FORWARD(CloseDatabase(handle))} int32_t
    MarkSynchronised(uint8_t handle){TIDE_SYNC_FORWARD(MarkSynchronised(handle))} int32_t
    WriteRecord(SyncRecordBuffer& record){TIDE_SYNC_FORWARD(WriteRecord(record))} int32_t
    DeleteRecord(SyncRecordBuffer& record){TIDE_SYNC_FORWARD(DeleteRecord(record))} int32_t
    ReadRecordByIndex(SyncRecordBuffer& record){
        TIDE_SYNC_FORWARD(ReadRecordByIndex(record))} int32_t
    ReadNextModifiedRecord(SyncRecordBuffer& record){
        TIDE_SYNC_FORWARD(ReadNextModifiedRecord(record))} int32_t
    ReadAppBlock(uint8_t handle,
                 SyncCategoryBlock& block){TIDE_SYNC_FORWARD(ReadAppBlock(handle, block))} int32_t
    WriteAppBlock(uint8_t handle,
                  SyncCategoryBlock& block){TIDE_SYNC_FORWARD(WriteAppBlock(handle, block))} int32_t
    PurgeDeletedRecords(uint8_t handle){TIDE_SYNC_FORWARD(PurgeDeletedRecords(handle))} int32_t
    PurgeAllRecords(uint8_t handle) {
    TIDE_SYNC_FORWARD(PurgeAllRecords(handle))
}

}  // namespace SYNC20

int32_t SyncGetDBRecordCount(uint8_t handle,
                             uint16_t& count){TIDE_SYNC_FORWARD(GetRecordCount(handle, count))}

// Needs no handheld and ignores the cycle count, so it succeeds even with nothing installed.
int32_t SyncYieldCycles(uint16_t) {
    std::this_thread::yield();
    return kSyncErrNone;
}

int32_t SyncReadSystemInfo(SyncSystemInfo& info) {
    TIDE_SYNC_FORWARD(ReadSystemInfo(info))
}

namespace HSLOG20 {

// The third argument, the flags, is ignored.
int32_t AddEntry(const char* text, int32_t activity, int32_t) {
    TIDE_SYNC_FORWARD(AddLogEntry(text, activity))
}

}  // namespace HSLOG20
