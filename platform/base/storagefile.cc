#include "platform/base/storagefile.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>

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

}  // namespace

// One open database shared by the root storage and all its sub-storages.
class StorageFile::Database {
  public:
    explicit Database(sqlite3* db) : db_(db) {}
    ~Database() {
        for (sqlite3_stmt* stmt : statements_)
            sqlite3_finalize(stmt);
        sqlite3_close(db_);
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

    bool Exec(const char* sql) {
        return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    int batchDepth = 0;
    static constexpr int kSlots = 9;

  private:
    sqlite3* db_;
    sqlite3_stmt* statements_[kSlots] = {};
};

namespace {

enum Slot {
    kFindStorage,
    kAddStorage,
    kChildStorages,
    kStreams,
    kReadStream,
    kWriteStream,
    kRemoveStream,
    kHasStream,
    kAllStreams
};

std::string ColumnText(sqlite3_stmt* stmt, int column) {
    auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text == nullptr ? std::string() : std::string(text, sqlite3_column_bytes(stmt, column));
}

void BindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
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

// 0 when the open database is empty or one of our storages, else kStorageNotAStorage.
int CheckStorage(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    int tables = -1;
    int appId = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema", -1, &stmt, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        tables = sqlite3_column_int(stmt, 0);
    }
    sqlite3_finalize(stmt);
    stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA application_id", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        appId = sqlite3_column_int(stmt, 0);
    }
    sqlite3_finalize(stmt);
    if (tables < 0)
        return kStorageNotAStorage;  // not a database at all
    if (tables == 0)
        return kStorageOk;  // a new, empty file
    return appId == kApplicationId ? kStorageOk : kStorageNotAStorage;
}

}  // namespace

StorageFile::StorageFile() = default;

StorageFile::StorageFile(std::shared_ptr<Database> db, std::string path, uint16_t mode)
    : db_(std::move(db)), path_(std::move(path)), mode_(mode), error_(kStorageOk) {}

StorageFile::~StorageFile() = default;

int StorageFile::Open(const std::string& path, uint16_t mode) {
    db_.reset();
    path_.clear();
    mode_ = mode;
    bool writes = mode == kStorageOpenOrCreate || (mode & kStorageWrite) != 0;
    if (!FileExists(path)) {
        if (!writes)
            return error_ = kStorageNotFound;
        if (!CreatePrivateFile(path))
            return error_ = kStorageAccessDenied;
    }
    sqlite3* raw = nullptr;
    int flags = (writes ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    auto db = std::make_shared<Database>(raw);
    if (rc != SQLITE_OK)
        return error_ = kStorageAccessDenied;
    sqlite3_busy_timeout(raw, 5000);
    if (int check = CheckStorage(raw); check != kStorageOk)
        return error_ = check;
    if (writes) {
        // WAL with NORMAL sync survives a killed process; every write is its own transaction.
        if (!db->Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;") ||
            !db->Exec("BEGIN IMMEDIATE") || !db->Exec(kSchema) ||
            !db->Exec(("PRAGMA application_id=" + std::to_string(kApplicationId)).c_str()) ||
            !db->Exec("COMMIT")) {
            return error_ = kStorageIoError;
        }
    }
    db_ = std::move(db);
    return error_ = kStorageOk;
}

std::shared_ptr<StorageFile> StorageFile::OpenStorage(std::string_view name, uint16_t mode,
                                                      int& error) {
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
        if (!IsWritable()) {
            error = kStorageAccessDenied;
            return nullptr;
        }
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
        sqlite3_reset(add);
        if (rc != SQLITE_DONE) {
            error = kStorageIoError;
            return nullptr;
        }
    }
    error = kStorageOk;
    // A sub-storage never has more access than its parent.
    uint16_t granted = IsWritable() ? mode : kStorageRead;
    return std::shared_ptr<StorageFile>(new StorageFile(db_, std::move(path), granted));
}

std::vector<StorageEntry> StorageFile::Entries() const {
    std::vector<StorageEntry> entries;
    if (error_ != kStorageOk)
        return entries;
    sqlite3_stmt* streams =
        db_->Statement(kStreams, "SELECT name FROM stream WHERE storage = ?1 ORDER BY seq");
    if (streams != nullptr) {
        BindText(streams, 1, path_);
        while (sqlite3_step(streams) == SQLITE_ROW) {
            entries.push_back({ColumnText(streams, 0), false});
        }
        sqlite3_reset(streams);
    }
    sqlite3_stmt* storages =
        db_->Statement(kChildStorages, "SELECT name FROM storage WHERE parent = ?1");
    if (storages != nullptr) {
        BindText(storages, 1, path_);
        while (sqlite3_step(storages) == SQLITE_ROW) {
            entries.push_back({ColumnText(storages, 0), true});
        }
        sqlite3_reset(storages);
    }
    return entries;
}

bool StorageFile::HasStream(std::string_view name) const {
    if (error_ != kStorageOk)
        return false;
    sqlite3_stmt* stmt =
        db_->Statement(kHasStream, "SELECT 1 FROM stream WHERE storage = ?1 AND name = ?2");
    if (stmt == nullptr)
        return false;
    BindText(stmt, 1, path_);
    BindText(stmt, 2, name);
    bool found = sqlite3_step(stmt) == SQLITE_ROW;
    sqlite3_reset(stmt);
    return found;
}

int StorageFile::ReadStream(std::string_view name, std::vector<uint8_t>& out) const {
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
    if (error_ != kStorageOk)
        return error_;
    sqlite3_stmt* stmt = db_->Statement(
        kAllStreams, "SELECT name, data FROM stream WHERE storage = ?1 ORDER BY seq");
    if (stmt == nullptr)
        return kStorageIoError;
    BindText(stmt, 1, path_);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        auto data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, 1));
        const auto size = static_cast<size_t>(sqlite3_column_bytes(stmt, 1));
        const std::string name = ColumnText(stmt, 0);
        visit(name, data ? std::span<const uint8_t>(data, size) : std::span<const uint8_t>());
    }
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE ? kStorageOk : kStorageIoError;
}

int StorageFile::WriteStream(std::string_view name, std::span<const uint8_t> bytes) {
    if (error_ != kStorageOk)
        return error_;
    if (!IsWritable())
        return kStorageAccessDenied;
    sqlite3_stmt* stmt =
        db_->Statement(kWriteStream,
                       "INSERT INTO stream(storage, name, data) VALUES(?1, ?2, ?3)"
                       " ON CONFLICT(storage, name) DO UPDATE SET data = excluded.data");
    if (stmt == nullptr)
        return kStorageIoError;
    BindText(stmt, 1, path_);
    BindText(stmt, 2, name);
    // An empty stream is a zero-length blob, never NULL.
    static const uint8_t kNothing = 0;
    sqlite3_bind_blob(stmt, 3, bytes.empty() ? &kNothing : bytes.data(),
                      static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE ? kStorageOk : kStorageIoError;
}

int StorageFile::RemoveStream(std::string_view name) {
    if (error_ != kStorageOk)
        return error_;
    if (!IsWritable())
        return kStorageAccessDenied;
    sqlite3_stmt* stmt =
        db_->Statement(kRemoveStream, "DELETE FROM stream WHERE storage = ?1 AND name = ?2");
    if (stmt == nullptr)
        return kStorageIoError;
    BindText(stmt, 1, path_);
    BindText(stmt, 2, name);
    int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        return kStorageIoError;
    return sqlite3_changes(db_->Handle()) > 0 ? kStorageOk : kStorageNotFound;
}

int StorageFile::BeginBatch() {
    if (error_ != kStorageOk)
        return error_;
    if (db_->batchDepth++ == 0 && !db_->Exec("BEGIN IMMEDIATE")) {
        db_->batchDepth = 0;
        return kStorageIoError;
    }
    return kStorageOk;
}

int StorageFile::CommitBatch() {
    if (error_ != kStorageOk)
        return error_;
    if (db_->batchDepth == 0)
        return kStorageOk;
    if (--db_->batchDepth == 0 && !db_->Exec("COMMIT")) {
        db_->Exec("ROLLBACK");
        return kStorageIoError;
    }
    return kStorageOk;
}
