// The address table's data source: only plain names reach a statement, rows are found by
// their key, and a write that changes no row is a failure.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/desk/deskdatabase.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a new address book holding the rows 1:Berg and 2:Lind. The process id in the
// folder name keeps parallel runs apart, and a folder left by an earlier run is removed first.
class DeskDatabase : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("deskdb-test-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        std::string error;
        ASSERT_TRUE(DeskEnsureAddressBook(folder_, error)) << error;
        source_ = DeskDataSource::Open(folder_, "Addresses", error);
        ASSERT_TRUE(source_) << error;
        ASSERT_TRUE(
            source_->Execute("INSERT INTO address (ID, NAME) VALUES ('1', 'Berg'), "
                             "('2', 'Lind')",
                             error));
    }
    void TearDown() override {
        // The source is destroyed before the folder that holds its database is deleted.
        source_.reset();
        fs::remove_all(folder_);
    }
    fs::path folder_;
    std::unique_ptr<DeskDataSource> source_;
};

TEST_F(DeskDatabase, OnlyPlainNamesAreTaken) {
    for (const char* name : {"", "1abc", "a b", "a;DROP TABLE address", "a\"b", "../x"})
        EXPECT_FALSE(DeskIsPlainIdentifier(name)) << name;
    EXPECT_TRUE(DeskIsPlainIdentifier("PHONE_HOME"));
    std::string error;
    EXPECT_FALSE(DeskDataSource::Open(folder_, "../Addresses", error));
    // The text starts with a real table name, yet the whole of it must be a plain name, so no row
    // set is made.
    EXPECT_FALSE(source_->OpenRowSet("address; DELETE FROM address", {"ID"}, error));
    // A malformed column and an unknown one do not fail the call; they are dropped and the rest
    // keep their order.
    auto rows = source_->OpenRowSet("address", {"ID", "NAME\"--", "NOSUCH", "NAME"}, error);
    ASSERT_TRUE(rows) << error;
    EXPECT_EQ(rows->Columns(), (std::vector<std::string>{"ID", "NAME"})) << "the others left out";
    EXPECT_EQ(fs::status(folder_ / "Addresses.sqlite").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(DeskDatabase, RowsAreFoundByTheirKey) {
    std::string error;
    auto rows = source_->OpenRowSet("address", {"ID", "NAME"}, error);
    ASSERT_TRUE(rows) << error;
    // The quote and the statement inside the value must be stored as plain text; the final
    // comparison finds them unchanged and the table still there.
    EXPECT_TRUE(rows->Update("ID", "2", {{"NAME", "Lindqvist'); DROP TABLE address;--"}}));
    EXPECT_FALSE(rows->Update("ID", "9", {{"NAME", "Nobody"}})) << "no such row";
    EXPECT_FALSE(rows->Delete("ID", "9"));
    EXPECT_TRUE(rows->Delete("ID", "1"));
    EXPECT_FALSE(rows->Delete("ID", "1")) << "already gone";
    EXPECT_FALSE(rows->Delete("CITY", "")) << "not through a column outside the set";
    EXPECT_TRUE(rows->Insert({{"ID", "3"}, {"NAME", "Moor"}}));
    // A second row set shows what reached the table: row 1 deleted, row 2 renamed, row 3 inserted,
    // and nothing from the refused calls.
    auto again = source_->OpenRowSet("address", {"ID", "NAME"}, error);
    std::vector<std::string> names;
    for (bool at = again->MoveFirst(); at; at = again->MoveNext())
        names.push_back(again->Get("ID") + ":" + again->Get("NAME"));
    EXPECT_EQ(names, (std::vector<std::string>{"2:Lindqvist'); DROP TABLE address;--", "3:Moor"}));
}

}  // namespace
