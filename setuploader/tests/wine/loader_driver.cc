// Drives one Wine test of the setup loader: lays out a loader folder (plain setup.zip beside the
// loader, or a container appended to it over three parts), runs the loader with its temporary
// folder inside the test's own folder, and checks what the second stage saw, the message boxes
// and the restart the test build recorded, and the clean-up.
//
//   kickoff_driver.exe <scenario> <setuploader build folder> <fixture folder>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "setuploader/core/unzip_engine.h"
#include "setuploader/tests/container_builder.h"
#include "setuploader/tests/zip_builder.h"

namespace {

using kickoff::testing::ContainerEntry;
using kickoff::testing::ReadAll;
using kickoff::testing::WriteAll;

// Selects what LayOut writes into the loader folder. The container values without an early return
// there share the code after its switch.
enum class Layout {
    kPlain,             // setup.zip beside the loader
    kPlainGarbage,      // a setup.zip that is no archive
    kNoArchive,         // nothing beside the loader
    kContainer,         // setup.zip in a three-part container
    kContainerGarbage,  // the container's setup.zip is no archive
    kContainerNoEntry,  // a container without setup.zip
    kContainerBroken,   // a marker pointing past the loader file
};

// One row of the test table: how to start the loader, then what must be seen afterwards. The
// trailing fields have defaults, so a row can stop early.
struct Scenario {
    const char* name;
    // Picks kickoff.exe or kickoff_testbuild.exe. The real loader must leave no log, so its
    // message boxes and restart requests cannot be checked through log.
    bool realLoader;
    Layout layout;
    const char* args;
    // Set in the driver's own environment just before the start, from which the loader inherits
    // them.
    std::vector<std::pair<const char*, const char*>> env;
    bool shutdown = false;  // the second stage leaves shutdown.me
    bool stageRuns = false;
    // Line breaks are spelled as backslash escapes, since the second stage's log is compared line
    // by line and holds them as text.
    const char* iniSource = "";  // the [source] lines, with {placeholders}
    // What must remain of args for the second stage. In "plain", "ws=E:\src /q extra" leaves "/q
    // extra", while the ws value turns up as the path in the [source] lines.
    const char* passedOn = "";
    std::vector<const char*> log;         // expected lines of the test build's log
    std::vector<const char*> taken = {};  // names in the temporary folder before the start
    // Differs from the default only where taken occupies the earlier names: with pr1.tmp and
    // pr2.tmp present the loader must arrive at pr3.tmp.
    const char* workName = "pr1.tmp";     // the working directory the loader should make
};

const char kCopyFailed[] = "box 0x10 Setup|Could not copy file 'setup.zip'. Program aborted.";
const char kUnpackFailed[] =
    "box 0x10 Setup|Could not unpack file 'setup.zip'. Program aborted.\\nErrorcode: 9";

// The table is built on the first call and lives until the program ends, so references to its rows
// stay valid.
const std::vector<Scenario>& Scenarios() {
    // clang-format off
    static const std::vector<Scenario> scenarios = {
        // name, real loader, layout, loader arguments, loader environment, shutdown.me,
        // second stage runs, [source] lines, passed on, log lines, taken names, working dir
        {"plain", true, Layout::kPlain, "ws=E:\\src /q extra", {}, false, true,
         "path=E:\\src\\r\\n", "/q extra", {}},
        {"plain_testbuild", false, Layout::kPlain, "", {}, false, true,
         "path={dir}\\r\\n", "", {}},
        {"plain_restart", false, Layout::kPlain, "/s", {}, true, true,
         "path={dir}\\r\\n", "/s", {"restart code 5"}},
        {"container", false, Layout::kContainer, "ws=E:\\ignored -x", {}, true, true,
         "path={loader}\\r\\nbig=1\\r\\noffset={offset}\\r\\n", "-x", {"restart code 5"}},
        {"container_real", true, Layout::kContainer, "", {}, false, true,
         "path={loader}\\r\\nbig=1\\r\\noffset={offset}\\r\\n", "", {}},
        // Names that exist already, as a folder ("name\") or a file, are skipped and left alone.
        {"taken_names", false, Layout::kPlain, "-y", {}, false, true,
         "path={dir}\\r\\n", "-y", {}, {"pr1.tmp\\", "pr2.tmp"}, "pr3.tmp"},
        {"msg_copy", false, Layout::kNoArchive, "", {}, false, false, "", "",
         {"box 0x40 Setup|Cannot open the file:\\n{dir}\\setup.zip", kCopyFailed}},
        {"msg_unpack", false, Layout::kPlainGarbage, "", {}, false, false, "", "",
         {kUnpackFailed}},
        {"msg_container_unpack", false, Layout::kContainerGarbage, "", {}, false, false, "", "",
         {kUnpackFailed}},
        {"msg_container_entry", false, Layout::kContainerNoEntry, "", {}, false, false, "", "",
         {kCopyFailed}},
        {"msg_container_open", false, Layout::kContainerBroken, "", {}, false, false, "", "",
         {kCopyFailed}},
        {"msg_disk_full", false, Layout::kPlain, "", {{"KICKOFF_TEST_FREE", "17999999"}}, false,
         false, "", "", {"box 0x10 Setup|The temporary drive is full. Program aborted."}},
        {"msg_mkdir", false, Layout::kPlain, "", {{"KICKOFF_TEST_FAIL", "mkdir"}}, false, false,
         "", "", {"box 0x10 Setup|Could not create temporary directory `{work}'! Program aborted."}},
        {"msg_chdir", false, Layout::kPlain, "", {{"KICKOFF_TEST_FAIL", "chdir"}}, false, false,
         "", "", {"box 0x10 Setup|Could not create temporary directory `{work}'! Program aborted."}},
        {"msg_no_name", false, Layout::kPlain, "", {{"KICKOFF_TEST_FAIL", "exists"}}, false,
         false, "", "",
         {"box 0x10 Setup|Could not create a temporary directory!\\n\\nProgram aborted."}},
    };
    // clang-format on
    return scenarios;
}

// Shared by the checks and the Run functions, which derive the exit code from it and keep their
// output folder when it is not zero. It is never reset, so one process should run one test.
int failures = 0;

// Counts a failure and goes on, so that one run reports every mismatch and not just the first.
void Check(bool ok, const std::string& what) {
    if (!ok) {
        ++failures;
        std::printf("FAIL: %s\n", what.c_str());
    }
}

void CheckEqual(const std::string& actual, const std::string& expected, const std::string& what) {
    Check(actual == expected, what + "\n  expected: " + expected + "\n  actual:   " + actual);
}

// Unix paths from CTest name the same files on Wine's Z: drive.
std::string WindowsPath(std::string path) {
    // Only an absolute Unix path gets the drive: "/home/x" becomes "Z:\home\x", while a relative
    // or Windows path just has its slashes turned.
    if (!path.empty() && path[0] == '/')
        path = "Z:" + path;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// True for files and folders alike; a failed lookup of whatever kind counts as absent.
bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Works depth first, because RemoveDirectoryA takes only empty folders. Errors are ignored, so a
// folder that does not exist is no problem.
void RemoveTree(const std::string& dir) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            // Without this skip the recursion would enter the same folder again through "." and
            // climb out of it through "..".
            if (name == "." || name == "..")
                continue;
            std::string path = dir + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(search, &found));
        // Closed before the folder is removed, since an open search handle can keep it in use.
        FindClose(search);
    }
    RemoveDirectoryA(dir.c_str());
}

// Splits at line feeds only; in binary mode a carriage return would stay in the line and show up
// in the comparison. A missing file gives an empty list.
std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Replaces each key until none is left, searching from the start each time. A value must therefore
// not contain its own key, or the loop would not end.
std::string Expand(std::string text, const std::map<std::string, std::string>& values) {
    for (const auto& [key, value] : values) {
        for (size_t at; (at = text.find(key)) != std::string::npos;)
            text.replace(at, key.size(), value);
    }
    return text;
}

// Loader bytes, with a container appended when the layout asks for one.
bool LayOut(const Scenario& s, const std::string& root, const std::vector<uint8_t>& loader,
            const std::string& setupZip, std::string& offset) {
    // The test build is written under this name too, so both builds run from the same path.
    const std::string loaderPath = root + "\\kickoff.exe";
    // Read even for layouts that do not use it, so a missing setup.zip stops every scenario at
    // once.
    const std::vector<uint8_t> archive = ReadAll(setupZip);
    if (archive.empty())
        return false;
    switch (s.layout) {
        case Layout::kPlain:
            return WriteAll(loaderPath, loader) && WriteAll(root + "\\setup.zip", archive);
        case Layout::kPlainGarbage:
            return WriteAll(loaderPath, loader) &&
                   WriteAll(root + "\\setup.zip", std::vector<uint8_t>(100, 'x'));
        case Layout::kNoArchive:
            return WriteAll(loaderPath, loader);
        case Layout::kContainerBroken: {
            std::vector<uint8_t> image = loader;
            const char unpatched[] = "BIGFILE:patchpatchpatch";
            // Looks for the marker text inside the loader's bytes. The bound adds instead of
            // subtracting, so a file shorter than the marker ends the loop without an unsigned
            // wrap.
            for (size_t i = 0; i + sizeof unpatched - 1 <= image.size(); ++i) {
                if (std::memcmp(&image[i], unpatched, sizeof unpatched - 1) == 0) {
                    // Skips the 8 bytes of "BIGFILE:" and overwrites the 15 after them: nine
                    // digits padded with six blanks, so the length of the file stays the same.
                    std::memcpy(&image[i + 8], "999999999      ", 15);
                    return WriteAll(loaderPath, image);
                }
            }
            return false;
        }
        default:
            break;
    }
    // Part 0 keeps 100 data bytes; the padding entry fills it and most of part 1, so setup.zip
    // runs from part 1 into part 2.
    std::vector<ContainerEntry> entries = {{"readme.1st", {}}};
    // Stored in upper case here and in lower case below; the loader has to find the entry either
    // way.
    if (s.layout == Layout::kContainer)
        entries.push_back({"SETUP.ZIP", archive});
    // As long as the real archive, so the entry spreads over the parts in the same way and only
    // its content is wrong.
    if (s.layout == Layout::kContainerGarbage)
        entries.push_back({"setup.zip", std::vector<uint8_t>(archive.size(), 'x')});
    // Size of the container's directory: 8 bytes, plus 8 and the name with its closing NUL for
    // each entry. With readme.1st and SETUP.ZIP this is 8 + 19 + 18 = 45.
    size_t directory = 8;
    for (const auto& e : entries)
        directory += 8 + e.name.size() + 1;
    const size_t inFirst = 100;
    // The size of the first part: the loader, the directory and the 100 data bytes that follow.
    const size_t partSize = loader.size() + directory + inFirst;
    // Fills the 100 bytes of part 0 and all of part 1 but half an archive. With parts of 50000
    // bytes and an archive of 1000, the padding is 49600 bytes; 500 bytes of the archive then fit
    // into part 1 and 500 go to part 2. Half the archive must not exceed inFirst + partSize, or
    // the unsigned sum wraps.
    entries[0].data.assign(inFirst + partSize - archive.size() / 2, '.');
    unsigned parts = kickoff::testing::WriteContainer(loader, entries, {inFirst}, loaderPath);
    // The container starts right behind the loader, so the loader's size is the offset expected in
    // the ini file.
    offset = std::to_string(loader.size());
    // Without a setup.zip entry the padding ends inside part 1 and two parts are enough. Another
    // count means that the intended split was not reached.
    return parts == (s.layout == Layout::kContainerNoEntry ? 2u : 3u);
}

// Builds the folder, runs the loader to its end and then checks what is left. Trouble before or
// during the run returns 1 at once; mismatches afterwards are collected and decide the result at
// the end.
int RunScenario(const Scenario& s, const std::string& buildDir) {
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(sizeof cwd, cwd);
    const std::string root = std::string(cwd) + "\\" + s.name;
    const std::string tmp = root + "\\tmp";
    // A failed run keeps its folder, so leftovers must go before CreateDirectoryA, which fails on
    // an existing one.
    RemoveTree(root);
    if (!CreateDirectoryA(root.c_str(), nullptr) || !CreateDirectoryA(tmp.c_str(), nullptr)) {
        std::printf("FAIL: cannot create %s\n", root.c_str());
        return 1;
    }
    const std::string exe =
        buildDir + (s.realLoader ? "\\win\\kickoff.exe" : "\\win\\kickoff_testbuild.exe");
    std::string offset;
    if (!LayOut(s, root, ReadAll(exe), buildDir + "\\tests\\wine\\setup.zip", offset)) {
        std::printf("FAIL: cannot lay out the loader folder from %s\n", exe.c_str());
        return 1;
    }
    const std::string loaderPath = root + "\\kickoff.exe";
    const std::string work = tmp + "\\" + s.workName;
    // These names must exist before the loader starts, as it looks for a free one in the temporary
    // folder.
    for (std::string name : s.taken) {
        // "name\" is a folder with a file inside; a plain name is a file.
        bool folder = name.back() == '\\';
        if (folder)
            name.pop_back();
        const std::string path = tmp + "\\" + name;
        bool made =
            folder ? CreateDirectoryA(path.c_str(), nullptr) && WriteAll(path + "\\keep.txt", {'k'})
                   : WriteAll(path, {'k'});
        Check(made, "cannot create " + path);
    }
    // The second stage gets this path through the environment and reports whether the file is
    // there; after the run the driver checks that it is gone.
    const std::string lock = tmp + "\\__loader.tmp";
    const std::string loaderLog = root + "\\loader.log";
    const std::string stageLog = root + "\\stage2.log";
    // Both are set because Windows looks at TMP first and at TEMP after it, and both would
    // otherwise lead outside the test's folder.
    SetEnvironmentVariableA("TMP", tmp.c_str());
    SetEnvironmentVariableA("TEMP", tmp.c_str());
    SetEnvironmentVariableA("KICKOFF_TEST_LOG", loaderLog.c_str());
    SetEnvironmentVariableA("KICKOFF_STAGE2_LOG", stageLog.c_str());
    SetEnvironmentVariableA("KICKOFF_STAGE2_LOCK", lock.c_str());
    // A null value deletes the variable, so one inherited from the caller cannot leak into a
    // scenario without a shutdown.
    SetEnvironmentVariableA("KICKOFF_STAGE2_SHUTDOWN", s.shutdown ? "1" : nullptr);
    for (const auto& [name, value] : s.env)
        SetEnvironmentVariableA(name, value);

    // The path is quoted because the folder may contain spaces. The string is passed on as a
    // writable buffer, which CreateProcess asks for.
    std::string commandLine = "\"" + loaderPath + "\" " + s.args;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(loaderPath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        root.c_str(), &startup, &process)) {
        std::printf("FAIL: cannot start the loader (%lu)\n", GetLastError());
        return 1;
    }
    // A loader that hangs is ended after 60 seconds, so it cannot block the test run.
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        std::printf("FAIL: the loader did not end\n");
        return 1;
    }
    // Starts as a failure value, so an unanswered query is not taken for success.
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Also required where the loader only shows an error box.
    Check(exitCode == 0, "exit code 0");

    // The offset is empty for layouts without a container, whose expected texts do not use it.
    const std::map<std::string, std::string> values = {
        {"{dir}", root}, {"{work}", work}, {"{loader}", loaderPath}, {"{offset}", offset}};
    if (s.stageRuns) {
        // The order is that of the second stage's log. With nothing passed on, the command line
        // still ends in the blank after the quoted path.
        std::vector<std::string> expected = {
            "cmdline=\"" + work + "\\setup.exe\" " + s.passedOn,
            "cwd=" + work,
            "ini=[source]\\r\\n" + Expand(s.iniSource, values) + "[share]\\r\\nload=0\\r\\n",
            "readme=Read me first.\\r\\n",
            "nested=A file in a subfolder.\\r\\n",
            "lock=present",
            "end",
        };
        std::vector<std::string> actual = Lines(stageLog);
        // Pads a short log with empty lines, so that missing lines are reported as mismatches and
        // the loop stays within bounds.
        actual.resize(std::max(actual.size(), expected.size()));
        for (size_t i = 0; i < expected.size(); ++i)
            CheckEqual(actual[i], expected[i], "second stage line " + std::to_string(i + 1));
    } else {
        Check(!Exists(stageLog), "the second stage must not start");
    }
    if (s.realLoader) {
        Check(!Exists(loaderLog), "the real loader logs nothing");
    } else {
        std::vector<std::string> actual = Lines(loaderLog);
        std::ostringstream all;
        for (const auto& line : actual)
            all << "\n    " << line;
        // The count is checked first and prints the whole log, since the loop below stops at the
        // shorter of the two lists.
        Check(actual.size() == s.log.size(), "loader log lines:" + all.str());
        for (size_t i = 0; i < s.log.size() && i < actual.size(); ++i)
            CheckEqual(actual[i], Expand(s.log[i], values),
                       "loader log line " + std::to_string(i + 1));
    }
    // Checked whether or not the second stage ran, so the error paths must clean up too.
    Check(!Exists(work), "working directory removed: " + work);
    for (std::string name : s.taken) {
        bool folder = name.back() == '\\';
        if (folder)
            name.pop_back();
        const std::string path = tmp + "\\" + name + (folder ? "\\keep.txt" : "");
        // The one byte written before the start must still be there, which shows that the loader
        // neither removed nor replaced the taken name.
        Check(ReadAll(path) == std::vector<uint8_t>{'k'}, "left alone: " + path);
    }
    Check(!Exists(lock), "lock file removed");
    if (failures == 0)
        RemoveTree(root);
    return failures == 0 ? 0 : 1;
}

// The engine as built for Windows, over every fixture member.
int RunEngine(const std::string& dataDir) {
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(sizeof cwd, cwd);
    const std::string out = std::string(cwd) + "\\engine";
    RemoveTree(out);
    CreateDirectoryA(out.c_str(), nullptr);
    int rc = kickoff::ExtractArchive(dataDir + "\\legacy.zip", "*.*", "qq", out);
    CheckEqual(std::to_string(rc), "0", "engine result");
    const auto plain = ReadAll(dataDir + "\\plain.bin");
    int members = 0;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((out + "\\*.txt").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            ++members;
            Check(ReadAll(out + "\\" + found.cFileName) == plain, found.cFileName);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // One for each fixture member in legacy.zip; a member added there changes this number.
    CheckEqual(std::to_string(members), "13", "members extracted");
    if (failures == 0)
        RemoveTree(out);
    return failures == 0 ? 0 : 1;
}

// As RemoveTree, for names beyond the ANSI code page.
void RemoveTreeW(const std::wstring& dir) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((dir + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = dir + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTreeW(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(dir.c_str());
}

// The buffer has one UTF-16 unit per input byte, which is enough for the two uses here, and is
// then cut to the real length. Empty input and a failed conversion both give an empty string.
std::wstring Wide(const std::string& text, UINT codePage) {
    std::wstring wide(text.size(), L'\0');
    int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()),
                                     wide.data(), static_cast<int>(wide.size()));
    wide.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return wide;
}

// Member names flagged UTF-8 come out under their Unicode names, also beyond the ANSI code page;
// unflagged names are read in the ANSI code page.
int RunEngineNames() {
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(sizeof cwd, cwd);
    const std::string out = std::string(cwd) + "\\engine_names";
    const std::string zip = std::string(cwd) + "\\engine_names.zip";
    // The wide version is needed because a name outside the ANSI code page would come back from
    // the ANSI search with substitute characters and could not be deleted.
    RemoveTreeW(Wide(out, CP_ACP));
    CreateDirectoryA(out.c_str(), nullptr);
    const std::vector<uint8_t> archive = kickoff::testing::BuildZip({
        {"caf\xC3\xA9/na\xC3\xAFve.txt", "folder", 0, 0x800},
        {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "beyond", 0, 0x800},
        {"ansi\xE9.txt", "ansi", 0, 0},
    });
    Check(WriteAll(zip, archive), "cannot write " + zip);
    int rc = kickoff::ExtractArchive(zip, "*.*", "qq", out);
    CheckEqual(std::to_string(rc), "0", "engine result");
    const std::wstring base = Wide(out, CP_ACP) + L"\\";
    // The second value is the expected state of the directory bit alone: 0 stands for a file,
    // whatever other attributes it has.
    const std::pair<std::wstring, DWORD> expected[] = {
        {L"caf\u00E9", FILE_ATTRIBUTE_DIRECTORY},
        {L"caf\u00E9\\na\u00EFve.txt", 0},
        {L"\u65E5\u672C.txt", 0},
        {Wide("ansi\xE9.txt", CP_ACP), 0},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& [name, kind] = expected[i];
        DWORD attributes = GetFileAttributesW((base + name).c_str());
        Check(attributes != INVALID_FILE_ATTRIBUTES &&
                  (attributes & FILE_ATTRIBUTE_DIRECTORY) == kind,
              "expected name " + std::to_string(i + 1) + " extracted");
    }
    int entries = 0;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((base + L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            ++entries;
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    // Two of the five are "." and "..", the others the folder and the two files beside it. This
    // catches a member that came out under an extra or wrong name.
    CheckEqual(std::to_string(entries), "5", "entries in the folder (with . and ..)");
    if (failures == 0) {
        RemoveTreeW(Wide(out, CP_ACP));
        DeleteFileA(zip.c_str());
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

// Returns 0 when all checks passed, 1 when one failed and 2 for wrong usage or an unknown name.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::printf("usage: kickoff_driver <scenario|engine> <build folder> <fixture folder>\n");
        return 2;
    }
    const std::string name = argv[1];
    const std::string buildDir = WindowsPath(argv[2]);
    const std::string dataDir = WindowsPath(argv[3]);
    if (name == "engine")
        return RunEngine(dataDir);
    // Needs neither folder, as it builds its own archive, but the argument count is the same for
    // every test.
    if (name == "engine_names")
        return RunEngineNames();
    for (const Scenario& s : Scenarios())
        if (name == s.name)
            return RunScenario(s, buildDir);
    std::printf("unknown scenario %s\n", name.c_str());
    return 2;
}
