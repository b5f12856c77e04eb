// EmulatedHandheld: the handheld and its sync manager as the conduit sees them through the
// SYNC20 operations (sync20.h): a folder of Palm database files, one per handheld database
// (<folder>/<name>.pdb), and the sync log, one line per entry in a text file.
//
// One instance is installed at a time (the host's, or a test's); the SYNC20 and HSLOG20
// operations act on it. The changes to an open database are written to its file when the
// conduit marks it synchronised, purges it, writes its application block or closes it (and
// when the session ends), each time whole, through a temporary file and a rename: an
// interrupted run leaves each file as the last of those steps left it, and record writes cost
// no file write each.
//
//   EmulatedHandheld handheld(folder, folder / "sync.log");
//   PdbDatabase db; handheld.Load("ToDoDB", db);   // the handheld user's side
//   ... the conduit runs ...
//   handheld.LogLines();                           // what the conduit logged
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/sync/pdbfile.h"
#include "platform/sync/sync20.h"

class EmulatedHandheld {
  public:
    EmulatedHandheld(std::filesystem::path folder, std::filesystem::path logPath);
    ~EmulatedHandheld();
    EmulatedHandheld(const EmulatedHandheld&) = delete;
    EmulatedHandheld& operator=(const EmulatedHandheld&) = delete;

    // The installed handheld; null when none.
    static EmulatedHandheld* Current();

    // The handheld user's side. Load answers false (with the reason) for a database that does
    // not exist or whose file is damaged; Store writes the database's file.
    bool Load(std::string_view name, PdbDatabase& out, std::string* error = nullptr) const;
    bool Store(const PdbDatabase& db);
    std::filesystem::path PathOf(std::string_view name) const;
    // The log's lines as "<activity>\t<text>".
    std::vector<std::string> LogLines() const;

    // The next call of the named operation ("WriteRecord", "CloseDatabase", ...) answers
    // `code` without doing anything: failure paths of a conduit.
    void FailNext(std::string_view operation, int32_t code);
    // Number of Register calls not yet matched by Unregister. The last Unregister closes the
    // databases still open.
    int Registrations() const;

    // The operations behind sync20.h.
    int32_t Register(uint32_t& handle);
    int32_t Unregister(uint32_t handle);
    int32_t OpenDatabase(const char* name, uint8_t& handle);
    int32_t CreateDatabase(SyncCreateRequest& request);
    int32_t CloseDatabase(uint8_t handle);
    int32_t MarkSynchronised(uint8_t handle);
    int32_t WriteRecord(SyncRecordBuffer& record);
    int32_t DeleteRecord(SyncRecordBuffer& record);
    int32_t ReadRecordByIndex(SyncRecordBuffer& record);
    int32_t ReadNextModifiedRecord(SyncRecordBuffer& record);
    int32_t ReadAppBlock(uint8_t handle, SyncCategoryBlock& block);
    int32_t WriteAppBlock(uint8_t handle, SyncCategoryBlock& block);
    int32_t PurgeDeletedRecords(uint8_t handle);
    int32_t PurgeAllRecords(uint8_t handle);
    int32_t GetRecordCount(uint8_t handle, uint16_t& count);
    int32_t ReadSystemInfo(SyncSystemInfo& info);
    int32_t AddLogEntry(const char* text, int32_t activity);

  private:
    struct OpenDatabaseState {
        PdbDatabase db;
        size_t modifiedCursor = 0;  // next position ReadNextModifiedRecord looks at
        // Record id -> position; rebuilt after removals shift the positions.
        std::unordered_map<uint32_t, size_t> positions;
        bool positionsStale = true;
        bool unsaved = false;

        int Position(uint32_t id);
        uint32_t NewRecordId();
    };

    bool Injected(std::string_view operation, int32_t& code);
    OpenDatabaseState* Find(uint8_t handle);
    int32_t Save(const PdbDatabase& db);
    // Writes the database's file when it has unsaved changes.
    int32_t Flush(OpenDatabaseState& state);
    static int32_t FillRecord(const PdbRecord& from, SyncRecordBuffer& to);

    mutable std::mutex mutex_;
    std::filesystem::path folder_;
    std::filesystem::path logPath_;
    std::map<uint8_t, OpenDatabaseState> open_;
    std::map<std::string, int32_t, std::less<>> failures_;
    uint32_t nextRegistration_ = 1;
    int registrations_ = 0;
};
