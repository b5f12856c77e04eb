// The ZIP engine over the fixture archives of every method (made by an independent encoder and
// checked by other extractors), damaged copies of them and hand-built hostile archives.
#include "setuploader/core/unzip_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "setuploader/tests/container_builder.h"
#include "setuploader/tests/temp_dir.h"
#include "setuploader/tests/zip_builder.h"

namespace kickoff {
namespace {

using testing::BuildZip;
using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;

namespace fs = std::filesystem;

// The archive is named by a relative path, so the tests must run with the fixture folder as
// current directory. The member name finds the extracted file, and its length helps to locate the
// central header.
struct Fixture {
    const char* archive;
    const char* member;
};

const Fixture kFixtures[] = {
    {"stored.zip", "stored.txt"},
    {"shrunk.zip", "shrunk.txt"},
    {"reduced1.zip", "reduced1.txt"},
    {"reduced2.zip", "reduced2.txt"},
    {"reduced2_nofollow.zip", "reduced2_nofollow.txt"},
    {"reduced3.zip", "reduced3.txt"},
    {"reduced3_overlap.zip", "reduced3_overlap.txt"},
    {"reduced4.zip", "reduced4.txt"},
    {"imploded_4k_lit.zip", "imploded_4k_lit.txt"},
    {"imploded_4k_nolit.zip", "imploded_4k_nolit.txt"},
    {"imploded_8k_lit.zip", "imploded_8k_lit.txt"},
    {"imploded_8k_nolit.zip", "imploded_8k_nolit.txt"},
    {"deflated.zip", "deflated.txt"},
};

// Counts folders as well as files, so an expected 0 also catches an empty folder left behind.
size_t FilesIn(const std::string& dir) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::recursive_directory_iterator(dir))
        ++n;
    return n;
}

// Offset of the first member's data in a single-member fixture (local header + name).
size_t DataStart(const std::vector<uint8_t>& zip) {
    // A local header has 30 fixed bytes; 26 and 28 are the low bytes of the name and extra field
    // lengths, so this holds while both lengths are below 256.
    return 30 + zip[26] + zip[28];
}
size_t CompressedSize(const std::vector<uint8_t>& zip) {
    // Little-endian 32-bit field at offset 18 of the local header. The top byte is widened first,
    // because shifting it by 24 as an int could reach the sign bit.
    return zip[18] | (zip[19] << 8) | (zip[20] << 16) | (size_t{zip[21]} << 24);
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Fixture;
// without it a failing parameter would be printed as raw bytes.
void PrintTo(const Fixture& f, std::ostream* os) {
    *os << f.archive;
}

class FixtureTest : public ::testing::TestWithParam<Fixture> {};

TEST_P(FixtureTest, ExtractsTheExactContent) {
    TempDir dir;
    ASSERT_EQ(ExtractArchive(GetParam().archive, "*.*", "qq", dir.path()), kUnzipOk);
    EXPECT_EQ(ReadAll(dir / GetParam().member), ReadAll("plain.bin"));
    EXPECT_EQ(FilesIn(dir.path()), 1u);
}

TEST_P(FixtureTest, DamagedDataFailsAndLeavesNoFile) {
    const auto original = ReadAll(GetParam().archive);
    const size_t start = DataStart(original);
    const size_t length = CompressedSize(original);
    // A flipped byte early, in the middle and late in the compressed data.
    for (size_t at : {start + 1, start + length / 2, start + length * 3 / 4}) {
        SCOPED_TRACE(at);
        auto damaged = original;
        // XOR with a nonzero value is sure to change the byte, whatever it was.
        damaged[at] ^= 0x5A;
        TempDir dir;
        ASSERT_TRUE(WriteAll(dir / "in.zip", damaged));
        // The output folder is kept apart from in.zip so that the count below sees only what the
        // engine left.
        fs::create_directory(dir / "out");
        // Anything but success passes: the test does not fix which error a given flipped byte
        // leads to.
        EXPECT_NE(ExtractArchive(dir / "in.zip", "*.*", "qq", dir / "out"), kUnzipOk);
        EXPECT_EQ(FilesIn(dir / "out"), 0u);
    }
}

TEST_P(FixtureTest, WrongCrcFails) {
    auto zip = ReadAll(GetParam().archive);
    // The checksum is changed the same way in both headers, so they still agree with each other
    // and only the comparison with the extracted data can fail.
    zip[14] ^= 1;                                                                 // local header
    // Counted back from the end: 22 bytes of end record, then the one central header of 46 bytes
    // plus the name. For stored.txt that is 78 bytes before the end, with the checksum at offset
    // 16. This holds only without extra fields and comments.
    zip[zip.size() - 22 - 46 - std::string(GetParam().member).size() + 16] ^= 1;  // central
    TempDir dir;
    ASSERT_TRUE(WriteAll(dir / "in.zip", zip));
    fs::create_directory(dir / "out");
    EXPECT_EQ(ExtractArchive(dir / "in.zip", "*.*", "qq", dir / "out"), kUnzipError);
    EXPECT_EQ(FilesIn(dir / "out"), 0u);
}

TEST_P(FixtureTest, EveryTruncationFails) {
    const auto original = ReadAll(GetParam().archive);
    TempDir dir;
    fs::create_directory(dir / "out");
    // Cuts at 0, 7, 14 and so on, below the full length, so the empty file is included and the
    // intact archive is not. The output folder is shared by all cuts, and the count after the loop
    // covers them together.
    for (size_t length = 0; length < original.size(); length += 7) {
        SCOPED_TRACE(length);
        ASSERT_TRUE(WriteAll(dir / "in.zip",
                             std::vector<uint8_t>(original.begin(), original.begin() + length)));
        EXPECT_NE(ExtractArchive(dir / "in.zip", "*.*", "qq", dir / "out"), kUnzipOk);
    }
    EXPECT_EQ(FilesIn(dir / "out"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Methods, FixtureTest, ::testing::ValuesIn(kFixtures),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // extension is cut off: reduced2_nofollow.txt gives
                             // reduced2_nofollow.
                             std::string name = info.param.member;
                             return name.substr(0, name.find('.'));
                         });

TEST(UnzipEngine, LegacyArchiveHoldsEveryMethod) {
    TempDir dir;
    ASSERT_EQ(ExtractArchive("legacy.zip", "*.*", "qq", dir.path()), kUnzipOk);
    const auto plain = ReadAll("plain.bin");
    for (const Fixture& f : kFixtures)
        EXPECT_EQ(ReadAll(dir / f.member), plain) << f.member;
    // The archive must hold exactly the members of kFixtures, so a row added there needs its
    // member in legacy.zip too.
    EXPECT_EQ(FilesIn(dir.path()), std::size(kFixtures));
}

TEST(UnzipEngine, PatternSelectsMembers) {
    TempDir dir;
    // The upper-case pattern must select the lower-case members imploded_8k_lit.txt and
    // imploded_8k_nolit.txt, hence the count of 2.
    ASSERT_EQ(ExtractArchive("legacy.zip", "IMPLODED_8K*", "", dir.path()), kUnzipOk);
    EXPECT_EQ(FilesIn(dir.path()), 2u);
    EXPECT_EQ(ExtractArchive("legacy.zip", "*.doc", "q", dir.path()), kUnzipNoMatch);
}

TEST(UnzipEngine, CallerErrors) {
    TempDir dir;
    EXPECT_EQ(ExtractArchive("legacy.zip", "*.*", "qo", dir.path()), kUnzipBadParam);
    EXPECT_EQ(ExtractArchive("legacy.zip", "", "qq", dir.path()), kUnzipBadParam);
    // A missing file and a file that is no archive share one result code.
    EXPECT_EQ(ExtractArchive(dir / "missing.zip", "*.*", "qq", dir.path()), kUnzipNotZip);
    EXPECT_EQ(ExtractArchive("plain.bin", "*.*", "qq", dir.path()), kUnzipNotZip);
    EXPECT_EQ(FilesIn(dir.path()), 0u);
}

TEST(UnzipEngine, CreatesFoldersOfMemberNames) {
    TempDir dir;
    // Covers a folder with its own entry, folders known only from a backslash path, and a leading
    // "./" that must vanish from the result.
    ASSERT_TRUE(WriteAll(dir / "in.zip", BuildZip({{"docs/", ""},
                                                   {"docs/read me.txt", "hello"},
                                                   {"bin\\tool\\x.dat", "xyz"},
                                                   {"./empty.txt", ""}})));
    fs::create_directory(dir / "out");
    ASSERT_EQ(ExtractArchive(dir / "in.zip", "*.*", "qq", dir / "out"), kUnzipOk);
    EXPECT_EQ(ReadAll(dir / "out/docs/read me.txt"),
              std::vector<uint8_t>({'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(ReadAll(dir / "out/bin/tool/x.dat").size(), 3u);
    // A member without data must still become a file; only the name ending in a slash is a folder.
    EXPECT_TRUE(fs::is_regular_file(dir / "out/empty.txt"));
}

TEST(UnzipEngine, RefusesNamesThatLeaveTheTarget) {
    const char* hostile[] = {"../evil.txt",
                             "/evil.txt",
                             "\\evil.txt",
                             "C:evil.txt",
                             "c:\\evil.txt",
                             "sub/../../evil.txt",
                             "sub\\..\\..\\evil.txt",
                             ".."};
    for (const char* name : hostile) {
        SCOPED_TRACE(name);
        TempDir dir;
        // The target lies two levels down, so a name that climbs out by one level lands in "a",
        // where the count over the whole of dir still finds it.
        fs::create_directories(dir / "a/out");
        ASSERT_TRUE(WriteAll(dir / "in.zip", BuildZip({{name, "bad"}, {"good.txt", "ok"}})));
        EXPECT_EQ(ExtractArchive(dir / "in.zip", "*.*", "qq", dir / "a/out"), kUnzipError);
        EXPECT_TRUE(fs::exists(dir / "a/out/good.txt"));  // the other members still come out
        EXPECT_EQ(FilesIn(dir.path()), 4u);               // in.zip, a, a/out, a/out/good.txt
    }
}

// Names flagged UTF-8 (bit 11) are taken as UTF-8, and refused when they are not; unflagged
// names pass as stored. (On Windows the flag decides between UTF-8 and the ANSI code page: the
// Wine test engine_names holds that.)
TEST(UnzipEngine, NamesFlaggedUtf8) {
    const std::string cafe = "caf\xC3\xA9";
    TempDir dir;
    // The lone byte E9 is not valid UTF-8, so the second entry is refused and makes the result an
    // error. The third has the same bytes without the flag and is extracted.
    ASSERT_TRUE(WriteAll(dir / "in.zip", BuildZip({{cafe + "/na\xC3\xAFve.txt", "utf8", 0, 0x800},
                                                   {"caf\xE9.txt", "latin", 0, 0x800},
                                                   {"caf\xE9.txt", "ansi", 0, 0}})));
    fs::create_directory(dir / "out");
    EXPECT_EQ(ExtractArchive(dir / "in.zip", "*.*", "qq", dir / "out"), kUnzipError);
    EXPECT_EQ(ReadAll(dir / "out/" + cafe + "/na\xC3\xAFve.txt").size(), 4u);
    // The length tells which entry was written: "ansi" has 4 bytes, "latin" has 5.
    EXPECT_EQ(ReadAll(dir / "out/caf\xE9.txt").size(), 4u);  // the unflagged one, not "latin"
    // The folder, the file in it and the unflagged file.
    EXPECT_EQ(FilesIn(dir / "out"), 3u);
}

// Members whose stretches of the file share bytes: two directory entries naming one local
// entry, and an entry whose local header lies inside another member's data.
TEST(UnzipEngine, RefusesOverlappingMembers) {
    // Redirects one central directory entry to another local header. It reads the directory start
    // from offset 16 of the end record, steps over earlier entries by 46 bytes plus their name
    // length, and stores the new offset little-endian at byte 42. Entries must have no extra field
    // or comment.
    auto patchOffset = [](std::vector<uint8_t>& zip, size_t entry, uint32_t offset) {
        size_t end = zip.size() - 22;
        size_t at = zip[end + 16] | (zip[end + 17] << 8) | (zip[end + 18] << 16) |
                    (size_t{zip[end + 19]} << 24);
        for (size_t i = 0; i < entry; ++i)
            at += 46 + (zip[at + 28] | (zip[at + 29] << 8));
        for (int k = 0; k < 4; ++k)
            zip[at + 42 + k] = static_cast<uint8_t>(offset >> (8 * k));
    };
    auto shared = BuildZip({{"a.txt", "same"}, {"b.txt", "same"}});
    patchOffset(shared, 1, 0);
    const auto inner = BuildZip({{"b.txt", "bbbb"}});
    // The complete local entry of b.txt, 30 + 5 + 4 = 39 bytes, which becomes the data of a.txt
    // below.
    const std::string innerLocal(inner.begin(), inner.begin() + 30 + 5 + 4);
    auto nested = BuildZip({{"a.txt", innerLocal}, {"b.txt", "bbbb"}});
    // The data of a.txt starts at 35, after its header and name, and that is where the embedded
    // local header begins.
    patchOffset(nested, 1, 30 + 5);
    for (const auto& [name, zip] : {std::pair{"shared", shared}, std::pair{"nested", nested}}) {
        SCOPED_TRACE(name);
        TempDir dir;
        ASSERT_TRUE(WriteAll(dir / "in.zip", zip));
        fs::create_directory(dir / "out");
        EXPECT_EQ(ExtractArchive(dir / "in.zip", "*.*", "qq", dir / "out"), kUnzipBadArchive);
        // The whole archive is refused, so not even the first member may come out.
        EXPECT_EQ(FilesIn(dir / "out"), 0u);
    }

    // Directory entries in another order than their data are no overlap.
    auto reordered = BuildZip({{"a.txt", "aaaa"}, {"b.txt", "bbbb"}});
    // Two local entries of 39 bytes put the directory at 78, and each of its entries takes 51
    // bytes. Rotating by one entry swaps the two and leaves their offsets and data untouched.
    const size_t directory = 2 * (30 + 5 + 4), entry = 46 + 5;
    std::rotate(reordered.begin() + directory, reordered.begin() + directory + entry,
                reordered.begin() + directory + 2 * entry);
    TempDir dir;
    ASSERT_TRUE(WriteAll(dir / "in.zip", reordered));
    fs::create_directory(dir / "out");
    EXPECT_EQ(ExtractArchive(dir / "in.zip", "*.*", "qq", dir / "out"), kUnzipOk);
    EXPECT_EQ(ReadAll(dir / "out/b.txt"), std::vector<uint8_t>(4, 'b'));
}

TEST(UnzipEngine, RefusesEncryptedAndUnknownMethods) {
    TempDir dir;
    // Flag bit 0 marks a member as encrypted; its data here is plain, so the flag alone must be
    // enough.
    ASSERT_TRUE(WriteAll(dir / "enc.zip", BuildZip({{"x.txt", "data", 0, 1}})));
    ASSERT_TRUE(WriteAll(dir / "bz.zip", BuildZip({{"x.txt", "data", 12, 0}})));
    fs::create_directory(dir / "out");
    EXPECT_EQ(ExtractArchive(dir / "enc.zip", "*.*", "qq", dir / "out"), kUnzipEncrypted);
    EXPECT_EQ(ExtractArchive(dir / "bz.zip", "*.*", "qq", dir / "out"), kUnzipUnsupported);
    EXPECT_EQ(FilesIn(dir / "out"), 0u);
}

TEST(UnzipEngine, DeflatedDataLongerThanStatedFails) {
    auto zip = ReadAll("deflated.zip");
    // Uncompressed size 1434 -> 1000 in both headers: the member would overrun it.
    zip[22] = 0xE8, zip[23] = 0x03;
    // The central header is found from the end as in WrongCrcFails. The size sits at offset 24
    // here and 22 in the local header; writing the two low bytes is enough, as both sizes fit in
    // 16 bits.
    size_t central = zip.size() - 22 - 46 - std::string("deflated.txt").size();
    zip[central + 24] = 0xE8, zip[central + 25] = 0x03;
    TempDir dir;
    ASSERT_TRUE(WriteAll(dir / "in.zip", zip));
    fs::create_directory(dir / "out");
    EXPECT_EQ(ExtractArchive(dir / "in.zip", "*.*", "qq", dir / "out"), kUnzipError);
    EXPECT_EQ(FilesIn(dir / "out"), 0u);
}

TEST(UnzipEngine, UnwritableTargetIsADiskError) {
    TempDir dir;
    // None of the three folder levels exists, and the engine is expected to report this instead of
    // creating them.
    EXPECT_EQ(ExtractArchive("stored.zip", "*.*", "qq", dir / "no/such/folder"), kUnzipDiskError);
}

}  // namespace
}  // namespace kickoff
