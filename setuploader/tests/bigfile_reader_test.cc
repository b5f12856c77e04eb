// The container reader over containers written by the test builder: spanning parts, part
// boundaries, damaged directories and parts of the wrong size.
#include "setuploader/core/bigfile_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

#include "setuploader/tests/container_builder.h"
#include "setuploader/tests/temp_dir.h"

namespace kickoff {
namespace {

using testing::ContainerEntry;
using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;
using testing::WriteContainer;

namespace fs = std::filesystem;

// The pattern moves on by one every 256 bytes, because 7 * 256 is 0 in a byte and i >> 8 adds 1.
// Data read from a position 256 bytes off therefore still compares unequal.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return v;
}

// A stand-in loader image: some code bytes around the unpatched marker.
std::vector<uint8_t> Loader() {
    // The image is 1000 bytes long, so a container appended to it has its directory at 1000. The
    // marker's first 8 characters end at 408, where the offset field starts.
    std::vector<uint8_t> image = Bytes(1000, 1);
    const std::string marker = "BIGFILE:patchpatchpatch";
    std::copy(marker.begin(), marker.end(), image.begin() + 400);
    return image;
}

class BigFileTest : public ::testing::Test {
  protected:
    // The name needs a four-character extension, since the part names replace the last four
    // characters.
    std::string loader() const { return dir_ / "kickoff.exe"; }
    std::string out() const { return dir_ / "out"; }
    // Extraction goes to a folder of its own, so a test can tell files written there from ones
    // that land beside the loader.
    void SetUp() override { fs::create_directory(out()); }

    TempDir dir_;
};

TEST(ContainerOffset, ParsesTheField) {
    // Leading blanks and a sign are accepted and reading stops at the first character that is no
    // digit, so 77x gives 77. A value outside int32_t gives 0 rather than the nearest limit:
    // 2147483647 is kept, 2147483648 is not.
    struct Row {
        const char* field;
        int32_t expected;
    } rows[] = {
        {"patchpatchpatch", 0},  {"1234           ", 1234},
        {"   77x         ", 77}, {"+12            ", 12},
        {"-5             ", -5}, {"2147483647     ", INT32_MAX},
        {"2147483648     ", 0},  {"-2147483648    ", INT32_MIN},
        {"99999999999999", 0},   {"", 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ParseContainerOffset(r.field), r.expected) << r.field;
}

TEST(ContainerOffset, UnpatchedProgramCarriesNone) {
    EXPECT_EQ(OwnContainerOffset(), 0);
}

TEST_F(BigFileTest, UnpatchedLoaderHasNoContainer) {
    ASSERT_TRUE(WriteAll(loader(), Loader()));
    BigFileReader reader;
    EXPECT_FALSE(reader.open(loader()));
    EXPECT_FALSE(reader.open(dir_ / "missing.exe"));
}

TEST_F(BigFileTest, ReadsTheDirectory) {
    // The directory is 8 bytes plus, for each entry, 8 bytes and the name with its terminating
    // zero. Here that is 8 + 19 + 18 = 45, so the data starts at 1045, and with all 30 data bytes
    // in part 0 the part size is 1075.
    ASSERT_EQ(WriteContainer(Loader(), {{"readme.txt", Bytes(10, 3)}, {"SETUP.ZIP", Bytes(20, 4)}},
                             {30}, loader()),
              1u);
    BigFileReader reader;
    ASSERT_TRUE(reader.open(loader()));
    EXPECT_EQ(reader.directoryOffset(), 1000u);
    ASSERT_EQ(reader.entries().size(), 2u);
    EXPECT_EQ(reader.dataBase(), 1000u + 8 + (8 + 11) + (8 + 10));
    EXPECT_EQ(reader.partSize(), reader.dataBase() + 30);
    // The lookup ignores case but wants the whole name, so "setup" finds nothing. The extracted
    // file takes its name from the entry, not from the request.
    const BigFileEntry* setup = reader.findEntry("setup.zip");
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->name, "SETUP.ZIP");
    EXPECT_EQ(setup->offset, 10u);
    EXPECT_EQ(reader.findEntry("setup"), nullptr);
    ASSERT_TRUE(reader.extract("setup.zip", out()));
    EXPECT_EQ(ReadAll(out() + "/SETUP.ZIP"), Bytes(20, 4));
}

TEST_F(BigFileTest, PartPaths) {
    ASSERT_TRUE(WriteContainer(Loader(), {{"a", Bytes(1, 1)}}, {1}, loader()));
    BigFileReader reader;
    ASSERT_TRUE(reader.open(loader()));
    // Part 0 is the loader itself. Later numbers are padded to three digits and grow beyond them
    // when needed, as 1234 shows.
    EXPECT_EQ(reader.partPath(0), loader());
    EXPECT_EQ(reader.partPath(1), dir_ / "kickoff.001");
    EXPECT_EQ(reader.partPath(12), dir_ / "kickoff.012");
    EXPECT_EQ(reader.partPath(1234), dir_ / "kickoff.1234");
}

TEST_F(BigFileTest, EntriesAcrossPartBoundaries) {
    // S = 1000 + directory + 100: "span" starts in part 0 and ends in part 2.
    const size_t directory = 8 + (8 + 5) + (8 + 5) + (8 + 6);
    // The directory takes 48 bytes, so S is 1148. The data is 60 + 1238 + 0 = 1298 bytes: 100 stay
    // in part 0, 1148 fill part 1 and 50 go to part 2. "span" has 40, 1148 and 50 bytes in them,
    // and "empty" starts at the very end of the data.
    const size_t s = 1000 + directory + 100;
    const std::vector<ContainerEntry> entries = {
        {"head", Bytes(60, 9)},
        {"span", Bytes(40 + s + 50, 5)},
        {"empty", {}},
    };
    ASSERT_EQ(WriteContainer(Loader(), entries, {100}, loader()), 3u);
    BigFileReader reader;
    ASSERT_TRUE(reader.open(loader()));
    ASSERT_EQ(reader.partSize(), s);
    for (const auto& e : entries) {
        SCOPED_TRACE(e.name);
        ASSERT_TRUE(reader.extract(e.name, out()));
        EXPECT_EQ(ReadAll(out() + "/" + e.name), e.data);
    }
}

TEST_F(BigFileTest, StartExactlyAtPartSize) {
    // S is 1044 and the data starts at 1028, so "a" fills part 0 and "b", at offset 16, begins
    // with the first byte of part 1. A reader that took position S as still inside part 0 would
    // fail here.
    const size_t s = 1000 + 8 + (8 + 2) + (8 + 2) + 16;
    ASSERT_EQ(WriteContainer(Loader(), {{"a", Bytes(16, 1)}, {"b", Bytes(70, 2)}}, {16}, loader()),
              2u);
    BigFileReader reader;
    ASSERT_TRUE(reader.open(loader()));
    ASSERT_EQ(reader.partSize(), s);
    EXPECT_EQ(reader.dataBase() + reader.findEntry("b")->offset, s);
    ASSERT_TRUE(reader.extract("B", out()));
    EXPECT_EQ(ReadAll(out() + "/b"), Bytes(70, 2));
}

TEST_F(BigFileTest, MissingOrWrongSizedPartsFail) {
    struct Row {
        const char* name;
        void (*damage)(const std::string& loader);
    } rows[] = {
        {"missing part", [](const std::string& l) { fs::remove(testing::PartFileName(l, 2)); }},
        {"short middle part",
         [](const std::string& l) {
             auto p = testing::PartFileName(l, 1);
             // A part that is not the last must be exactly S bytes, so one byte less or one byte
             // more is refused, even though the longer file holds every byte needed.
             fs::resize_file(p, fs::file_size(p) - 1);
         }},
        {"long middle part",
         [](const std::string& l) {
             auto p = testing::PartFileName(l, 1);
             fs::resize_file(p, fs::file_size(p) + 1);
         }},
        {"short last part",
         [](const std::string& l) {
             auto p = testing::PartFileName(l, 2);
             fs::resize_file(p, fs::file_size(p) - 1);
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Part 0 is 1000 + 20 + 10 = 1030 bytes, part 1 also 1030 and part 2 the remaining 960.
        // Writing all three again for each row undoes the damage of the row before.
        ASSERT_EQ(WriteContainer(Loader(), {{"big", Bytes(2000, 8)}}, {10}, loader()), 3u);
        r.damage(loader());
        BigFileReader reader;
        // Opening still succeeds because the directory in part 0 is intact; the damage shows only
        // on extraction, which must leave no output file.
        ASSERT_TRUE(reader.open(loader()));
        EXPECT_FALSE(reader.extract("big", out()));
        EXPECT_FALSE(fs::exists(out() + "/big"));
    }
}

TEST_F(BigFileTest, LongerLastPartIsFine) {
    // Part 0 takes 10 data bytes and part 1 the other 990, fewer than S, so the last part is held
    // to a minimum and not to an exact size.
    ASSERT_EQ(WriteContainer(Loader(), {{"big", Bytes(1000, 8)}}, {10}, loader()), 2u);
    std::vector<uint8_t> part = ReadAll(testing::PartFileName(loader(), 1));
    part.push_back(0);  // a tool may pad the last part
    ASSERT_TRUE(WriteAll(testing::PartFileName(loader(), 1), part));
    BigFileReader reader;
    ASSERT_TRUE(reader.open(loader()));
    EXPECT_TRUE(reader.extract("big", out()));
}

TEST_F(BigFileTest, MalformedDirectoriesAreRejected) {
    // Returns the bytes of a valid container for the caller to damage. With no data kept in part
    // 0, the file ends with the directory. EXPECT_TRUE is used because a fatal assertion cannot
    // stand in a function that returns a value.
    auto patched = [&](const std::vector<ContainerEntry>& entries) {
        EXPECT_TRUE(WriteContainer(Loader(), entries, {0}, loader()));
        return ReadAll(loader());
    };
    {
        auto image = patched({{"a", Bytes(1, 1)}});
        // The entry count is the second little-endian word of the directory, at 1000 + 4. 0xD1 + 7
        // * 256 is 2001, and the two upper bytes are already 0.
        image[1004] = 0xD1, image[1005] = 0x07;  // 2001 entries
        ASSERT_TRUE(WriteAll(loader(), image));
        EXPECT_FALSE(BigFileReader().open(loader()));
    }
    {
        // 254 characters is the longest name accepted, which is 255 bytes with the terminating
        // zero.
        auto image = patched({{std::string(255, 'n'), Bytes(1, 1)}});
        ASSERT_TRUE(WriteAll(loader(), image));
        EXPECT_FALSE(BigFileReader().open(loader()));
        image = patched({{std::string(254, 'n'), Bytes(1, 1)}});
        ASSERT_TRUE(WriteAll(loader(), image));
        EXPECT_TRUE(BigFileReader().open(loader()));
    }
    {
        auto image = patched({{"abc", Bytes(1, 1)}});
        // The file ends in "abc" and a zero, so the cut leaves only "a" with no terminator.
        image.resize(image.size() - 3);  // the last name loses its end
        ASSERT_TRUE(WriteAll(loader(), image));
        EXPECT_FALSE(BigFileReader().open(loader()));
    }
    {
        auto image = Loader();
        const std::string field = "5000           ";  // beyond the file
        // Overwrites the offset field alone, with its full 15 characters. The image has no
        // directory and is 1000 bytes long, so 5000 points past its end; -16 parses as a number,
        // so open itself has to refuse it.
        std::copy(field.begin(), field.end(), image.begin() + 408);
        ASSERT_TRUE(WriteAll(loader(), image));
        EXPECT_FALSE(BigFileReader().open(loader()));
        std::string negative = "-16            ";
        std::copy(negative.begin(), negative.end(), image.begin() + 408);
        ASSERT_TRUE(WriteAll(loader(), image));
        EXPECT_FALSE(BigFileReader().open(loader()));
    }
}

TEST_F(BigFileTest, EntryNamesMustBePlainFileNames) {
    // All 20 data bytes are in part 0, so a refusal cannot come from a part that is absent.
    ASSERT_TRUE(WriteContainer(Loader(),
                               {{"..\\evil", Bytes(4, 1)},
                                {"../evil", Bytes(4, 1)},
                                {"c:evil", Bytes(4, 1)},
                                {"..", Bytes(4, 1)},
                                {"", Bytes(4, 1)}},
                               {20}, loader()));
    BigFileReader reader;
    // Bad names do not spoil the directory as a whole; each one is refused when it is extracted.
    ASSERT_TRUE(reader.open(loader()));
    for (const char* name : {"..\\evil", "../evil", "c:evil", "..", ""})
        EXPECT_FALSE(reader.extract(name, out())) << name;
    EXPECT_TRUE(fs::is_empty(out()));
    // This is where "../evil" would land if it were joined to the output folder unchecked.
    EXPECT_FALSE(fs::exists(dir_ / "evil"));
}

}  // namespace
}  // namespace kickoff
