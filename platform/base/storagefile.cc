#include "platform/base/storagefile.h"

#include <fcntl.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Marks a database as one of our storages ("TWST").
constexpr int kApplicationId = 0x54575354;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS storage(path TEXT PRIMARY KEY, parent TEXT NOT NULL,"
    " name TEXT NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS stream(seq INTEGER PRIMARY KEY, storage TEXT NOT NULL,"
    " name TEXT NOT NULL, data BLOB NOT NULL, UNIQUE(storage, name));"
    "CREATE INDEX IF NOT EXISTS storage_parent ON storage(parent);";

// Sub-storage names may hold any byte; "/" separates levels in a path, so it and the escape
// character are escaped.
std::string EscapeName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '%') {
            out += "%25";
        } else if (c == '/') {
            out += "%2F";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Readers wait this long for another process's lock before the file counts as locked.
constexpr int kBusyWaitMs = 5000;

// A full disk, or a file-size limit, which looks the same from here.
bool NoRoom(sqlite3* db, int rc) {
    if ((rc & 0xff) == SQLITE_FULL)
        return true;
    if ((rc & 0xff) != SQLITE_IOERR)
        return false;
    const int error = sqlite3_system_errno(db);
    return error == ENOSPC || error == EFBIG || error == EDQUOT;
}

// The error code of a failed SQLite call. While a file is judged at its open a damaged file is
// no storage of ours; once it was accepted, damage found later is an I/O error. A file that is
// locked, protected or cannot get its lock files is never judged: that is an access error.
int ErrorOf(sqlite3* db, int rc, bool judging) {
    if (NoRoom(db, rc))
        return kStorageDiskFull;
    switch (rc & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            return judging ? kStorageNotAStorage : kStorageIoError;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_PERM:
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_AUTH:
            return kStorageAccessDenied;
        case SQLITE_IOERR: {
            const int error = sqlite3_system_errno(db);
            return error == EACCES || error == EPERM || error == EROFS ? kStorageAccessDenied
                                                                       : kStorageIoError;
        }
        default:
            return kStorageIoError;
    }
}

struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using DatabaseHandle = std::unique_ptr<sqlite3, CloseDatabase>;

// The log is copied back into the file once it holds this many pages, as SQLite itself would.
constexpr int kCheckpointPages = 1000;

// Copies the write-ahead log back into the file on a thread of its own, over a connection of
// its own, so that the commit that fills the log returns without waiting for the copy and its
// syncs. The copy is SQLite's passive checkpoint: it runs beside readers and writers, copies only
// committed pages, and a process killed during it leaves the log to be copied at the next open,
// so what a commit keeps is kept exactly as when the committing connection copies it. The thread
// runs only while there is copying to do.
class Checkpointer {
  public:
    explicit Checkpointer(std::string path) : path_(std::move(path)) {}
    ~Checkpointer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        if (thread_.joinable())
            thread_.join();
    }
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    // Asks for a copy; false when no thread could be started for it.
    bool Wake() {
        std::lock_guard<std::mutex> lock(mutex_);
        asked_ = true;
        if (running_)
            return true;
        if (thread_.joinable())
            thread_.join();  // it has ended, or is closing its connection
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            asked_ = false;
            return false;
        }
        running_ = true;
        return true;
    }

  private:
    void Run() {
        DatabaseHandle handle;
        sqlite3* raw = nullptr;
        // Failures only leave the log longer: the next commit that fills it asks again.
        if (sqlite3_open_v2(path_.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr) == SQLITE_OK) {
            handle.reset(raw);
            // A connection finds the log on its first read.
            sqlite3_exec(raw, "SELECT 1 FROM sqlite_schema LIMIT 1", nullptr, nullptr, nullptr);
        } else {
            sqlite3_close(raw);
        }
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!asked_ || stop_ || !handle) {
                    running_ = false;
                    return;
                }
                asked_ = false;
            }
            sqlite3_wal_checkpoint_v2(handle.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                      nullptr);
        }
    }

    const std::string path_;
    std::mutex mutex_;
    bool asked_ = false;
    bool running_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace

// One open database shared by the root storage and all its sub-storages.
class StorageFile::Database {
  public:
    explicit Database(sqlite3* db) : db_(db) {}
    ~Database() {
        checkpointer_.reset();  // before the last connection closes, which copies the rest
        for (sqlite3_stmt* stmt : statements_)
            sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }

    // Commits leave the copying of a full log to a thread of their own (Checkpointer).
    void CheckpointAside(const std::string& path) {
        checkpointer_ = std::make_unique<Checkpointer>(path);
        sqlite3_wal_hook(db_, &Database::Committed, this);
    }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sqlite3* Handle() const { return db_; }

    // A cached prepared statement, reset and ready to bind.
    sqlite3_stmt* Statement(int slot, const char* sql) {
        assert(slot >= 0 && slot < kSlots && "statement slot out of range");
        sqlite3_stmt*& stmt = statements_[slot];
        if (stmt == nullptr) {
            if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK)
                return nullptr;
        } else {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
        return stmt;
    }

    // 0, or the SQLite result code.
    int Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

    // The error code of the last failed call on this database.
    int LastError() const { return ErrorOf(db_, sqlite3_errcode(db_), false); }

    // Whether the open batch is lost: rolled back by us, or by SQLite itself after a full disk
    // or an I/O error, when the transaction is gone while the batch still counts as open.
    bool BatchLost() {
        if (batchDepth > 0 && !batchFailed && sqlite3_get_autocommit(db_) != 0)
            batchFailed = true;
        return batchDepth > 0 && batchFailed;
    }
    // Drops what is left of a lost batch's transaction.
    void EndLostBatch() {
        if (sqlite3_get_autocommit(db_) == 0)
            Exec("ROLLBACK");
    }

    int batchDepth = 0;
    bool batchFailed = false;
    StorageWriteQueue* queue = nullptr;  // while one is open
    static constexpr int kSlots = 13;

  private:
    // After every commit to the log, with the pages it now holds.
    static int Committed(void* self, sqlite3* db, const char* name, int pages) {
        auto* database = static_cast<Database*>(self);
        if (pages >= kCheckpointPages && !database->checkpointer_->Wake())
            sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return SQLITE_OK;
    }

    sqlite3* db_;
    sqlite3_stmt* statements_[kSlots] = {};
    std::unique_ptr<Checkpointer> checkpointer_;
};

namespace {

enum Slot {
    kFindStorage,
    kAddStorage,
    kChildStorages,
    kStreams,
    kReadStream,
    kWriteStream,
    kWriteStreams,
    kRemoveStream,
    kHasStream,
    kAllStreams,
    kAllStreamsInTable,
    kLastSeq,
    kCountSome
};

// A storage holding at least this share of the file's streams is read in one pass over the
// whole table: through the index its rows come in the order of their names and must be sorted
// back into the order they were made, which costs several times a row of the pass.
constexpr int64_t kTableShare = 8;

// Tables of this many rows are first looked at in a few places (HoldsMostRows).
constexpr int64_t kSampledRows = 4096;

// Whether the storage at `path` holds most of a table of `rows` rows, by the rows at evenly
// spaced places of it: counting a large storage's rows through the index costs a tenth of
// reading them. It can be wrong only in what the read costs, never in what it reads.
bool HoldsMostRows(sqlite3* db, const std::string& path, int64_t rows) {
    constexpr int kSamples = 32;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT storage = ?1 FROM stream WHERE seq >= ?2 ORDER BY seq LIMIT 1",
                           -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    sqlite3_bind_text(stmt, 1, path.data(), static_cast<int>(path.size()), SQLITE_STATIC);
    int held = 0;
    for (int i = 0; i < kSamples; ++i) {
        sqlite3_bind_int64(stmt, 2, 1 + rows * i / kSamples);
        if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int(stmt, 0) == 1)
            ++held;
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    return held * 2 > kSamples;
}

std::string ColumnText(sqlite3_stmt* stmt, int column) {
    auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text == nullptr ? std::string() : std::string(text, sqlite3_column_bytes(stmt, column));
}

void BindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Binds without a copy: `text` must stay until the bindings are cleared or bound again.
void BindStatic(sqlite3_stmt* stmt, int index, std::string_view text) {
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

constexpr const char* kWriteStreamSql =
    "INSERT INTO stream(storage, name, data) VALUES(?1, ?2, ?3)"
    " ON CONFLICT(storage, name) DO UPDATE SET data = excluded.data";

// A run of writes goes into the file this many rows to a statement: SQLite's fixed cost of a
// statement (its start, cursors and end) is a large part of a one-row insert, and a group pays
// it once. The rows, their order and the pages they make are those of the writes made one by
// one.
constexpr size_t kGroupWrites = 64;

// kWriteStreamSql for kGroupWrites rows: the storage is ?1 in each, row i binds its name and
// bytes to ?(2 + 2i) and ?(3 + 2i).
const std::string& GroupWriteSql() {
    static const std::string sql = [] {
        std::string text = "INSERT INTO stream(storage, name, data) VALUES";
        for (size_t i = 0; i < kGroupWrites; ++i) {
            text += i == 0 ? "(?1, ?" : ", (?1, ?";
            text += std::to_string(2 + 2 * i) + ", ?" + std::to_string(3 + 2 * i) + ")";
        }
        return text + " ON CONFLICT(storage, name) DO UPDATE SET data = excluded.data";
    }();
    return sql;
}

// An empty stream is a zero-length blob, never NULL.
void BindBytes(sqlite3_stmt* stmt, int index, std::span<const uint8_t> bytes) {
    static const uint8_t kNothing = 0;
    sqlite3_bind_blob(stmt, index, bytes.empty() ? &kNothing : bytes.data(),
                      static_cast<int>(bytes.size()), SQLITE_STATIC);
}

// Creates the file with owner-only permissions, so the database (and its WAL files, which
// inherit the mode) are never readable by others.
bool CreatePrivateFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST;
    ::close(fd);
    return true;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The one integer `sql` answers, as a SQLite result code.
int QueryInt(sqlite3* db, const char* sql, int& value) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            value = sqlite3_column_int(stmt, 0);
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            rc = SQLITE_ERROR;
        }
    }
    sqlite3_finalize(stmt);
    return rc;
}

// Judges an open database: 0 when it is empty or one of our storages (then `ours` is set),
// kStorageNotAStorage when it is not, or the error that kept it from being read.
int CheckStorage(sqlite3* db, bool& ours) {
    ours = false;
    int tables = 0;
    int appId = 0;
    int rc = QueryInt(db, "SELECT count(*) FROM sqlite_schema", tables);
    if (rc == SQLITE_OK)
        rc = QueryInt(db, "PRAGMA application_id", appId);
    if (rc != SQLITE_OK)
        return ErrorOf(db, rc, true);
    if (tables == 0)
        return kStorageOk;  // a new, empty file
    if (appId != kApplicationId)
        return kStorageNotAStorage;
    ours = true;
    return kStorageOk;
}

// Whether the tables and index of a storage are all there.
bool HasSchema(sqlite3* db) {
    int objects = 0;
    return QueryInt(db,
                    "SELECT count(*) FROM sqlite_schema"
                    " WHERE name IN ('storage', 'stream', 'storage_parent')",
                    objects) == SQLITE_OK &&
           objects == 3;
}

// Opens the database at `path` with `flags`; the handle is closed with `out`, even on failure.
int OpenHandle(const std::string& path, int flags, DatabaseHandle& out) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    out.reset(raw);
    if (rc != SQLITE_OK)
        return ErrorOf(raw, rc, true);
    sqlite3_busy_timeout(raw, kBusyWaitMs);
    return kStorageOk;
}

}  // namespace

StorageFile::StorageFile() = default;

StorageFile::StorageFile(std::shared_ptr<Database> db, std::string path, uint16_t mode, bool noRoom)
    : db_(std::move(db)),
      path_(std::move(path)),
      mode_(mode),
      noRoom_(noRoom),
      error_(kStorageOk) {}

StorageFile::~StorageFile() = default;

void StorageFile::Settle() const {
    if (db_ && db_->queue)
        db_->queue->Settle();
}

int StorageFile::Open(const std::string& path, uint16_t mode) {
    Settle();
    db_.reset();
    path_.clear();
    mode_ = mode;
    noRoom_ = false;
    bool writes = mode == kStorageOpenOrCreate || (mode & kStorageWrite) != 0;
    if (!FileExists(path)) {
        if (!writes)
            return error_ = kStorageNotFound;
        if (!CreatePrivateFile(path))
            return error_ = kStorageAccessDenied;
    }
    return error_ = OpenDatabase(path, writes);
}

int StorageFile::OpenDatabase(const std::string& path, bool writes) {
    // Judged over a read-only connection: a file that is not ours stays exactly as it was, its
    // write-ahead log included (a read-write connection merges the log into it when it closes).
    DatabaseHandle handle;
    bool ours = false;
    int error = OpenHandle(path, SQLITE_OPEN_READONLY, handle);
    if (error == kStorageOk)
        error = CheckStorage(handle.get(), ours);
    if (error == kStorageDiskFull) {
        // No room even for the shared index of the write-ahead log (the -shm file) that every
        // reader needs: read with the index in memory, which keeps the file to this process
        // while it is open. Nothing is written: no change, no checkpoint when it closes.
        handle.reset();
        error = OpenHandle(path, SQLITE_OPEN_READWRITE, handle);
        if (error != kStorageOk)
            return error;
        sqlite3_db_config(handle.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        if (int rc =
                sqlite3_exec(handle.get(), "PRAGMA locking_mode=EXCLUSIVE; PRAGMA query_only=1",
                             nullptr, nullptr, nullptr);
            rc != SQLITE_OK) {
            return ErrorOf(handle.get(), rc, false);
        }
        if ((error = CheckStorage(handle.get(), ours)) != kStorageOk)
            return error;
        if (!ours)
            return kStorageDiskFull;  // nothing to read, and no room to make it a storage
        db_ = std::make_shared<Database>(handle.release());
        mode_ = kStorageRead;
        noRoom_ = writes;
        return kStorageOk;
    }
    if (error != kStorageOk)
        return error;
    if (!writes) {
        db_ = std::make_shared<Database>(handle.release());
        return kStorageOk;
    }

    handle.reset();
    if ((error = OpenHandle(path, SQLITE_OPEN_READWRITE, handle)) != kStorageOk)
        return error;
    if (sqlite3_db_readonly(handle.get(), "main") == 1)
        return kStorageAccessDenied;  // the file itself is write-protected
    auto db = std::make_shared<Database>(handle.release());
    // WAL with NORMAL sync survives a killed process; every write is its own transaction. A
    // storage of ours needs no write to open, so a full disk refuses only its changes.
    int rc = db->Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    if (rc == SQLITE_OK && !(ours && HasSchema(db->Handle()))) {
        rc = db->Exec("BEGIN IMMEDIATE");
        if (rc == SQLITE_OK)
            rc = db->Exec(kSchema);
        if (rc == SQLITE_OK)
            rc = db->Exec(("PRAGMA application_id=" + std::to_string(kApplicationId)).c_str());
        if (rc == SQLITE_OK)
            rc = db->Exec("COMMIT");
    }
    if (rc != SQLITE_OK)
        return db->LastError();
    db->CheckpointAside(path);
    db_ = std::move(db);
    return kStorageOk;
}

int StorageFile::RefuseChange() const {
    if (error_ != kStorageOk)
        return error_;
    if (!IsWritable())
        return noRoom_ ? kStorageDiskFull : kStorageAccessDenied;
    if (db_->BatchLost())
        return kStorageBatchFailed;
    return kStorageOk;
}

std::shared_ptr<StorageFile> StorageFile::OpenStorage(std::string_view name, uint16_t mode,
                                                      int& error) {
    Settle();
    if (error_ != kStorageOk) {
        error = error_;
        return nullptr;
    }
    std::string path = path_ + "/" + EscapeName(name);
    sqlite3_stmt* find = db_->Statement(kFindStorage, "SELECT 1 FROM storage WHERE path = ?1");
    if (find == nullptr) {
        error = kStorageIoError;
        return nullptr;
    }
    BindText(find, 1, path);
    bool exists = sqlite3_step(find) == SQLITE_ROW;
    sqlite3_reset(find);
    bool writes = mode == kStorageOpenOrCreate || (mode & kStorageWrite) != 0;
    if (!exists) {
        if (!writes) {
            error = kStorageNotFound;
            return nullptr;
        }
        if ((error = RefuseChange()) != kStorageOk)
            return nullptr;
        sqlite3_stmt* add = db_->Statement(
            kAddStorage, "INSERT INTO storage(path, parent, name) VALUES(?1, ?2, ?3)");
        if (add == nullptr) {
            error = kStorageIoError;
            return nullptr;
        }
        BindText(add, 1, path);
        BindText(add, 2, path_);
        BindText(add, 3, name);
        int rc = sqlite3_step(add);
        if (rc != SQLITE_DONE)
            error = db_->LastError();
        sqlite3_reset(add);
        if (rc != SQLITE_DONE)
            return nullptr;
    }
    error = kStorageOk;
    // A sub-storage never has more access than its parent.
    uint16_t granted = IsWritable() ? mode : kStorageRead;
    return std::shared_ptr<StorageFile>(
        new StorageFile(db_, std::move(path), granted, noRoom_ && writes));
}

std::vector<StorageEntry> StorageFile::Entries(int& error) const {
    Settle();
    std::vector<StorageEntry> entries;
    if ((error = error_) != kStorageOk)
        return entries;
    const auto collect = [&](int slot, const char* sql, bool isStorage) {
        sqlite3_stmt* stmt = db_->Statement(slot, sql);
        if (stmt == nullptr)
            return kStorageIoError;
        BindText(stmt, 1, path_);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            entries.push_back({ColumnText(stmt, 0), isStorage});
        const int result = rc == SQLITE_DONE ? kStorageOk : db_->LastError();
        sqlite3_reset(stmt);
        return result;
    };
    error = collect(kStreams, "SELECT name FROM stream WHERE storage = ?1 ORDER BY seq", false);
    if (error == kStorageOk)
        error = collect(kChildStorages, "SELECT name FROM storage WHERE parent = ?1", true);
    if (error != kStorageOk)
        entries.clear();  // a part would look like the whole
    return entries;
}

bool StorageFile::HasStream(std::string_view name, int& error) const {
    Settle();
    if ((error = error_) != kStorageOk)
        return false;
    sqlite3_stmt* stmt =
        db_->Statement(kHasStream, "SELECT 1 FROM stream WHERE storage = ?1 AND name = ?2");
    if (stmt == nullptr) {
        error = kStorageIoError;
        return false;
    }
    BindText(stmt, 1, path_);
    BindText(stmt, 2, name);
    const int rc = sqlite3_step(stmt);
    error = rc == SQLITE_ROW || rc == SQLITE_DONE ? kStorageOk : db_->LastError();
    sqlite3_reset(stmt);
    return rc == SQLITE_ROW;
}

int StorageFile::ReadStream(std::string_view name, std::vector<uint8_t>& out) const {
    Settle();
    out.clear();
    if (error_ != kStorageOk)
        return error_;
    sqlite3_stmt* stmt =
        db_->Statement(kReadStream, "SELECT data FROM stream WHERE storage = ?1 AND name = ?2");
    if (stmt == nullptr)
        return kStorageIoError;
    BindText(stmt, 1, path_);
    BindText(stmt, 2, name);
    int rc = sqlite3_step(stmt);
    int result = kStorageNotFound;
    if (rc == SQLITE_ROW) {
        auto data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, 0));
        if (data != nullptr)
            out.assign(data, data + sqlite3_column_bytes(stmt, 0));
        result = kStorageOk;
    } else if (rc != SQLITE_DONE) {
        result = kStorageIoError;
    }
    sqlite3_reset(stmt);
    return result;
}

int StorageFile::ReadAllStreams(
    const std::function<void(std::string_view, std::span<const uint8_t>)>& visit) const {
    return ReadAllStreams(visit, [](size_t) {});
}

int StorageFile::ReadAllStreams(
    const std::function<void(std::string_view, std::span<const uint8_t>)>& visit,
    const std::function<void(size_t)>& expect) const {
    Settle();
    if (error_ != kStorageOk)
        return error_;
    // The rows the file has made bound how many it holds; counting this storage's stops there.
    int64_t rows = 0;
    if (sqlite3_stmt* last = db_->Statement(kLastSeq, "SELECT max(seq) FROM stream")) {
        if (sqlite3_step(last) == SQLITE_ROW)
            rows = sqlite3_column_int64(last, 0);
        sqlite3_reset(last);
    }
    bool wholeTable = false;
    int64_t most = rows;
    if (rows >= kSampledRows && HoldsMostRows(db_->Handle(), path_, rows)) {
        wholeTable = true;
    } else if (rows / kTableShare > 0) {
        sqlite3_stmt* count = db_->Statement(
            kCountSome, "SELECT count(*) FROM (SELECT 1 FROM stream WHERE storage = ?1 LIMIT ?2)");
        if (count == nullptr)
            return kStorageIoError;
        BindText(count, 1, path_);
        sqlite3_bind_int64(count, 2, rows / kTableShare);
        if (sqlite3_step(count) == SQLITE_ROW) {
            const int64_t counted = sqlite3_column_int64(count, 0);
            wholeTable = counted >= rows / kTableShare;
            if (!wholeTable)
                most = counted;
        }
        sqlite3_reset(count);
    }
    // "+storage" keeps the planner off the index: the table's own order is the order wanted.
    sqlite3_stmt* stmt =
        wholeTable
            ? db_->Statement(kAllStreamsInTable,
                             "SELECT name, data FROM stream WHERE +storage = ?1 ORDER BY seq")
            : db_->Statement(kAllStreams,
                             "SELECT name, data FROM stream WHERE storage = ?1 ORDER BY seq");
    if (stmt == nullptr)
        return kStorageIoError;
    BindText(stmt, 1, path_);
    expect(static_cast<size_t>(std::max<int64_t>(most, 0)));
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        auto data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, 1));
        const auto size = static_cast<size_t>(sqlite3_column_bytes(stmt, 1));
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        const std::string_view nameView =
            name ? std::string_view(name, static_cast<size_t>(sqlite3_column_bytes(stmt, 0)))
                 : std::string_view();
        visit(nameView, data ? std::span<const uint8_t>(data, size) : std::span<const uint8_t>());
    }
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE ? kStorageOk : kStorageIoError;
}

class StorageFile::WriteRun {
  public:
    explicit WriteRun(StorageFile& storage) : storage_(&storage) {}
    ~WriteRun() {
        // Before the bytes bound last go.
        if (stmt_ != nullptr)
            sqlite3_clear_bindings(stmt_);
        if (group_ != nullptr)
            sqlite3_clear_bindings(group_);
    }
    WriteRun(const WriteRun&) = delete;
    WriteRun& operator=(const WriteRun&) = delete;

    // As WriteStreamNow.
    int Write(std::string_view name, std::span<const uint8_t> bytes) {
        if (int refused = storage_->RefuseChange(); refused != kStorageOk)
            return refused;
        if (stmt_ == nullptr) {
            stmt_ = storage_->db_->Statement(kWriteStream, kWriteStreamSql);
            if (stmt_ == nullptr)
                return kStorageIoError;
            BindStatic(stmt_, 1, storage_->path_);
        }
        // Bound in place: the step copies them into the row, and the run clears the bindings
        // before the caller's bytes go.
        BindStatic(stmt_, 2, name);
        BindBytes(stmt_, 3, bytes);
        const int rc = sqlite3_step(stmt_);
        const int result = rc == SQLITE_DONE ? kStorageOk : storage_->db_->LastError();
        sqlite3_reset(stmt_);
        return result;
    }

    // Whether writes may go in groups: inside a batch, which is kept or lost as a whole anyway.
    // Outside one each write is a transaction of its own, as WriteStream makes it.
    bool Groups() const { return storage_->db_->batchDepth > 0; }

    // As Write of kGroupWrites streams in a row, `at(i)` giving the name and bytes of the i-th,
    // in one statement. False when it failed: SQLite then undid the statement whole, so none of
    // them is made and each is to be written alone to learn which fail.
    template <class At>
    bool WriteGroup(At at) {
        if (storage_->RefuseChange() != kStorageOk)
            return false;
        if (group_ == nullptr) {
            group_ = storage_->db_->Statement(kWriteStreams, GroupWriteSql().c_str());
            if (group_ == nullptr)
                return false;
            BindStatic(group_, 1, storage_->path_);
        }
        for (size_t i = 0; i < kGroupWrites; ++i) {
            const std::pair<std::string_view, std::span<const uint8_t>> write = at(i);
            const int index = static_cast<int>(2 + 2 * i);
            BindStatic(group_, index, write.first);
            BindBytes(group_, index + 1, write.second);
        }
        const int rc = sqlite3_step(group_);
        sqlite3_reset(group_);
        return rc == SQLITE_DONE;
    }

  private:
    StorageFile* storage_;
    sqlite3_stmt* stmt_ = nullptr;
    sqlite3_stmt* group_ = nullptr;
};

int StorageFile::WriteStream(std::string_view name, std::span<const uint8_t> bytes) {
    Settle();
    return WriteStreamNow(name, bytes);
}

int StorageFile::WriteStreamNow(std::string_view name, std::span<const uint8_t> bytes) {
    return WriteRun(*this).Write(name, bytes);
}

int StorageFile::RemoveStream(std::string_view name) {
    Settle();
    if (int refused = RefuseChange(); refused != kStorageOk)
        return refused;
    sqlite3_stmt* stmt =
        db_->Statement(kRemoveStream, "DELETE FROM stream WHERE storage = ?1 AND name = ?2");
    if (stmt == nullptr)
        return kStorageIoError;
    BindText(stmt, 1, path_);
    BindText(stmt, 2, name);
    int rc = sqlite3_step(stmt);
    const int result = rc == SQLITE_DONE ? kStorageOk : db_->LastError();
    sqlite3_reset(stmt);
    if (result != kStorageOk)
        return result;
    return sqlite3_changes(db_->Handle()) > 0 ? kStorageOk : kStorageNotFound;
}

int StorageFile::BeginBatch() {
    Settle();
    if (int refused = RefuseChange(); refused != kStorageOk)
        return refused;  // a batch nested in a lost one is never opened
    if (db_->batchDepth == 0) {
        if (db_->Exec("BEGIN IMMEDIATE") != SQLITE_OK)
            return db_->LastError();
        db_->batchFailed = false;
    }
    ++db_->batchDepth;
    return kStorageOk;
}

int StorageFile::CommitBatch() {
    Settle();
    if (error_ != kStorageOk)
        return error_;
    Database& db = *db_;
    if (db.batchDepth == 0)
        return kStorageOk;
    const bool lost = db.BatchLost();
    if (--db.batchDepth > 0)
        return lost ? kStorageBatchFailed : kStorageOk;
    if (lost) {
        db.EndLostBatch();
        return kStorageBatchFailed;
    }
    if (db.Exec("COMMIT") != SQLITE_OK) {
        const int error = db.LastError();
        db.EndLostBatch();
        return error;
    }
    return kStorageOk;
}

int StorageFile::RollbackBatch() {
    Settle();
    if (error_ != kStorageOk)
        return error_;
    Database& db = *db_;
    if (db.batchDepth == 0)
        return kStorageOk;
    // Undone at once, so the rest of an outer batch cannot reach the file either.
    db.batchFailed = true;
    db.EndLostBatch();
    --db.batchDepth;
    return kStorageOk;
}

// The thread of a StorageWriteQueue. Writes are handed over in chunks, so that the thread is
// woken once for many; made chunks come back to be filled again.
class StorageWriteQueue::Thread {
  public:
    // Writes handed over at once.
    static constexpr size_t kChunkWrites = 128;
    static_assert(kChunkWrites % kGroupWrites == 0, "whole chunks go in groups");

    // With `alone`, no thread is started: each chunk is made by the caller once it is full, as
    // the thread would make it (for a caller that may run on one processor only, where a
    // second thread would only take turns with it).
    Thread(StorageFile& storage, bool alone) : storage_(&storage), filling_(NewChunk()) {
        if (!alone)
            thread_ = std::thread([this] { Run(); });  // throws when none can be started
    }
    ~Thread() {
        Settle();
        if (!thread_.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        ready_.notify_one();
        thread_.join();
    }
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    void Write(std::string_view name, std::span<const uint8_t> bytes, uint32_t tag) {
        Chunk& chunk = *filling_;
        const size_t offset = chunk.bytes.size();
        chunk.bytes.insert(chunk.bytes.end(), bytes.begin(), bytes.end());
        Add(chunk, name, offset, tag);
    }

    // The bytes of the chunk being filled, where an InPlace writes its bytes after the last
    // write's; an opaque handle of the chunk for Append and Drop.
    std::vector<uint8_t>& Filling(void*& chunk) {
        chunk = filling_.get();
        return filling_->bytes;
    }
    // Hands over the write whose bytes an InPlace put into `chunk` from `offset` to the end:
    // as Write, while no Settle came between (the chunk is still the one being filled).
    void Append([[maybe_unused]] void* chunk, std::string_view name, size_t offset, uint32_t tag) {
        assert(chunk == filling_.get() && "the chunk being filled when the bytes began");
        Add(*filling_, name, offset, tag);
    }
    // Drops the bytes an InPlace put into `chunk` after its last write's (a Settle meanwhile
    // may have made and emptied it: then all of them).
    static void Drop(void* chunk) {
        Chunk& c = *static_cast<Chunk*>(chunk);
        c.bytes.resize(c.entries.empty() ? 0 : c.entries.back().offset + c.entries.back().size);
    }
    // How often Settle was called: an InPlace's bytes stayed whole while this stays the same.
    uint64_t Settles() const { return settles_; }

    // Makes every write handed over. What the thread has not begun, and what is not yet
    // handed over, the caller makes itself once the thread is done with its chunk, in the same
    // order: it need not wait for the thread to be woken and scheduled for it.
    void Settle() {
        std::unique_lock<std::mutex> lock(mutex_);
        MakeRest(lock);
    }

    std::vector<uint32_t> TakeFailed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(failed_, {});
    }

  private:
    struct Chunk {
        struct Entry {
            size_t offset;
            size_t size;
            uint32_t nameOffset;  // in names
            uint32_t nameSize;
            uint32_t tag;
        };
        // The stream's name, kept with the others of the chunk rather than in a string of its
        // own per write.
        std::string_view NameOf(const Entry& e) const {
            return {names.data() + e.nameOffset, e.nameSize};
        }
        std::vector<Entry> entries;
        std::vector<uint8_t> bytes;
        std::string names;
    };

    // Writes the chunk's streams, noting the tags of those that fail, and empties it.
    void Make(Chunk& chunk, std::vector<uint32_t>& failed) {
        {
            StorageFile::WriteRun run(*storage_);
            const std::vector<Chunk::Entry>& entries = chunk.entries;
            const auto bytesOf = [&](const Chunk::Entry& e) {
                return std::span<const uint8_t>(chunk.bytes.data() + e.offset, e.size);
            };
            const auto alone = [&](size_t from, size_t to) {
                for (size_t i = from; i < to; ++i) {
                    if (run.Write(chunk.NameOf(entries[i]), bytesOf(entries[i])) != kStorageOk)
                        failed.push_back(entries[i].tag);
                }
            };
            size_t next = 0;
            for (; run.Groups() && next + kGroupWrites <= entries.size(); next += kGroupWrites) {
                const bool made = run.WriteGroup([&](size_t i) {
                    const Chunk::Entry& e = entries[next + i];
                    return std::pair<std::string_view, std::span<const uint8_t>>(chunk.NameOf(e),
                                                                                 bytesOf(e));
                });
                if (!made)
                    alone(next, next + kGroupWrites);
            }
            alone(next, entries.size());
        }
        chunk.entries.clear();
        chunk.bytes.clear();
        chunk.names.clear();
    }

    // The write whose bytes are the chunk's from `offset` to its end.
    void Add(Chunk& chunk, std::string_view name, size_t offset, uint32_t tag) {
        // The name first: should it throw, no entry points past the names. The entries have
        // room for a whole chunk, so the push does not throw.
        const auto nameOffset = static_cast<uint32_t>(chunk.names.size());
        chunk.names.append(name);
        chunk.entries.push_back({offset, chunk.bytes.size() - offset, nameOffset,
                                 static_cast<uint32_t>(name.size()), tag});
        if (chunk.entries.size() >= kChunkWrites)
            Hand();
    }

    static std::unique_ptr<Chunk> NewChunk() {
        auto chunk = std::make_unique<Chunk>();
        chunk->entries.reserve(kChunkWrites);
        chunk->bytes.reserve(kChunkWrites * 512);
        chunk->names.reserve(kChunkWrites * 8);
        return chunk;
    }

    void Hand() {
        if (!thread_.joinable()) {
            // Nothing is handed over: the bytes of an InPlace to come go where these were. No
            // other thread reads the failures.
            ++settles_;
            Make(*filling_, failed_);
            return;
        }
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!making_ && !handed_.empty()) {
                // The thread has not begun the chunk handed over last: mostly it has not been
                // given a processor since (a busy machine), else it is between two chunks. Waiting
                // for it would only keep more chunks in memory, each made on a processor whose
                // caches hold none of the file's pages; the caller makes them and this one itself,
                // in the same order, as Settle does (without waiting: the thread is making none).
                MakeRest(lock);
                return;
            }
            handed_.push_back(std::move(filling_));
            ++chunksHanded_;
            if (!spare_.empty()) {
                filling_ = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        ready_.notify_one();
        if (!filling_)
            filling_ = NewChunk();
    }

    // Settle's work, from `lock` holding the mutex: takes back the chunks the thread has not
    // begun, waits until it is done with the one it is making, then makes those and the one
    // being filled on the caller's thread; the thread meanwhile waits for a chunk and does not
    // use the file. The chunks taken back become spare.
    void MakeRest(std::unique_lock<std::mutex>& lock) {
        ++settles_;
        std::deque<std::unique_ptr<Chunk>> rest;  // only here: even an empty one allocates
        rest.swap(handed_);
        chunksHanded_ -= rest.size();
        made_.wait(lock, [this] { return chunksMade_ == chunksHanded_; });
        lock.unlock();
        if (rest.empty() && filling_->entries.empty())
            return;
        std::vector<uint32_t> failed;
        for (const std::unique_ptr<Chunk>& chunk : rest)
            Make(*chunk, failed);
        Make(*filling_, failed);
        lock.lock();
        failed_.insert(failed_.end(), failed.begin(), failed.end());
        for (std::unique_ptr<Chunk>& chunk : rest)
            spare_.push_back(std::move(chunk));
    }

    void Run() {
        std::vector<uint32_t> failed;
        for (;;) {
            std::unique_ptr<Chunk> chunk;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [this] { return stop_ || !handed_.empty(); });
                if (handed_.empty())
                    return;
                chunk = std::move(handed_.front());
                handed_.pop_front();
                making_ = true;
            }
            Make(*chunk, failed);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                failed_.insert(failed_.end(), failed.begin(), failed.end());
                spare_.push_back(std::move(chunk));
                ++chunksMade_;
                making_ = false;
            }
            failed.clear();
            made_.notify_one();
        }
    }

    StorageFile* storage_;
    std::unique_ptr<Chunk> filling_;  // the caller's, not yet handed over
    std::mutex mutex_;
    std::condition_variable ready_;  // a chunk was handed over, or the end
    std::condition_variable made_;   // a chunk was made
    std::deque<std::unique_ptr<Chunk>> handed_;
    std::vector<std::unique_ptr<Chunk>> spare_;
    std::vector<uint32_t> failed_;
    uint64_t chunksHanded_ = 0;
    uint64_t chunksMade_ = 0;
    uint64_t settles_ = 0;  // the caller's, as the chunks being filled
    bool making_ = false;   // the thread is making a chunk it took
    bool stop_ = false;
    std::thread thread_;
};

namespace {

// While a queue writes, the page cache is kept small, so that what it cannot hold goes to the
// log on the queue's thread (a spill, as in any large transaction) rather than all at the
// commit on the caller's. Most pages spilled are of new rows, full and not touched again: an
// import of 10,000 events leaves the log exactly as long.
constexpr int kQueueCacheKiB = 256;

// The calling thread may run on one processor only (the threads it starts inherit that).
bool OnOneProcessor() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) == 1;
}

}  // namespace

StorageWriteQueue::StorageWriteQueue(StorageFile& storage) : storage_(&storage) {
    // A file that cannot be written answers each write at once.
    if (!storage.db_ || storage.db_->queue != nullptr)
        return;
    try {
        thread_ = std::make_unique<Thread>(storage, OnOneProcessor());
    } catch (const std::system_error&) {
        return;
    }
    storage.db_->queue = this;
    database_ = storage.db_;
    // Set before anything is handed over, so only this thread uses the file meanwhile.
    sqlite3* db = database_->Handle();
    const std::string smaller = "PRAGMA cache_size=" + std::to_string(-kQueueCacheKiB);
    if (QueryInt(db, "PRAGMA cache_size", cacheSize_) != SQLITE_OK ||
        sqlite3_exec(db, smaller.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        cacheSize_ = 0;
    }
}

StorageWriteQueue::~StorageWriteQueue() {
    thread_.reset();
    if (!database_)
        return;
    database_->queue = nullptr;
    if (cacheSize_ != 0) {
        const std::string before = "PRAGMA cache_size=" + std::to_string(cacheSize_);
        sqlite3_exec(database_->Handle(), before.c_str(), nullptr, nullptr, nullptr);
    }
}

void StorageWriteQueue::Write(std::string_view name, std::span<const uint8_t> bytes, uint32_t tag) {
    if (thread_)
        thread_->Write(name, bytes, tag);
    else if (storage_->WriteStream(name, bytes) != kStorageOk)
        failed_.push_back(tag);
}

StorageWriteQueue::InPlace::InPlace(StorageWriteQueue& queue)
    : queue_(&queue),
      bytes_(queue.thread_ ? &queue.thread_->Filling(chunk_) : &queue.inPlace_),
      start_(bytes_->size()),
      settles_(queue.thread_ ? queue.thread_->Settles() : 0) {
    SetAppendSink(bytes_);
}

StorageWriteQueue::InPlace::~InPlace() {
    if (handed_)
        return;
    if (chunk_)
        Thread::Drop(chunk_);
    else
        bytes_->clear();
}

size_t StorageWriteQueue::InPlace::DoWrite(const void* data, size_t size) {
    std::vector<uint8_t>& bytes = *bytes_;
    if (size > bytes.capacity() - bytes.size())
        bytes.reserve(std::max(bytes.size() + size, bytes.capacity() * 2));
    const auto* from = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), from, from + size);
    return size;
}

bool StorageWriteQueue::InPlace::Hand(std::string_view name, uint32_t tag) {
    assert(!handed_ && "handed over once");
    if (!chunk_) {
        // Without a thread the write is made at once, as Write makes it; should it throw, the
        // end still empties the bytes, which the next stream would otherwise hand over too.
        queue_->Write(name, *bytes_, tag);
        bytes_->clear();
        handed_ = true;
        return true;
    }
    if (queue_->thread_->Settles() != settles_)
        return false;
    handed_ = true;
    queue_->thread_->Append(chunk_, name, start_, tag);
    return true;
}

std::vector<uint32_t> StorageWriteQueue::Wait() {
    if (!thread_)
        return std::exchange(failed_, {});
    thread_->Settle();
    return thread_->TakeFailed();
}

void StorageWriteQueue::Settle() {
    if (thread_)
        thread_->Settle();
}
