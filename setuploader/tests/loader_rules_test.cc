// The loader's names, texts and decisions that need no Windows call.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "setuploader/core/loader_checks.h"
#include "setuploader/core/loader_paths.h"
#include "setuploader/core/loader_texts.h"

namespace kickoff {
namespace {

// Digits run from 0 to 9 and then a to p, so 10 is a, 25 is p and 26 becomes 10. The largest
// number fills three digits, ppp. A backslash is added only when the base does not end in a slash,
// backslash or colon.
TEST(WorkDirName, NumbersInBase26) {
    struct Row {
        const char* base;
        unsigned n;
        const char* expected;
    } rows[] = {
        {"C:\\", 1, "C:\\pr1.tmp"},
        {"C:\\", 2, "C:\\pr2.tmp"},
        {"C:\\", 10, "C:\\pra.tmp"},
        {"C:\\", 25, "C:\\prp.tmp"},
        {"C:\\", 26, "C:\\pr10.tmp"},
        {"C:\\", kMaxWorkDirNumber, "C:\\prppp.tmp"},
        {"C:\\temp", 1, "C:\\temp\\pr1.tmp"},
        {"C:/temp/", 3, "C:/temp/pr3.tmp"},
        {"D:", 4, "D:pr4.tmp"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(WorkDirName(r.base, r.n), r.expected) << r.n;
}

TEST(WorkDirName, SkipsTheDeviceName) {
    // 23 is the digit n, which would make prn.tmp, and Windows reserves PRN even with an
    // extension. WorkDirName still builds the name, so callers have to ask WorkDirNumberUsable
    // first. 23 * 26 is usable because it gives prn0.
    EXPECT_EQ(WorkDirName("C:\\", 23), "C:\\prn.tmp");
    EXPECT_FALSE(WorkDirNumberUsable(23));
    for (unsigned n : {1u, 22u, 24u, 26u, 23u * 26, kMaxWorkDirNumber})
        EXPECT_TRUE(WorkDirNumberUsable(n)) << n;
}

TEST(LoaderPaths, LockFileAndLoaderDirectory) {
    EXPECT_EQ(LockFilePath("C:\\"), "C:\\__loader.tmp");
    EXPECT_EQ(LockFilePath("C:\\temp"), "C:\\temp\\__loader.tmp");
    // The separator is dropped even at a drive root; SetupIniText puts it back when it writes D:
    // as a path.
    EXPECT_EQ(LoaderDirectory("D:\\kickoff.exe"), "D:");
    EXPECT_EQ(LoaderDirectory("E:\\cd\\disk1\\kickoff.exe"), "E:\\cd\\disk1");
}

TEST(PickTempBase, FollowsTheVariablesThenTheDrive) {
    // TMP is tried before TEMP. A value that is no directory falls back to the root of its drive
    // if that exists, so D:\file.txt gives D:\, while Q: is absent and the Windows directory is
    // taken.
    struct Row {
        const char* name;
        std::map<std::string, std::string> env;
        std::optional<std::string> windows;
        const char* expected;
    } rows[] = {
        {"TMP first", {{"TMP", "C:\\tmp"}, {"TEMP", "C:\\temp"}}, "C:\\windows", "C:\\tmp"},
        {"leading blanks", {{"TEMP", "   C:\\temp"}}, "C:\\windows", "C:\\temp"},
        {"lower-case tmp", {{"tmp", "C:\\temp"}}, "C:\\windows", "C:\\temp"},
        {"file on D:", {{"TMP", "D:\\file.txt"}}, "C:\\windows", "D:\\"},
        {"missing drive", {{"TMP", "Q:\\nothing"}}, "C:\\windows", "C:\\windows"},
        {"nothing set", {}, "C:\\windows", "C:\\windows"},
        {"no Windows directory", {}, std::nullopt, "c:\\"},
        {"blank value", {{"TMP", "   "}}, "C:\\windows", "C:\\windows"},
    };
    const std::set<std::string> dirs = {"C:\\tmp", "C:\\temp", "C:\\windows", "D:\\"};
    for (const Row& r : rows) {
        TempBaseSources sources{[&](const char* n) -> std::optional<std::string> {
                                    // The map compares names exactly, so the lower-case row passes
                                    // only if the code also asks for "tmp".
                                    auto it = r.env.find(n);
                                    if (it == r.env.end())
                                        return std::nullopt;
                                    return it->second;
                                },
                                [&](const std::string& p) { return dirs.count(p) > 0; }, r.windows};
        EXPECT_EQ(PickTempBase(sources), r.expected) << r.name;
    }
}

TEST(SplitCommandLine, SourcePathAndPassedOn) {
    // ws= counts only in lower case and at the very start of the line. The path ends at the first
    // blank, and just that one blank is dropped, so a second one stays in the text passed on.
    struct Row {
        const char* line;
        const char* source;
        const char* passedOn;
    } rows[] = {
        {"ws=E:\\src /q", "E:\\src", "/q"},     {"ws=E:\\src", "E:\\src", ""},
        {"ws=E:\\src  a b", "E:\\src", " a b"}, {"/q ws=E:\\src", "", "/q ws=E:\\src"},
        {"WS=E:\\src /q", "", "WS=E:\\src /q"}, {"", "", ""},
    };
    for (const Row& r : rows) {
        auto split = SplitCommandLine(r.line);
        EXPECT_EQ(split.sourcePath, r.source) << r.line;
        EXPECT_EQ(split.passedOn, r.passedOn) << r.line;
    }
    // The quotes keep a path with blanks together as one argument. The blank after them is there
    // even when nothing is passed on.
    EXPECT_EQ(SecondStageCommandLine("C:\\Temp Dir\\pr1.tmp\\setup.exe", "/q"),
              "\"C:\\Temp Dir\\pr1.tmp\\setup.exe\" /q");
    EXPECT_EQ(SecondStageCommandLine("C:\\pr1.tmp\\setup.exe", ""), "\"C:\\pr1.tmp\\setup.exe\" ");
}

TEST(SetupIniText, EveryMode) {
    // The rows give the order of precedence. A container offset other than 0 wins over a source
    // path and adds the big and offset lines. A loader at a drive root also wins over the source
    // path; otherwise the source path is used, and the loader's directory when it is empty.
    struct Row {
        const char* name;
        SetupIniInput input;
        const char* path;
    } rows[] = {
        {"container",
         {"E:\\cd\\kickoff.exe", "E:\\cd", "F:\\x", 123456},
         "path=E:\\cd\\kickoff.exe\r\nbig=1\r\noffset=123456\r\n"},
        {"drive root", {"D:\\kickoff.exe", "D:", "E:\\src", 0}, "path=D:\\\r\n"},
        {"source path", {"E:\\cd\\kickoff.exe", "E:\\cd", "E:\\src", 0}, "path=E:\\src\r\n"},
        {"plain", {"E:\\cd\\kickoff.exe", "E:\\cd", "", 0}, "path=E:\\cd\r\n"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(SetupIniText(r.input),
                  std::string("[source]\r\n") + r.path + "[share]\r\nload=0\r\n")
            << r.name;
}

TEST(LoaderChecks, FreeSpace) {
    // 2^20 * 2^3 * 2^9 is 2^32, which would wrap to 0 in 32 bits and look like a full disk.
    EXPECT_EQ(FreeSpaceBytes(1048576, 8, 512), uint64_t{1} << 32);
    EXPECT_TRUE(EnoughFreeSpace(FreeSpaceBytes(1048576, 8, 512)));  // exactly 4 GiB
    // This product exceeds even 64 bits and has to stop at the maximum instead of wrapping.
    EXPECT_EQ(FreeSpaceBytes(UINT32_MAX, UINT32_MAX, UINT32_MAX), UINT64_MAX);
    // The limit of 18,000,000 bytes is inclusive.
    EXPECT_TRUE(EnoughFreeSpace(18'000'000));
    EXPECT_FALSE(EnoughFreeSpace(17'999'999));
    EXPECT_FALSE(EnoughFreeSpace(FreeSpaceBytes(0, 8, 512)));
}

TEST(LoaderChecks, OnlyZeroUnpacks) {
    EXPECT_TRUE(UnpackSucceeded(0));
    // Even 1, kUnzipWarning, counts as a failure.
    for (int rc : {1, 2, 9, 11, 50, 81})
        EXPECT_FALSE(UnpackSucceeded(rc)) << rc;
}

TEST(LoaderChecks, OsVersionCode) {
    // The version number alone does not decide: both 4.0 rows have true in the third column, but
    // false in the fourth gives 1 and true gives 4. Versions 5.0 and 10.0 share code 5, and 0
    // stands for a combination that is not recognised, such as 4.90.
    struct Row {
        WindowsVersion v;
        int expected;
    } rows[] = {
        {{3, 51, true, true, 1057}, 3},  {{4, 0, true, false, 950}, 1},
        {{3, 95, false, false, 0}, 1},   {{4, 10, true, false, 1998}, 2},
        {{4, 90, true, false, 3000}, 0}, {{4, 0, true, true, 1381}, 4},
        {{5, 0, true, true, 2195}, 5},   {{10, 0, true, true, 19045}, 5},
        {{6, 1, false, true, 7601}, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(OsVersionCode(r.v), r.expected) << r.v.major << "." << r.v.minor;
    EXPECT_TRUE(IsNtFamily(5));
    EXPECT_FALSE(IsNtFamily(2));
}

}  // namespace
}  // namespace kickoff
