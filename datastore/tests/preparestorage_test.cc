// Preparing storage files: a missing file becomes a new storage, a storage of ours is opened
// with its contents, and a file that is no storage is moved aside (never deleted) for a new one.
#include "datastore/preparestorage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

class PrepareStorageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ =
            fs::temp_directory_path() /
            ("preparestorage-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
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
    EXPECT_TRUE(file->Entries().empty());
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
    EXPECT_TRUE(file->Entries().empty());
    EXPECT_EQ(ReadFile(dir_ / "g.cfg.unusable"), "an earlier one");
    EXPECT_EQ(ReadFile(dir_ / "g.cfg.unusable.1"), garbage);

    const uint8_t bytes[] = {9};
    EXPECT_EQ(file->WriteStream("config", bytes), 0);
}
}  // namespace
