// Preparing storage files: a missing file becomes a new storage, a storage of ours is opened
// with its contents, a file that is no storage is moved aside (never deleted) for a new one, and
// a file that cannot be reached is never moved.
#include "datastore/preparestorage.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/tests/storagetestsupport.h"

namespace {

namespace fs = std::filesystem;

class PrepareStorageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("preparestorage-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    ZepString PathOf(const char* name) const { return ZepString::FromUtf8((dir_ / name).string()); }
    static void WriteFile(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string ReadFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir_;
};

TEST_F(PrepareStorageTest, MissingFileBecomesAnEmptyStorage) {
    auto file = TwPrepareStorageFile(PathOf("new.cfg"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Error(), 0);
    int error = -1;
    EXPECT_TRUE(file->Entries(error).empty());
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(fs::exists(dir_ / "new.cfg"));
}

TEST_F(PrepareStorageTest, StorageKeepsItsStreams) {
    {
        auto file = TwPrepareStorageFile(PathOf("s.cfg"));
        const uint8_t bytes[] = {1, 2, 3};
        ASSERT_EQ(file->WriteStream("config", bytes), 0);
    }
    auto file = TwPrepareStorageFile(PathOf("s.cfg"));
    std::vector<uint8_t> read;
    ASSERT_EQ(file->ReadStream("config", read), 0);
    EXPECT_EQ(read, (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(PrepareStorageTest, ForeignFilesAreMovedAsideUnderFreeNames) {
    const std::string garbage = "this is not a storage file at all, just some text\n";
    WriteFile(dir_ / "g.cfg", garbage);
    WriteFile(dir_ / "g.cfg.unusable", "an earlier one");  // taken: the next free name is used

    auto file = TwPrepareStorageFile(PathOf("g.cfg"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Error(), 0);
    int error = -1;
    EXPECT_TRUE(file->Entries(error).empty());
    EXPECT_EQ(error, 0);
    EXPECT_EQ(ReadFile(dir_ / "g.cfg.unusable"), "an earlier one");
    EXPECT_EQ(ReadFile(dir_ / "g.cfg.unusable.1"), garbage);

    const uint8_t bytes[] = {9};
    EXPECT_EQ(file->WriteStream("config", bytes), 0);
}

// Another program's database moves aside with its write-ahead log, where its last change is.
TEST_F(PrepareStorageTest, ForeignDatabaseMovesWithItsLog) {
    const std::string path = (dir_ / "f.cfg").string();
    ASSERT_EQ(storagetest::InChild([&] {
                  sqlite3* db = nullptr;
                  sqlite3_open(path.c_str(), &db);
                  const int rc =
                      sqlite3_exec(db,
                                   "PRAGMA journal_mode=WAL; CREATE TABLE contacts(name);"
                                   " INSERT INTO contacts VALUES('Ann')",
                                   nullptr, nullptr, nullptr);
                  return std::vector<int>{rc};  // ends without closing it: the row is in the log
              }),
              std::vector<int>{SQLITE_OK});

    auto file = TwPrepareStorageFile(PathOf("f.cfg"));
    ASSERT_EQ(file->Error(), 0);
    int error = -1;
    EXPECT_TRUE(file->Entries(error).empty());
    file.reset();

    sqlite3* db = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2((dir_ / "f.cfg.unusable").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT name FROM contacts", -1, &stmt, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "Ann");
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// A storage that cannot be reached answers its error and is never moved aside: it is the user's
// calendar or options, only locked, protected or on a full disk.
TEST_F(PrepareStorageTest, UnreachableStorageIsNeverMovedAside) {
    {
        auto file = TwPrepareStorageFile(PathOf("s.cfg"));
        const uint8_t bytes[] = {1, 2, 3};
        ASSERT_EQ(file->WriteStream("config", bytes), 0);
    }
    const fs::path path = dir_ / "s.cfg";
    const std::string kept = ReadFile(path);
    const auto untouched = [&](const char* what) {
        EXPECT_TRUE(ReadFile(path) == kept) << what << ": the bytes changed";
        EXPECT_FALSE(fs::exists(dir_ / "s.cfg.unusable")) << what;
    };

    {
        storagetest::LockHolder lock(path.string());
        ASSERT_TRUE(lock.Locked());
        EXPECT_EQ(TwPrepareStorageFile(PathOf("s.cfg"))->Error(), kStorageAccessDenied);
    }
    untouched("locked");

    // As a user who owns none of the files, so the modes hold under root too.
    struct Case {
        const char* name;
        fs::perms folder;
        fs::perms file;
    };
    const fs::perms everyone = fs::perms::all;
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read |
                               fs::perms::others_read | fs::perms::owner_exec |
                               fs::perms::group_exec | fs::perms::others_exec;
    const Case cases[] = {{"unreadable", everyone, fs::perms::none},
                          {"read-only folder", readOnly, everyone}};
    for (const Case& c : cases) {
        // What an earlier reader could not remove would serve the next one.
        fs::remove(dir_ / "s.cfg-wal");
        fs::remove(dir_ / "s.cfg-shm");
        fs::permissions(dir_, c.folder);
        fs::permissions(path, c.file);
        const std::vector<int> result = storagetest::InChild([&] {
            if (!storagetest::AsOtherUser())
                return std::vector<int>{-2};
            return std::vector<int>{TwPrepareStorageFile(PathOf("s.cfg"))->Error()};
        });
        fs::permissions(dir_, everyone);
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
        if (result == std::vector<int>{-2})
            GTEST_SKIP() << "cannot change to another user";
        EXPECT_EQ(result, std::vector<int>{kStorageAccessDenied}) << c.name;
        untouched(c.name);
    }

    // On a full disk it opens for reading.
    const std::vector<int> result = storagetest::InChild([&] {
        storagetest::NoRoomLeft();
        auto file = TwPrepareStorageFile(PathOf("s.cfg"));
        std::vector<uint8_t> bytes;
        const uint8_t other[] = {4};
        return std::vector<int>{file->Error(), file->ReadStream("config", bytes),
                                bytes == std::vector<uint8_t>{1, 2, 3},
                                file->WriteStream("config", other)};
    });
    EXPECT_EQ(result, (std::vector<int>{kStorageOk, kStorageOk, 1, kStorageDiskFull}));
    untouched("full disk");
}
}  // namespace
