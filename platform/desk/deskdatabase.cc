/*
 * Opens SQLite files by name and serves one table as rows held in memory. OpenRowSet matches the
 * requested columns against the table and copies the rows with their rowids into a DeskRowSet,
 * whose navigation and Get use only that copy. Writes go through Run with bound values. Insert,
 * Update and Delete change the table but not the copy, while SetCurrent changes both. A row set
 * borrows the source's connection, so the source must outlive its writes.
 */
#include "platform/desk/deskdatabase.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cctype>

namespace {

// Does not double a quote inside the name, so it relies on names that have passed
// DeskIsPlainIdentifier.
std::string Quoted(std::string_view identifier) {
    return "\"" + std::string(identifier) + "\"";
}

// Finalizes the statement on every return path; after a failed prepare the pointer is null, which
// sqlite3_finalize ignores.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

}  // namespace

bool DeskIsPlainIdentifier(std::string_view name) {
    if (name.empty() || name.size() > 64)
        return false;
    // The cast matters because isalpha and isalnum are undefined for negative values, which a
    // plain char above 0x7f can have.
    if (!std::isalpha(static_cast<unsigned char>(name[0])) && name[0] != '_')
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

std::unique_ptr<DeskDataSource> DeskDataSource::Open(const std::filesystem::path& folder,
                                                     std::string_view name, std::string& error,
                                                     bool create) {
    // The name becomes part of a path. Refusing '/' and '.' keeps the file directly in the folder:
    // "../x" fails on its first character.
    if (!DeskIsPlainIdentifier(name)) {
        error = "the data source name is not a plain name";
        return nullptr;
    }
    const std::filesystem::path path = folder / (std::string(name) + ".sqlite");
    // Must be read before the open, which may create the file; only a file that was missing has
    // its mode set below.
    const bool existed = std::filesystem::exists(path);
    if (!existed && !create) {
        error = "no data source " + std::string(name);
        return nullptr;
    }
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        // SQLite usually returns a handle even when the open fails. It holds the message, so the
        // text is copied before the handle is closed.
        error = db ? sqlite3_errmsg(db) : "cannot open the data source";
        sqlite3_close(db);
        return nullptr;
    }
    if (!existed)
        chmod(path.c_str(), 0600);
    // A statement that meets another connection's lock retries for up to 5000 ms before it fails
    // as busy.
    sqlite3_busy_timeout(db, 5000);
    return std::unique_ptr<DeskDataSource>(new DeskDataSource(db));
}

DeskDataSource::~DeskDataSource() {
    sqlite3_close(db_);
}

bool DeskDataSource::Execute(const std::string& sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    // The text belongs to SQLite, so it is copied first and then released with sqlite3_free.
    error = message ? message : "the statement failed";
    sqlite3_free(message);
    return false;
}

std::vector<std::string> DeskDataSource::Columns(std::string_view table) {
    std::vector<std::string> out;
    if (!DeskIsPlainIdentifier(table))
        return out;
    Statement s;
    const std::string sql = "PRAGMA table_info(" + Quoted(table) + ")";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s.stmt, nullptr) != SQLITE_OK)
        return out;
    while (sqlite3_step(s.stmt) == SQLITE_ROW)
        out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 1)));
    return out;
}

std::unique_ptr<DeskRowSet> DeskDataSource::OpenRowSet(std::string_view table,
                                                       const std::vector<std::string>& columns,
                                                       std::string& error) {
    // Columns also answers empty for a name that is not plain, so past this check the table name
    // can be quoted into SQL.
    const std::vector<std::string> existing = Columns(table);
    if (existing.empty()) {
        error = "no table " + std::string(table);
        return nullptr;
    }
    std::vector<std::string> present;
    // The result follows the order of the request, not of the table: asking for NAME, XYZ, FIRST
    // of a table without XYZ gives NAME, FIRST.
    for (const std::string& c : columns)
        for (const std::string& e : existing)
            if (e == c && DeskIsPlainIdentifier(c)) {
                present.push_back(c);
                break;
            }
    auto set = std::make_unique<DeskRowSet>(db_, std::string(table), present);
    // The rowid comes first, for SetCurrent to find the row by, so present[i] is result column i +
    // 1.
    std::string sql = "SELECT rowid";
    for (const std::string& c : present)
        sql += "," + Quoted(c);
    sql += " FROM " + Quoted(table) + " ORDER BY rowid";
    Statement s;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s.stmt, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db_);
        return nullptr;
    }
    int rc;
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
        std::vector<std::optional<std::string>> values;
        for (size_t i = 0; i < present.size(); ++i) {
            const auto* text = sqlite3_column_text(s.stmt, static_cast<int>(i + 1));
            values.push_back(text ? std::optional<std::string>(reinterpret_cast<const char*>(text))
                                  : std::nullopt);
        }
        set->rows_.emplace_back(sqlite3_column_int64(s.stmt, 0), std::move(values));
    }
    // The loop stops at any code but SQLITE_ROW. Only SQLITE_DONE means the table was read to its
    // end; otherwise the partial set is discarded.
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(db_);
        return nullptr;
    }
    return set;
}

DeskRowSet::DeskRowSet(sqlite3* db, std::string table, std::vector<std::string> columns)
    : db_(db), table_(std::move(table)), columns_(std::move(columns)) {}

bool DeskRowSet::HasColumn(std::string_view column) const {
    for (const std::string& c : columns_)
        if (c == column)
            return true;
    return false;
}

bool DeskRowSet::MoveFirst() {
    current_ = 0;
    return current_ < rows_.size();
}

// Stops one past the last row: with 2 rows current_ goes 0, 1, 2 and stays there, and Get then
// answers an empty string.
bool DeskRowSet::MoveNext() {
    if (current_ < rows_.size())
        ++current_;
    return current_ < rows_.size();
}

std::string DeskRowSet::Get(std::string_view column) const {
    if (current_ >= rows_.size())
        return {};
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i] == column)
            return rows_[current_].second[i].value_or(std::string());
    return {};
}

bool DeskRowSet::Run(const std::string& sql, const std::vector<std::string>& parameters) {
    Statement s;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s.stmt, nullptr) != SQLITE_OK) {
        error_ = sqlite3_errmsg(db_);
        return false;
    }
    // SQLite numbers parameters from 1, so parameters[0] binds to the first question mark.
    for (size_t i = 0; i < parameters.size(); ++i)
        sqlite3_bind_text(s.stmt, static_cast<int>(i + 1), parameters[i].c_str(),
                          static_cast<int>(parameters[i].size()), SQLITE_TRANSIENT);
    // These writes return no rows, so one step completes them. Another code is a failure, such as
    // a duplicate in a UNIQUE column.
    if (sqlite3_step(s.stmt) != SQLITE_DONE) {
        error_ = sqlite3_errmsg(db_);
        return false;
    }
    if (sqlite3_changes(db_) != 1) {
        error_ = "the row was not found";
        return false;
    }
    return true;
}

bool DeskRowSet::Insert(const Values& values) {
    std::string names, marks;
    std::vector<std::string> parameters;
    // Names, marks and parameters grow together, which keeps each value at its column's position:
    // FIRST and NAME give two names, "?,?" and two parameters. Columns outside the set are
    // skipped.
    for (const auto& [column, value] : values) {
        if (!HasColumn(column))
            continue;
        names += (names.empty() ? "" : ",") + Quoted(column);
        marks += marks.empty() ? "?" : ",?";
        parameters.push_back(value);
    }
    if (parameters.empty()) {
        error_ = "no column to write";
        return false;
    }
    return Run("INSERT INTO " + Quoted(table_) + " (" + names + ") VALUES (" + marks + ")",
               parameters);
}

bool DeskRowSet::Update(std::string_view keyColumn, const std::string& key, const Values& values) {
    if (!HasColumn(keyColumn)) {
        error_ = "no key column";
        return false;
    }
    std::string assignments;
    std::vector<std::string> parameters;
    for (const auto& [column, value] : values) {
        if (!HasColumn(column))
            continue;
        assignments += (assignments.empty() ? "" : ",") + Quoted(column) + "=?";
        parameters.push_back(value);
    }
    if (parameters.empty())
        return true;
    // The key goes last because its question mark stands in the WHERE clause, after those of SET.
    parameters.push_back(key);
    return Run(
        "UPDATE " + Quoted(table_) + " SET " + assignments + " WHERE " + Quoted(keyColumn) + "=?",
        parameters);
}

bool DeskRowSet::Delete(std::string_view keyColumn, const std::string& key) {
    if (!HasColumn(keyColumn)) {
        error_ = "no key column";
        return false;
    }
    return Run("DELETE FROM " + Quoted(table_) + " WHERE " + Quoted(keyColumn) + "=?", {key});
}

bool DeskRowSet::SetCurrent(std::string_view column, const std::string& value) {
    if (current_ >= rows_.size() || !HasColumn(column)) {
        error_ = "no current row";
        return false;
    }
    // The table is written first, and the copy changes only if that succeeds. The rowid is bound
    // as text; SQLite converts it to a number for the comparison.
    if (!Run("UPDATE " + Quoted(table_) + " SET " + Quoted(column) + "=? WHERE rowid=?",
             {value, std::to_string(rows_[current_].first)}))
        return false;
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i] == column)
            rows_[current_].second[i] = value;
    return true;
}

bool DeskEnsureAddressBook(const std::filesystem::path& folder, std::string& error) {
    auto source = DeskDataSource::Open(folder, "Addresses", error, true);
    if (!source)
        return false;
    // IF NOT EXISTS lets this run repeatedly: an existing table keeps its rows. The column names
    // must agree with those in kDeskAddressFields.
    return source->Execute(
        "CREATE TABLE IF NOT EXISTS address (ID TEXT UNIQUE, COMPANY TEXT, FIRST TEXT, NAME TEXT,"
        " TITLE TEXT, STREET TEXT, STATE TEXT, COUNTRY TEXT, ZIP TEXT, CITY TEXT,"
        " PHONE_HOME TEXT, PHONE_WORK TEXT, PHONE_OFFICE TEXT, FAX TEXT, PAGER TEXT,"
        " MOBILE TEXT, PHONE_OTHER TEXT, EMAIL TEXT, NOTE TEXT)",
        error);
}
