#include "platform/base/storagefile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <thread>

#include "platform/base/tests/storagetestsupport.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// The names in `storage`, or a note of the error that kept them from being read.
std::vector<std::string> Names(const StorageFile& storage) {
    int error = -1;
    std::vector<std::string> names;
    for (const auto& entry : storage.Entries(error))
        names.push_back(entry.name);
    if (error != kStorageOk)
        names.push_back("error " + std::to_string(error));
    return names;
}

bool Has(const StorageFile& storage, std::string_view name) {
    int error = -1;
    const bool has = storage.HasStream(name, error);
    EXPECT_EQ(error, kStorageOk) << name;
    return has;
}

class StorageFileTest : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("storagefile-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = (dir_ / "test.cal").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::shared_ptr<StorageFile> OpenFile(uint16_t mode = kStorageOpenOrCreate) {
        auto file = std::make_shared<StorageFile>();
        EXPECT_EQ(file->Open(path_, mode), kStorageOk);
        return file;
    }

    fs::path dir_;
    std::string path_;
};

TEST_F(StorageFileTest, StreamsAndSubStoragesSurviveReopen) {
    {
        auto file = OpenFile();
        int error = -1;
        auto data = file->OpenStorage("data", kStorageReadWrite, error);
        ASSERT_EQ(error, kStorageOk);
        // Calendar sub-storage names hold slashes (they start with a Uid).
        auto events = data->OpenStorage("123/45/6Events", kStorageReadWrite, error);
        ASSERT_EQ(error, kStorageOk);
        EXPECT_EQ(events->WriteStream("5", Bytes("five")), kStorageOk);
        EXPECT_EQ(events->WriteStream("7", Bytes("")), kStorageOk);
        EXPECT_EQ(events->WriteStream("6", Bytes("six")), kStorageOk);
        EXPECT_EQ(events->WriteStream("5", Bytes("five again")), kStorageOk);
        EXPECT_EQ(data->WriteStream("5", Bytes("other storage")), kStorageOk);
    }
    auto file = OpenFile();
    int error = -1;
    auto data = file->OpenStorage("data", kStorageRead, error);
    ASSERT_EQ(error, kStorageOk);
    auto events = data->OpenStorage("123/45/6Events", kStorageRead, error);
    ASSERT_EQ(error, kStorageOk);

    EXPECT_EQ(Names(*events), (std::vector<std::string>{"5", "7", "6"}));  // order of first writing

    std::vector<uint8_t> bytes;
    EXPECT_EQ(events->ReadStream("5", bytes), kStorageOk);
    EXPECT_EQ(bytes, Bytes("five again"));
    EXPECT_EQ(events->ReadStream("7", bytes), kStorageOk);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(data->ReadStream("5", bytes), kStorageOk);
    EXPECT_EQ(bytes, Bytes("other storage"));

    // All streams with their bytes in one pass, in the same order; sub-storages are not
    // streams.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> all;
    EXPECT_EQ(events->ReadAllStreams([&](std::string_view name, std::span<const uint8_t> b) {
        all.emplace_back(std::string(name), std::vector<uint8_t>(b.begin(), b.end()));
    }),
              kStorageOk);
    EXPECT_EQ(all, (std::vector<std::pair<std::string, std::vector<uint8_t>>>{
                       {"5", Bytes("five again")}, {"7", {}}, {"6", Bytes("six")}}));
    size_t inData = 0;
    EXPECT_EQ(data->ReadAllStreams([&](std::string_view, std::span<const uint8_t>) { ++inData; }),
              kStorageOk);
    EXPECT_EQ(inData, 1u);

    auto dataEntries = data->Entries(error);
    EXPECT_EQ(error, kStorageOk);
    ASSERT_EQ(dataEntries.size(), 2u);
    EXPECT_EQ(dataEntries[1].name, "123/45/6Events");
    EXPECT_TRUE(dataEntries[1].isStorage);
}

// In a large file one storage holding most streams is read by one pass over them all, one
// holding few through its index; both give just their own streams, in the order first written.
TEST_F(StorageFileTest, StoragesOfALargeFileReadTheirOwnStreamsInOrder) {
    auto file = OpenFile();
    int error = -1;
    auto big = file->OpenStorage("big", kStorageReadWrite, error);
    auto small = file->OpenStorage("small", kStorageReadWrite, error);
    ASSERT_EQ(error, kStorageOk);
    std::vector<std::string> bigNames;
    std::vector<std::string> smallNames;
    {
        StorageBatch batch(*file);
        for (int i = 0; i < 6000; ++i) {
            const std::string name = std::to_string(6000 - i);  // not in the names' order
            auto& storage = i % 10 == 0 ? small : big;
            ASSERT_EQ(storage->WriteStream(name, Bytes(name)), kStorageOk);
            (i % 10 == 0 ? smallNames : bigNames).push_back(name);
        }
        ASSERT_EQ(big->WriteStream(bigNames[0], Bytes("again")), kStorageOk);
        ASSERT_EQ(batch.Commit(), kStorageOk);
    }
    for (auto [storage, names] : {std::pair{big.get(), &bigNames}, {small.get(), &smallNames}}) {
        std::vector<std::string> read;
        size_t most = 0;
        EXPECT_EQ(storage->ReadAllStreams(
                      [&](std::string_view name, std::span<const uint8_t> bytes) {
                          const std::string text(bytes.begin(), bytes.end());
                          EXPECT_EQ(text, read.empty() && storage == big.get() ? "again" : name);
                          read.emplace_back(name);
                      },
                      [&](size_t expected) { most = expected; }),
                  kStorageOk);
        EXPECT_EQ(read, *names);
        EXPECT_GE(most, names->size());
    }
}

TEST_F(StorageFileTest, MissingThingsAreReported) {
    auto missing = std::make_shared<StorageFile>();
    EXPECT_EQ(missing->Open(path_, kStorageRead), kStorageNotFound);
    EXPECT_FALSE(fs::exists(path_));
    std::vector<uint8_t> bytes;
    EXPECT_EQ(missing->ReadStream("5", bytes), kStorageNotFound);  // the open error, again
    EXPECT_EQ(missing->ReadAllStreams([](std::string_view, std::span<const uint8_t>) {}),
              kStorageNotFound);

    auto file = OpenFile();
    int error = 0;
    EXPECT_EQ(file->OpenStorage("nothing", kStorageRead, error), nullptr);
    EXPECT_EQ(error, kStorageNotFound);
    EXPECT_EQ(file->ReadStream("9", bytes), kStorageNotFound);
    EXPECT_EQ(file->RemoveStream("9"), kStorageNotFound);
    EXPECT_EQ(file->WriteStream("9", Bytes("x")), kStorageOk);
    EXPECT_TRUE(Has(*file, "9"));
    EXPECT_EQ(file->RemoveStream("9"), kStorageOk);
    EXPECT_FALSE(Has(*file, "9"));
}

TEST_F(StorageFileTest, NewFileIsPrivate) {
    OpenFile();
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Every way of writing a read-only storage is refused, and a sub-storage never has more access
// than its parent, whatever it asks for: under a read-only file, and under a sub-storage opened
// for reading in a writable file.
TEST_F(StorageFileTest, ReadOnlyStorageRefusesWrites) {
    {
        auto file = OpenFile();
        int error = -1;
        auto data = file->OpenStorage("data", kStorageReadWrite, error);
        ASSERT_EQ(error, kStorageOk);
        auto inner = data->OpenStorage("inner", kStorageReadWrite, error);
        ASSERT_EQ(error, kStorageOk);
        ASSERT_EQ(file->WriteStream("5", Bytes("x")), kStorageOk);
        ASSERT_EQ(data->WriteStream("5", Bytes("x")), kStorageOk);
        ASSERT_EQ(inner->WriteStream("5", Bytes("x")), kStorageOk);
    }
    const auto refusesWrites = [](StorageFile& storage, const std::string& what) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(storage.IsWritable());
        EXPECT_EQ(storage.WriteStream("5", Bytes("y")), kStorageAccessDenied);
        EXPECT_EQ(storage.WriteStream("6", Bytes("y")), kStorageAccessDenied);
        EXPECT_EQ(storage.RemoveStream("5"), kStorageAccessDenied);
        EXPECT_EQ(storage.BeginBatch(), kStorageAccessDenied);
        int error = 0;
        EXPECT_EQ(storage.OpenStorage("new", kStorageReadWrite, error), nullptr);
        EXPECT_EQ(error, kStorageAccessDenied);
        std::vector<uint8_t> bytes;
        EXPECT_EQ(storage.ReadStream("5", bytes), kStorageOk);
        EXPECT_EQ(bytes, Bytes("x"));
    };
    const uint16_t asks[] = {kStorageOpenOrCreate, kStorageWrite, kStorageReadWrite};
    {
        auto file = OpenFile(kStorageRead);
        refusesWrites(*file, "read-only file");
        for (uint16_t ask : asks) {
            int error = -1;
            auto data = file->OpenStorage("data", ask, error);
            ASSERT_EQ(error, kStorageOk);
            refusesWrites(*data, "sub-storage asking " + std::to_string(ask));
            auto inner = data->OpenStorage("inner", ask, error);
            ASSERT_EQ(error, kStorageOk);
            refusesWrites(*inner, "sub-sub-storage asking " + std::to_string(ask));
        }
    }
    {
        auto file = OpenFile(kStorageReadWrite);
        int error = -1;
        auto data = file->OpenStorage("data", kStorageRead, error);
        ASSERT_EQ(error, kStorageOk);
        refusesWrites(*data, "sub-storage opened for reading");
        for (uint16_t ask : asks) {
            auto inner = data->OpenStorage("inner", ask, error);
            ASSERT_EQ(error, kStorageOk);
            refusesWrites(*inner, "under a sub-storage for reading, asking " + std::to_string(ask));
        }
    }
    // Nothing reached the file.
    auto file = OpenFile(kStorageRead);
    EXPECT_EQ(Names(*file), (std::vector<std::string>{"5", "data"}));
    int error = -1;
    auto data = file->OpenStorage("data", kStorageRead, error);
    ASSERT_EQ(error, kStorageOk);
    EXPECT_EQ(Names(*data), (std::vector<std::string>{"5", "inner"}));
    auto inner = data->OpenStorage("inner", kStorageRead, error);
    ASSERT_EQ(error, kStorageOk);
    EXPECT_EQ(Names(*inner), (std::vector<std::string>{"5"}));
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(StorageFileTest, GarbageFileIsReportedAndLeftAlone) {
    std::string garbage = "this is not a calendar file at all, just text\n";
    for (int i = 0; i < 8; ++i)
        garbage += garbage;
    { std::ofstream(path_, std::ios::binary) << garbage; }
    auto file = std::make_shared<StorageFile>();
    EXPECT_EQ(file->Open(path_, kStorageOpenOrCreate), kStorageNotAStorage);
    EXPECT_EQ(ReadAll(path_), garbage);
}

TEST_F(StorageFileTest, ForeignDatabaseIsReportedAndLeftAlone) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE contacts(name TEXT)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    std::string before = ReadAll(path_);

    auto file = std::make_shared<StorageFile>();
    EXPECT_EQ(file->Open(path_, kStorageOpenOrCreate), kStorageNotAStorage);
    EXPECT_EQ(ReadAll(path_), before);
}

// A foreign database is judged without being changed: a read-write connection would have
// merged its write-ahead log into it on closing.
TEST_F(StorageFileTest, ForeignDatabaseWithALogIsJudgedUnchanged) {
    // Another program's database, its last change still in the log (it never closed it).
    ASSERT_EQ(storagetest::InChild([&] {
                  sqlite3* db = nullptr;
                  sqlite3_open(path_.c_str(), &db);
                  const int rc =
                      sqlite3_exec(db,
                                   "PRAGMA journal_mode=WAL; CREATE TABLE contacts(name);"
                                   " INSERT INTO contacts VALUES('Ann')",
                                   nullptr, nullptr, nullptr);
                  return std::vector<int>{rc};  // ends without closing it
              }),
              std::vector<int>{SQLITE_OK});
    const std::string before = ReadAll(path_);
    const std::string log = ReadAll(path_ + "-wal");
    ASSERT_FALSE(log.empty());

    for (uint16_t mode : {kStorageOpenOrCreate, kStorageRead}) {
        auto file = std::make_shared<StorageFile>();
        EXPECT_EQ(file->Open(path_, mode), kStorageNotAStorage);
    }
    EXPECT_TRUE(ReadAll(path_) == before);
    EXPECT_TRUE(ReadAll(path_ + "-wal") == log);
}

// A file that cannot be reached is an access error, never "not a storage": a caller moves only
// that aside. The checks run as a user who owns none of the files, so the modes hold under root.
TEST_F(StorageFileTest, UnreachableFilesAreAccessErrors) {
    OpenFile()->WriteStream("5", Bytes("kept"));
    const std::string kept = ReadAll(path_);
    struct Case {
        const char* name;
        fs::perms folder;
        fs::perms file;
        uint16_t mode;
        int expected;
    };
    const fs::perms all = fs::perms::all;
    const fs::perms readable =
        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const fs::perms listable =
        readable | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    const fs::perms writable =
        readable | fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    const Case cases[] = {
        {"unreadable file", all, fs::perms::none, kStorageOpenOrCreate, kStorageAccessDenied},
        {"unreadable file, reading", all, fs::perms::none, kStorageRead, kStorageAccessDenied},
        {"write-protected file", all, readable, kStorageOpenOrCreate, kStorageAccessDenied},
        {"write-protected file, reading", all, readable, kStorageRead, kStorageOk},
        // No -shm file can be made beside it.
        {"read-only folder", listable, writable, kStorageOpenOrCreate, kStorageAccessDenied},
        {"read-only folder, reading", listable, writable, kStorageRead, kStorageAccessDenied},
    };
    for (const Case& c : cases) {
        // What an earlier reader could not remove would serve the next one.
        fs::remove(path_ + "-wal");
        fs::remove(path_ + "-shm");
        fs::permissions(dir_, c.folder);
        fs::permissions(path_, c.file);
        const std::vector<int> result = storagetest::InChild([&] {
            if (!storagetest::AsOtherUser())
                return std::vector<int>{-2};
            StorageFile file;
            return std::vector<int>{file.Open(path_, c.mode)};
        });
        fs::permissions(dir_, all);
        fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
        if (result == std::vector<int>{-2})
            GTEST_SKIP() << "cannot change to another user";
        EXPECT_EQ(result, std::vector<int>{c.expected}) << c.name;
        EXPECT_TRUE(ReadAll(path_) == kept) << c.name;
    }

    // Locked by another process beyond the wait.
    storagetest::LockHolder lock(path_);
    ASSERT_TRUE(lock.Locked());
    StorageFile file;
    EXPECT_EQ(file.Open(path_, kStorageOpenOrCreate), kStorageAccessDenied) << "locked";
    EXPECT_TRUE(ReadAll(path_) == kept);
}

// On a full disk an existing storage opens for reading; only its changes are refused, and
// they reach nothing.
TEST_F(StorageFileTest, FullDiskOpensForReading) {
    {
        auto file = OpenFile();
        int error = -1;
        auto data = file->OpenStorage("data", kStorageReadWrite, error);
        ASSERT_EQ(error, kStorageOk);
        ASSERT_EQ(data->WriteStream("5", Bytes("kept")), kStorageOk);
    }
    const std::string kept = ReadAll(path_);
    const std::string other = (dir_ / "other.cal").string();
    const std::vector<int> result = storagetest::InChild([&] {
        storagetest::NoRoomLeft();
        std::vector<int> answers;
        {
            StorageFile file;
            answers.push_back(file.Open(path_, kStorageOpenOrCreate));
            int error = -1;
            auto data = file.OpenStorage("data", kStorageReadWrite, error);
            answers.push_back(error);
            std::vector<uint8_t> bytes;
            answers.push_back(data ? data->ReadStream("5", bytes) : -1);
            answers.push_back(bytes == Bytes("kept"));
            answers.push_back(data ? data->WriteStream("5", Bytes("lost")) : -1);
            answers.push_back(data ? data->RemoveStream("5") : -1);
            answers.push_back(file.WriteStream("6", Bytes("lost")));
            answers.push_back(file.BeginBatch());
            file.OpenStorage("new", kStorageReadWrite, error);
            answers.push_back(error);
        }
        // Asked for reading only, the refusals are the plain ones.
        StorageFile reader;
        answers.push_back(reader.Open(path_, kStorageRead));
        answers.push_back(reader.WriteStream("6", Bytes("lost")));
        // A new file cannot be made a storage.
        StorageFile fresh;
        answers.push_back(fresh.Open(other, kStorageOpenOrCreate));
        return answers;
    });
    EXPECT_EQ(result, (std::vector<int>{kStorageOk, kStorageOk, kStorageOk, 1, kStorageDiskFull,
                                        kStorageDiskFull, kStorageDiskFull, kStorageDiskFull,
                                        kStorageDiskFull, kStorageOk, kStorageAccessDenied,
                                        kStorageDiskFull}));
    EXPECT_TRUE(ReadAll(path_) == kept);
    // With room again it is an ordinary storage.
    auto file = OpenFile();
    EXPECT_TRUE(file->IsWritable());
    EXPECT_EQ(file->WriteStream("6", Bytes("six")), kStorageOk);
}

// Damage found after the open is reported by every read, never answered as an empty storage.
TEST_F(StorageFileTest, DamagedStorageIsNotEmpty) {
    {
        auto file = OpenFile();
        for (int i = 0; i < 400; ++i)
            ASSERT_EQ(file->WriteStream("stream " + std::to_string(i), Bytes("some bytes")),
                      kStorageOk);
        int error = -1;
        file->OpenStorage("data", kStorageReadWrite, error);
        ASSERT_EQ(error, kStorageOk);
    }
    // Every page but the first (which holds the schema) is overwritten.
    std::string bytes = ReadAll(path_);
    constexpr size_t kPage = 4096;
    ASSERT_GT(bytes.size(), 4 * kPage);
    std::fill(bytes.begin() + kPage, bytes.end(), '\xff');
    { std::ofstream(path_, std::ios::binary) << bytes; }

    auto file = OpenFile();
    int error = kStorageOk;
    EXPECT_TRUE(file->Entries(error).empty());
    EXPECT_EQ(error, kStorageIoError);
    error = kStorageOk;
    EXPECT_FALSE(file->HasStream("stream 7", error));
    EXPECT_EQ(error, kStorageIoError);
    error = kStorageOk;
    EXPECT_FALSE(file->HasStream("no such stream", error));
    EXPECT_EQ(error, kStorageIoError);
    std::vector<uint8_t> read;
    EXPECT_EQ(file->ReadStream("stream 7", read), kStorageIoError);
}

// A commit that fills the log leaves copying it into the file to a thread of its own: the file
// takes the pages while the storage stays open and is written on; closing copies the rest and
// removes the log.
TEST_F(StorageFileTest, FullLogIsCopiedIntoTheFileWhileOpen) {
    constexpr int kStreams = 1500;
    constexpr size_t kSize = 4000;
    auto file = OpenFile();
    const auto before = fs::file_size(path_);
    {
        StorageBatch batch(*file);
        for (int i = 0; i < kStreams; ++i)
            ASSERT_EQ(file->WriteStream(std::to_string(i),
                                        std::vector<uint8_t>(kSize, static_cast<uint8_t>(i))),
                      kStorageOk);
        ASSERT_EQ(batch.Commit(), kStorageOk);
    }
    const auto copied = [&] { return fs::file_size(path_) >= before + kStreams * kSize; };
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !copied() && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(copied()) << "the log was never copied into the file";
    EXPECT_EQ(file->WriteStream("after", Bytes("after")), kStorageOk);
    file.reset();
    EXPECT_FALSE(fs::exists(path_ + "-wal"));
    auto again = OpenFile();
    std::vector<uint8_t> bytes;
    ASSERT_EQ(again->ReadStream(std::to_string(kStreams - 1), bytes), kStorageOk);
    EXPECT_EQ(bytes, std::vector<uint8_t>(kSize, static_cast<uint8_t>(kStreams - 1)));
    EXPECT_TRUE(Has(*again, "after"));
}

TEST_F(StorageFileTest, BatchIsAllOrNothing) {
    {
        auto file = OpenFile();
        ASSERT_EQ(file->BeginBatch(), kStorageOk);
        file->WriteStream("5", Bytes("a"));
        ASSERT_EQ(file->BeginBatch(), kStorageOk);  // nested: joins
        file->WriteStream("6", Bytes("b"));
        ASSERT_EQ(file->CommitBatch(), kStorageOk);
        EXPECT_EQ(file->CommitBatch(), kStorageOk);
        ASSERT_EQ(file->BeginBatch(), kStorageOk);
        file->WriteStream("7", Bytes("c"));
        // closed with the batch open: rolled back
    }
    auto file = OpenFile();
    EXPECT_TRUE(Has(*file, "5"));
    EXPECT_TRUE(Has(*file, "6"));
    EXPECT_FALSE(Has(*file, "7"));
}

// A batch rolled back, at any depth, keeps nothing; nothing of the rest of it reaches the file
// one by one; the next batch is a batch again.
TEST_F(StorageFileTest, RolledBackBatchKeepsNothing) {
    {
        auto file = OpenFile();
        {
            StorageBatch batch(*file);
            ASSERT_EQ(batch.Error(), kStorageOk);
            EXPECT_EQ(file->WriteStream("5", Bytes("a")), kStorageOk);
            // left without a commit
        }
        {
            StorageBatch outer(*file);
            EXPECT_EQ(file->WriteStream("6", Bytes("b")), kStorageOk);
            {
                StorageBatch inner(*file);
                EXPECT_EQ(file->WriteStream("7", Bytes("c")), kStorageOk);
            }
            int error = -1;
            EXPECT_EQ(file->WriteStream("8", Bytes("d")), kStorageBatchFailed);
            EXPECT_EQ(file->RemoveStream("8"), kStorageBatchFailed);
            EXPECT_EQ(file->OpenStorage("new", kStorageReadWrite, error), nullptr);
            EXPECT_EQ(error, kStorageBatchFailed);
            EXPECT_EQ(file->BeginBatch(), kStorageBatchFailed);
            EXPECT_EQ(outer.Commit(), kStorageBatchFailed);
            EXPECT_EQ(outer.Commit(), kStorageNotOpen);
        }
        EXPECT_EQ(Names(*file), std::vector<std::string>{});
        StorageBatch batch(*file);
        EXPECT_EQ(file->WriteStream("9", Bytes("e")), kStorageOk);
        EXPECT_EQ(batch.Commit(), kStorageOk);
        // Without a batch open there is nothing to roll back.
        EXPECT_EQ(file->RollbackBatch(), kStorageOk);
    }
    auto file = OpenFile();
    EXPECT_EQ(Names(*file), std::vector<std::string>{"9"});
}

// When SQLite rolls a batch back by itself (here: the disk fills while a large stream is
// written), the batch is lost: its later changes are refused instead of kept one by one.
TEST_F(StorageFileTest, BatchLostToAFullDiskKeepsNothing) {
    const std::vector<int> result = storagetest::InChild([&] {
        std::vector<int> answers;
        auto file = std::make_shared<StorageFile>();
        answers.push_back(file->Open(path_, kStorageOpenOrCreate));
        answers.push_back(file->WriteStream("5", Bytes("before")));
        answers.push_back(file->BeginBatch());
        answers.push_back(file->WriteStream("6", Bytes("in the batch")));
        storagetest::NoRoomLeft(64 * 1024);
        // Larger than the page cache, so it goes to the log before the commit.
        answers.push_back(file->WriteStream("big", std::vector<uint8_t>(8 << 20, 1)));
        storagetest::RoomAgain();
        answers.push_back(file->WriteStream("7", Bytes("after the failure")));
        answers.push_back(file->CommitBatch());
        answers.push_back(file->WriteStream("8", Bytes("after the batch")));
        return answers;
    });
    EXPECT_EQ(result,
              (std::vector<int>{kStorageOk, kStorageOk, kStorageOk, kStorageOk, kStorageDiskFull,
                                kStorageBatchFailed, kStorageBatchFailed, kStorageOk}));
    auto file = OpenFile();
    EXPECT_EQ(Names(*file), (std::vector<std::string>{"5", "8"}));
}

// Writes handed to a queue reach the file as a caller's own writes would, in the same order:
// every other use of the file waits for them, and when the disk fills the same writes fail,
// each told once by its tag, in order.
TEST_F(StorageFileTest, WriteQueueWritesAsTheCallerWould) {
    const auto run = [&](const std::string& path, bool queued) {
        return storagetest::InChild([&] {
            std::vector<int> answers;
            StorageFile file;
            answers.push_back(file.Open(path, kStorageOpenOrCreate));
            int error = -1;
            auto data = file.OpenStorage("data", kStorageReadWrite, error);
            if (!data)
                return std::vector<int>{-2};
            const auto bytesOf = [](uint32_t i) {
                return std::vector<uint8_t>(1500 + i * 37 % 900, static_cast<uint8_t>(i));
            };
            std::vector<uint32_t> failed;
            {
                std::optional<StorageWriteQueue> queue;
                if (queued)
                    queue.emplace(*data);
                const auto write = [&](uint32_t i) {
                    if (queue)
                        queue->Write(std::to_string(5 + i), bytesOf(i), i);
                    else if (data->WriteStream(std::to_string(5 + i), bytesOf(i)) != kStorageOk)
                        failed.push_back(i);
                };
                for (uint32_t i = 0; i < 100; ++i)
                    write(i);
                std::vector<uint8_t> bytes;
                answers.push_back(data->ReadStream("104", bytes));
                answers.push_back(bytes == bytesOf(99));
                answers.push_back(static_cast<int>(Names(*data).size()));
                answers.push_back(file.WriteStream("direct", Bytes("between")));
                storagetest::NoRoomLeft(fs::file_size(path + "-wal") + 40000);
                for (uint32_t i = 100; i < 200; ++i)
                    write(i);
                if (queue) {
                    failed = queue->Wait();
                    answers.push_back(static_cast<int>(queue->Wait().size()));
                }
                storagetest::RoomAgain();
                write(200);
            }
            answers.push_back(static_cast<int>(failed.size()));
            answers.insert(answers.end(), failed.begin(), failed.end());
            StorageFile again;
            answers.push_back(again.Open(path, kStorageOpenOrCreate));
            auto stored = again.OpenStorage("data", kStorageRead, error);
            for (uint32_t i = 0; stored && i <= 200; ++i) {
                std::vector<uint8_t> bytes;
                answers.push_back(stored->ReadStream(std::to_string(5 + i), bytes) == kStorageOk &&
                                  bytes == bytesOf(i));
            }
            return answers;
        });
    };
    std::vector<int> direct = run(path_, false);
    const std::vector<int> queued = run((dir_ / "queued.cal").string(), true);
    ASSERT_GT(direct.size(), 6u);
    direct.insert(direct.begin() + 5, 0);  // the second Wait, which tells nothing again
    EXPECT_EQ(queued, direct);
    const int failures = direct[6];
    EXPECT_GT(failures, 0) << "the disk filled";
    EXPECT_LT(failures, 100) << "some writes fitted";
}

// Inside a batch a queue writes its streams several to a statement. The file it leaves is byte
// for byte the one the same writes made one by one leave: runs that end inside a group, a read
// in between, empty and large streams, a stream written twice. When the disk fills during the
// batch, nothing of it is kept either way.
TEST_F(StorageFileTest, QueuedWritesInABatchLeaveTheFileOfWritesOneByOne) {
    const auto bytesOf = [](uint32_t i) {
        const size_t size = i % 61 == 7 ? 0 : i == 150 ? 300000 : 40 + i * 53 % 3000;
        return std::vector<uint8_t>(size, static_cast<uint8_t>(i));
    };
    const auto nameOf = [](uint32_t i) { return std::to_string(5 + (i == 230 ? 100 : i)); };
    // The writes that failed, whether a read between them saw what was written, whether the
    // batch was kept, and how many streams the file holds after a reopen.
    const auto run = [&](const std::string& path, bool queued, bool fill) {
        return storagetest::InChild([&] {
            StorageFile file;
            int error = file.Open(path, kStorageOpenOrCreate);
            auto data = file.OpenStorage("data", kStorageReadWrite, error);
            if (!data || data->WriteStream("before", Bytes("kept")) != kStorageOk)
                return std::vector<int>{-2};
            int failed = 0;
            bool read = false;
            int kept = -1;
            {
                StorageBatch batch(file);
                std::optional<StorageWriteQueue> queue;
                if (queued)
                    queue.emplace(*data);
                for (uint32_t i = 0; i < 300; ++i) {
                    if (queue)
                        queue->Write(nameOf(i), bytesOf(i), i);
                    else if (data->WriteStream(nameOf(i), bytesOf(i)) != kStorageOk)
                        ++failed;
                    if (i == 70) {
                        std::vector<uint8_t> bytes;
                        read = data->ReadStream(nameOf(69), bytes) == kStorageOk &&
                               bytes == bytesOf(69);
                        if (fill)
                            storagetest::NoRoomLeft(fs::file_size(path + "-wal") + 20000);
                    }
                }
                if (queue)
                    failed = static_cast<int>(queue->Wait().size());
                kept = batch.Commit() == kStorageOk;
                storagetest::RoomAgain();
            }
            StorageFile again;
            again.Open(path, kStorageOpenOrCreate);
            auto stored = again.OpenStorage("data", kStorageRead, error);
            return std::vector<int>{failed, read, kept,
                                    stored ? static_cast<int>(Names(*stored).size()) : -3};
        });
    };
    for (const bool fill : {false, true}) {
        SCOPED_TRACE(fill ? "the disk fills" : "room enough");
        const std::string direct = (dir_ / (fill ? "d-full.cal" : "d.cal")).string();
        const std::string queued = (dir_ / (fill ? "q-full.cal" : "q.cal")).string();
        const std::vector<int> one = run(direct, false, fill);
        const std::vector<int> all = run(queued, true, fill);
        ASSERT_EQ(one.size(), 4u);
        ASSERT_EQ(all.size(), 4u);
        EXPECT_EQ(all[1], 1) << "a read sees the writes before it";
        if (!fill) {
            EXPECT_EQ(all, one);
            EXPECT_EQ(one, (std::vector<int>{0, 1, 1, 300})) << "299 names and \"before\"";
            EXPECT_TRUE(ReadAll(queued) == ReadAll(direct)) << "the files differ";
        } else {
            // Where the disk fills first differs (the queue keeps a smaller page cache); that
            // nothing of the batch is kept does not.
            EXPECT_EQ(one.end()[-2], 0);
            EXPECT_EQ(all.end()[-2], 0);
            EXPECT_EQ(one.back(), 1) << "only \"before\" is left";
            EXPECT_EQ(all.back(), 1);
        }
    }
}

// Whichever thread makes a chunk of queued writes (the queue's own, or the caller when it waits
// for what the thread has not begun, or when it may run on one processor only and so makes each
// chunk itself), the writes reach the file as the caller's own would: in a batch the file is
// byte for byte the one of the writes made one by one, and outside one the writes that fail on
// a full disk are the same, each told once, in order. The caller pauses in different places, so
// that each thread gets turns: never, after each chunk it hands over, and inside chunks. Also
// with the queue's thread sharing the caller's processor, so that it often has not begun a chunk
// when the next is handed over, and the caller takes them back to make itself.
TEST_F(StorageFileTest, QueuedWritesAreTheSameWhicheverThreadMakesThem) {
    constexpr uint32_t kWrites = 1300;
    constexpr uint32_t kFillAt = 150;  // outside a batch, the disk fills here
    const auto bytesOf = [](uint32_t i) {
        return std::vector<uint8_t>(i % 97 == 3 ? 0 : 30 + i * 41 % 900, static_cast<uint8_t>(i));
    };
    // `pause`: 0 writes straight on, otherwise the caller sleeps for a moment after every
    // pause-th write; negative: every write made by the caller itself, no queue. `one`: the
    // caller may run on one processor only. `shared`: the queue's thread is started, then kept
    // to the caller's processor.
    const auto run = [&](const std::string& path, int pause, bool batch, bool one = false,
                         bool shared = false) {
        return storagetest::InChild([&] {
            std::optional<storagetest::OneProcessor> confined;
            if (one)
                confined.emplace();
            StorageFile file;
            int error = file.Open(path, kStorageOpenOrCreate);
            auto data = file.OpenStorage("data", kStorageReadWrite, error);
            if (!data)
                return std::vector<int>{-2};
            std::vector<int> answers;
            {
                std::optional<StorageBatch> open;
                if (batch)
                    open.emplace(file);
                std::optional<StorageWriteQueue> queue;
                if (pause >= 0)
                    queue.emplace(*data);
                if (shared)
                    storagetest::EveryThreadOnOneProcessor();
                for (uint32_t i = 0; i < kWrites; ++i) {
                    if (!batch && i == kFillAt) {
                        // Settled first, so the disk fills after the same writes either way.
                        answers.push_back(data->HasStream("5", error));
                        storagetest::NoRoomLeft(fs::file_size(path + "-wal") + 30000);
                    }
                    if (queue)
                        queue->Write(std::to_string(5 + i), bytesOf(i), i);
                    else if (data->WriteStream(std::to_string(5 + i), bytesOf(i)) != kStorageOk)
                        answers.push_back(static_cast<int>(i));
                    if (pause > 0 && i % static_cast<uint32_t>(pause) == 0)
                        std::this_thread::sleep_for(std::chrono::microseconds(300));
                }
                if (queue) {
                    for (const uint32_t failed : queue->Wait())
                        answers.push_back(static_cast<int>(failed));
                }
                if (open)
                    answers.push_back(open->Commit());
                storagetest::RoomAgain();
            }
            return answers;
        });
    };
    for (const bool batch : {true, false}) {
        SCOPED_TRACE(batch ? "in a batch" : "the disk fills, no batch");
        const std::string direct = (dir_ / (batch ? "d-batch.cal" : "d.cal")).string();
        const std::vector<int> one = run(direct, -1, batch);
        ASSERT_FALSE(one.empty());
        if (batch) {
            EXPECT_EQ(one, std::vector<int>{kStorageOk});
        } else {
            EXPECT_GT(one.size(), 1000u) << "most writes after the disk filled failed";
        }
        const struct {
            int pause;
            bool one;
            bool shared;
        } cases[] = {{0, false, false}, {128, false, false}, {45, false, false}, {0, true, false},
                     {45, true, false}, {0, false, true},    {45, false, true}};
        for (const auto& c : cases) {
            SCOPED_TRACE("pause after every " + std::to_string(c.pause) +
                         (c.one ? ", one processor" : "") +
                         (c.shared ? ", the thread on the caller's processor" : ""));
            const std::string queued =
                (dir_ / ("q" + std::to_string(c.pause) + (c.one ? "-one" : "") +
                         (c.shared ? "-shared" : "") + (batch ? "-batch.cal" : ".cal")))
                    .string();
            EXPECT_EQ(run(queued, c.pause, batch, c.one, c.shared), one);
            if (batch) {
                EXPECT_TRUE(ReadAll(queued) == ReadAll(direct)) << "the files differ";
            }
        }
    }
}

// Bytes made in place in a queue's memory reach the file as a copy of them handed to Write
// would: in a batch the file is byte for byte the one of the writes made one by one. Bytes of
// every size (none, small, beyond a chunk's room), bytes dropped without being handed over,
// and bytes during whose making the file was used otherwise (as by a write made inside the
// writer's own), which Hand refuses, so that the caller hands them over again by Write; with
// the queue's thread, without one (a second queue of a file that has one), and made by the
// caller itself on one processor.
TEST_F(StorageFileTest, BytesMadeInPlaceAreWrittenAsTheirCopyWouldBe) {
    constexpr uint32_t kWrites = 400;
    const auto bytesOf = [](uint32_t i) {
        const size_t size = i % 53 == 4 ? 0 : i == 90 ? 200000 : 20 + i * 61 % 1500;
        return std::vector<uint8_t>(size, static_cast<uint8_t>(i));
    };
    // The file's use in the middle of every seventh write.
    const auto between = [](uint32_t i) { return i % 7 == 3; };
    enum Mode { kOneByOne, kInPlace, kWithoutThread, kOneProcessor };
    // How many bytes Hand refused.
    const auto run = [&](const std::string& path, Mode mode) {
        StorageFile file;
        int error = file.Open(path, kStorageOpenOrCreate);
        auto data = file.OpenStorage("data", kStorageReadWrite, error);
        EXPECT_TRUE(data);
        if (!data)
            return -1;
        int refused = 0;
        std::optional<storagetest::OneProcessor> confined;
        if (mode == kOneProcessor)
            confined.emplace();
        StorageBatch batch(file);
        {
            std::optional<StorageWriteQueue> first;
            std::optional<StorageWriteQueue> queue;
            if (mode == kWithoutThread)
                first.emplace(*data);  // takes the file's thread
            if (mode != kOneByOne)
                queue.emplace(*data);
            for (uint32_t i = 0; i < kWrites; ++i) {
                const std::vector<uint8_t> bytes = bytesOf(i);
                const std::string name = std::to_string(5 + i);
                if (!queue) {
                    if (between(i)) {
                        EXPECT_EQ(data->WriteStream("other", bytesOf(i + 1)), kStorageOk);
                    }
                    EXPECT_EQ(data->WriteStream(name, bytes), kStorageOk);
                    continue;
                }
                if (i % 31 == 0) {
                    StorageWriteQueue::InPlace dropped(*queue);
                    dropped.WriteUInt32(i);
                }
                bool handed;
                {
                    StorageWriteQueue::InPlace made(*queue);
                    const size_t half = bytes.size() / 2;
                    made.Write(bytes.data(), half);
                    if (between(i)) {
                        EXPECT_EQ(data->WriteStream("other", bytesOf(i + 1)), kStorageOk);
                    }
                    made.Write(bytes.data() + half, bytes.size() - half);
                    EXPECT_TRUE(made.IsOk());
                    if (!between(i)) {
                        EXPECT_EQ(made.Position(), bytes.size());
                    }
                    handed = made.Hand(name, i);
                }
                if (!handed) {
                    ++refused;
                    queue->Write(name, bytes, i);
                }
            }
            if (queue) {
                EXPECT_TRUE(queue->Wait().empty());
            }
        }
        EXPECT_EQ(batch.Commit(), kStorageOk);
        return refused;
    };
    const std::string direct = (dir_ / "direct.cal").string();
    EXPECT_EQ(run(direct, kOneByOne), 0);
    for (const Mode mode : {kInPlace, kWithoutThread, kOneProcessor}) {
        SCOPED_TRACE(mode == kInPlace        ? "in place"
                     : mode == kOneProcessor ? "one processor"
                                             : "without a thread");
        const std::string queued = (dir_ / (mode == kInPlace        ? "q.cal"
                                            : mode == kOneProcessor ? "one.cal"
                                                                    : "alone.cal"))
                                       .string();
        // Refused only where the file was used while the bytes were made, and only with chunks:
        // without a thread each write is made at once.
        EXPECT_EQ(run(queued, mode), mode == kWithoutThread ? 0 : 57);
        EXPECT_TRUE(ReadAll(queued) == ReadAll(direct)) << "the files differ";
    }
}

// A writer killed at random moments never leaves a torn stream: each stream holds one whole
// value that was written, and the counter stream, written in one batch with the value it counts,
// never runs ahead of it nor falls behind it.
TEST_F(StorageFileTest, KilledWriterLeavesNoTornStream) {
    // The i-th value and the stream it goes to.
    const auto valueOf = [](uint32_t i) {
        return std::vector<uint8_t>(1000 + i % 3000, static_cast<uint8_t>(i));
    };
    const auto streamOf = [](uint32_t i) { return std::to_string(5 + i % 20); };
    const auto countIn = [](const StorageFile& file) {
        std::vector<uint8_t> bytes;
        return file.ReadStream("count", bytes) == kStorageOk
                   ? static_cast<uint32_t>(std::stoul(std::string(bytes.begin(), bytes.end())))
                   : 0u;
    };
    std::mt19937 random(12345);
    uint32_t before = 0;
    for (int round = 0; round < 6; ++round) {
        // The writer tells of each commit on a pipe (never blocking on it), so every round kills
        // it in mid-run, however slowly a loaded machine lets it start.
        int committed[2];
        ASSERT_EQ(::pipe(committed), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(committed[0]);
            ::fcntl(committed[1], F_SETFL, O_NONBLOCK);
            auto file = std::make_shared<StorageFile>();
            if (file->Open(path_, kStorageOpenOrCreate) != kStorageOk)
                ::_exit(2);
            for (uint32_t i = countIn(*file) + 1;; ++i) {
                StorageBatch batch(*file);
                if (file->WriteStream(streamOf(i), valueOf(i)) != kStorageOk ||
                    file->WriteStream("count", Bytes(std::to_string(i))) != kStorageOk ||
                    batch.Commit() != kStorageOk) {
                    ::_exit(3);
                }
                [[maybe_unused]] ssize_t told = ::write(committed[1], "c", 1);
            }
        }
        ::close(committed[1]);
        // Five commits of this round, then a random stretch of writing.
        size_t seen = 0;
        char buffer[8];
        for (pollfd p{committed[0], POLLIN, 0}; seen < 5 && ::poll(&p, 1, 60000) == 1;) {
            const ssize_t n = ::read(committed[0], buffer, std::min(sizeof buffer, 5 - seen));
            if (n <= 0)
                break;
            seen += static_cast<size_t>(n);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 80));
        ::kill(child, SIGKILL);
        ::close(committed[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "writer stopped by itself: " << status;

        auto file = OpenFile();
        const uint32_t count = countIn(*file);
        EXPECT_GE(count, before) << "round " << round << ": a kept count was lost";
        before = count;
        // The last twenty values counted are exactly those in their streams; the streams are
        // all there is.
        std::vector<uint8_t> bytes;
        for (uint32_t i = count > 20 ? count - 19 : 1; i <= count; ++i) {
            ASSERT_EQ(file->ReadStream(streamOf(i), bytes), kStorageOk) << i;
            EXPECT_EQ(bytes, valueOf(i)) << "round " << round << ": stream " << streamOf(i)
                                         << " does not hold value " << i << " of " << count;
        }
        EXPECT_EQ(Names(*file).size(), count == 0 ? 0u : std::min<size_t>(count, 20) + 1);
    }
    EXPECT_GT(before, 20u);  // the writer got somewhere
}

}  // namespace
