// The desktop's database engine as the handheld conduit uses it: named data sources, each a
// SQLite database file in the user's data folder (<folder>/<name>.sqlite, made 0600 on first
// use), and a row set over one table of it. Table and column names are outside input (the
// desktop's settings): only plain identifiers are taken, and they are quoted in every
// statement; values always go through bound parameters.
//
//   auto source = DeskDataSource::Open(dataFolder, "Addresses", error);
//   auto rows = source->OpenRowSet("address", {"FIRST", "NAME", "ID"}, error);
//   for (bool at = rows->MoveFirst(); at; at = rows->MoveNext()) rows->Get("NAME");
//   rows->Update("ID", id, {{"NAME", "Berg"}});    // false: no such row, or the write failed
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

// A plain identifier: a letter or '_' first, then letters, digits or '_', at most 64.
bool DeskIsPlainIdentifier(std::string_view name);

class DeskRowSet;

class DeskDataSource {
  public:
    // Null, with `error`, for a name that is not a plain identifier or a file that cannot be
    // opened. `create` makes a missing file.
    static std::unique_ptr<DeskDataSource> Open(const std::filesystem::path& folder,
                                                std::string_view name, std::string& error,
                                                bool create = false);
    ~DeskDataSource();
    DeskDataSource(const DeskDataSource&) = delete;
    DeskDataSource& operator=(const DeskDataSource&) = delete;

    // Runs a statement of the desktop's own (table creation in tests and set-up).
    bool Execute(const std::string& sql, std::string& error);
    // The columns of `table`, empty when there is no such table.
    std::vector<std::string> Columns(std::string_view table);
    // Reads every row of `table` with the named columns that the table has (the others are
    // left out of the set). Null with `error` for a bad table name or a failed read.
    std::unique_ptr<DeskRowSet> OpenRowSet(std::string_view table,
                                           const std::vector<std::string>& columns,
                                           std::string& error);

  private:
    explicit DeskDataSource(sqlite3* db) : db_(db) {}
    sqlite3* db_;
};

// The rows read by OpenRowSet, in table order, with writes that go to the table at once.
class DeskRowSet {
  public:
    using Values = std::vector<std::pair<std::string, std::string>>;

    DeskRowSet(sqlite3* db, std::string table, std::vector<std::string> columns);

    const std::vector<std::string>& Columns() const { return columns_; }
    bool HasColumn(std::string_view column) const;

    // True while a row is current.
    bool MoveFirst();
    bool MoveNext();
    // The current row's value of `column` (empty for NULL or a column not in the set).
    std::string Get(std::string_view column) const;

    // The writes: each answers false (with LastError) unless exactly one row changed. Rows are
    // found by the value of their key column, never by position.
    bool Insert(const Values& values);
    bool Update(std::string_view keyColumn, const std::string& key, const Values& values);
    bool Delete(std::string_view keyColumn, const std::string& key);
    // Sets `column` of the current row (found by its row id) to `value`.
    bool SetCurrent(std::string_view column, const std::string& value);
    const std::string& LastError() const { return error_; }

  private:
    bool Run(const std::string& sql, const std::vector<std::string>& parameters);

    sqlite3* db_;
    std::string table_;
    std::vector<std::string> columns_;
    std::vector<std::pair<int64_t, std::vector<std::optional<std::string>>>> rows_;
    size_t current_ = 0;
    std::string error_;

    friend class DeskDataSource;
};

// The desktop's own address book until the address forms keep one: the data source
// "Addresses" with the table "address", made in `folder` when missing, and the settings that
// name it and assign the address fields to its columns.
inline constexpr char kDeskAddressSource[] = "Addresses;address";
inline constexpr char kDeskAddressFields[] =
    "Company:COMPANY;FirstName:FIRST;LastName:NAME;Title:TITLE;Street:STREET;State:STATE;"
    "Country:COUNTRY;Zip:ZIP;City:CITY;PhonePriv:PHONE_HOME;PhoneComp:PHONE_WORK;"
    "PhoneOffice:PHONE_OFFICE;Fax:FAX;Pager:PAGER;PhoneCell:MOBILE;PhoneOther:PHONE_OTHER;"
    "EMail:EMAIL;Note:NOTE;Id:ID";
bool DeskEnsureAddressBook(const std::filesystem::path& folder, std::string& error);
