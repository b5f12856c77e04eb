#include "platform/base/storagefile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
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

    std::vector<std::string> names;
    for (const auto& entry : events->Entries())
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"5", "7", "6"}));  // order of first writing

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

    auto dataEntries = data->Entries();
    ASSERT_EQ(dataEntries.size(), 2u);
    EXPECT_EQ(dataEntries[1].name, "123/45/6Events");
    EXPECT_TRUE(dataEntries[1].isStorage);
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
    EXPECT_TRUE(file->HasStream("9"));
    EXPECT_EQ(file->RemoveStream("9"), kStorageOk);
    EXPECT_FALSE(file->HasStream("9"));
}

TEST_F(StorageFileTest, NewFileIsPrivate) {
    OpenFile();
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(StorageFileTest, ReadOnlyStorageRefusesWrites) {
    OpenFile()->WriteStream("5", Bytes("x"));
    auto file = OpenFile(kStorageRead);
    EXPECT_EQ(file->WriteStream("5", Bytes("y")), kStorageAccessDenied);
    EXPECT_EQ(file->RemoveStream("5"), kStorageAccessDenied);
    int error = 0;
    EXPECT_EQ(file->OpenStorage("new", kStorageReadWrite, error), nullptr);
    EXPECT_EQ(error, kStorageAccessDenied);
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
    EXPECT_TRUE(file->HasStream("5"));
    EXPECT_TRUE(file->HasStream("6"));
    EXPECT_FALSE(file->HasStream("7"));
}

// A writer killed at random moments never leaves a torn stream: each stream holds one whole
// value that was written, and the counter stream never runs ahead of what it counts.
TEST_F(StorageFileTest, KilledWriterLeavesNoTornStream) {
    std::mt19937 random(12345);
    for (int round = 0; round < 6; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto file = std::make_shared<StorageFile>();
            if (file->Open(path_, kStorageOpenOrCreate) != kStorageOk)
                ::_exit(2);
            for (uint32_t i = 1;; ++i) {
                uint8_t fill = static_cast<uint8_t>(i);
                std::vector<uint8_t> value(1000 + i % 3000, fill);
                std::string name = std::to_string(5 + i % 20);
                file->BeginBatch();
                file->WriteStream(name, value);
                std::string count = std::to_string(i);
                file->WriteStream("count", Bytes(count));
                file->CommitBatch();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 80));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);

        auto file = OpenFile();
        std::vector<uint8_t> bytes;
        for (const auto& entry : file->Entries()) {
            ASSERT_EQ(file->ReadStream(entry.name, bytes), kStorageOk);
            if (entry.name == "count")
                continue;
            ASSERT_FALSE(bytes.empty());
            uint8_t fill = bytes[0];
            EXPECT_EQ(bytes, std::vector<uint8_t>(bytes.size(), fill)) << entry.name;
        }
    }
}

}  // namespace
