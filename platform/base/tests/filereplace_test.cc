/*
 * Checks that replacing a file either succeeds completely or leaves the earlier contents in place.
 * Each test works in a fresh directory and counts its entries where a leftover part file would
 * show.
 */
#include "platform/base/filereplace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

class FileReplace : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time apart; removing the
        // directory first clears what an aborted run with the same id left.
        dir_ = fs::temp_directory_path() / ("filereplace-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    size_t Entries() const {
        // The empty braces become a default directory_iterator, which is the end iterator.
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {}));
    }

    fs::path dir_;
};

TEST_F(FileReplace, ALinkKeepsPointingAtTheReplacedFile) {
    std::ofstream(dir_ / "real.txt") << "earlier";
    // The target is relative, so it resolves against the link's own directory and not the working
    // directory.
    fs::create_symlink("real.txt", dir_ / "link.txt");
    ASSERT_TRUE(ReplaceFileContents(dir_ / "link.txt", std::string_view("new contents")));
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
    EXPECT_EQ(Read(dir_ / "real.txt"), "new contents");
    // Just the link and its target: the replacement went through the link and left no third file.
    EXPECT_EQ(Entries(), 2u);
}

TEST_F(FileReplace, AWriterThatFailsLeavesTheEarlierFileAndNoPartFile) {
    std::ofstream(dir_ / "a.txt") << "earlier";
    EXPECT_FALSE(ReplaceFileWriting(dir_ / "a.txt", [](std::FILE* fp) {
        // Output is produced before the failure, so the test shows that half-written text never
        // reaches a.txt.
        std::fputs("half", fp);
        return false;
    }));
    EXPECT_EQ(Read(dir_ / "a.txt"), "earlier");
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(FileReplace, MakesAFileThatWasNotThereAndEmptyContentsAreKept) {
    ASSERT_TRUE(ReplaceFileContents(dir_ / "new.txt", std::string_view("x")));
    EXPECT_EQ(Read(dir_ / "new.txt"), "x");
    ASSERT_TRUE(ReplaceFileContents(dir_ / "new.txt", std::string_view()));
    EXPECT_TRUE(fs::exists(dir_ / "new.txt"));
    EXPECT_EQ(fs::file_size(dir_ / "new.txt"), 0u);
    // Missing parent directories aren't created; the call fails instead.
    EXPECT_FALSE(ReplaceFileContents(dir_ / "missing" / "x.txt", std::string_view("x")));
}

}  // namespace
