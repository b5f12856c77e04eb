// Preparing the second stage: the working directory, the archive copied or taken out of the
// container, unpacked, setup.ini written, setup.exe started. Every failure shows its message and
// closes the window, which ends the loader through the clean-up.
#include <windows.h>

#include "setuploader/core/bigfile_reader.h"
#include "setuploader/core/file_io.h"
#include "setuploader/core/loader_checks.h"
#include "setuploader/core/loader_paths.h"
#include "setuploader/core/loader_texts.h"
#include "setuploader/core/unzip_engine.h"
#include "setuploader/win/loader_state.h"
#include "setuploader/win/loader_system.h"
#include "setuploader/win/resource.h"

namespace kickoff::win {
namespace {

constexpr DWORD kCopyBlock = 2048;
constexpr char kArchiveName[] = "setup.zip";

// The box holds the loader until it is answered. Destroying the window then posts the quit message
// but does not leave the caller, so PrepareAndStart has to return right after this.
void Fail(LoaderState& state, const std::string& text) {
    ShowError(state, text);
    DestroyWindow(state.window);
}

// Needs state.workDir, which MakeWorkDir fills in even when the directory could not be made.
std::string WorkDirMessage(const LoaderState& state, UINT ending) {
    return LoadText(state.instance, KICKOFF_STR_WORKDIR_PREFIX) + state.workDir +
           LoadText(state.instance, ending);
}

// Takes the first free name and creates it in one step, so a directory that appears meanwhile is
// never entered or reused. False with no name when every name is taken.
bool MakeWorkDir(LoaderState& state, bool& created) {
    created = false;
    for (unsigned n = 1; n <= kMaxWorkDirNumber; ++n) {
        if (!WorkDirNumberUsable(n))
            continue;
        std::string name = WorkDirName(state.tempBase, n);
        DWORD error = 0;
        if (CreateWorkDirectory(name, error)) {
            state.workDir = name;
            state.workDirNamed = state.workDirCreated = created = true;
            return true;
        }
        // Both codes mean the name is taken, so the next number is tried; another error ends the
        // search with created still false.
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
            continue;
        state.workDir = name;  // a name, but it cannot be made
        // workDirCreated stays false, which keeps CleanupLoader from removing a directory this run
        // did not make.
        state.workDirNamed = true;
        return true;
    }
    return false;
}

void InfoCannotOpen(const LoaderState& state, const std::string& path) {
    ShowMessageBox(state.window, LoadText(state.instance, KICKOFF_STR_CANNOT_OPEN) + path,
                   LoadText(state.instance, KICKOFF_STR_CAPTION), MB_OK | MB_ICONINFORMATION);
}

bool CopyArchive(const LoaderState& state, const std::string& source, const std::string& target) {
    HANDLE in = CreateFileA(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (in == INVALID_HANDLE_VALUE) {
        // PrepareAndStart shows its own copy error afterwards, so a file that cannot be opened
        // brings up two boxes in a row.
        InfoCannotOpen(state, source);
        return false;
    }
    HANDLE out = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        InfoCannotOpen(state, target);
        CloseHandle(in);
        return false;
    }
    char block[kCopyBlock];
    DWORD read = 0;
    bool ok = true;
    // A file of 5000 bytes goes over as 2048, 2048 and 904; the next read returns 0 bytes and ends
    // the loop.
    while (ok && ReadFile(in, block, sizeof block, &read, nullptr) && read > 0) {
        DWORD written = 0;
        ok = WriteFile(out, block, read, &written, nullptr) && written == read;
    }
    CloseHandle(in);
    // CloseHandle stands first so that the file is closed even when ok is already false.
    ok = CloseHandle(out) && ok;
    return ok;
}

std::optional<uint64_t> WorkDirFreeSpace(const LoaderState& state) {
    DWORD attributes = GetFileAttributesA(state.workDir.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    return FreeSpaceOf(state.workDir.substr(0, 3));
}

void WriteSetupIni(const LoaderState& state) {
    SetupIniInput input{state.loaderPath, state.loaderDirectory, state.sourcePath,
                        state.containerOffset};
    std::string text = SetupIniText(input);
    File ini = File::Create(JoinPath(state.workDir, "setup.ini"));
    if (ini) {
        ini.Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        ini.Close();  // a failed write is not reported: the second stage goes on without it
    }
}

bool StartSecondStage(LoaderState& state) {
    state.secondStagePath = JoinPath(state.workDir, "setup.exe");
    std::string commandLine = SecondStageCommandLine(state.secondStagePath, state.passedOn);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    // With no application name, Windows takes the program from the start of the command line. No
    // directory is given either, so the child starts in the loader's current one, which
    // EnterDirectory made the working directory.
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    // Closing the handles does not stop the process. They are not needed, since PollSecondStage
    // learns of the end by trying to delete secondStagePath.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

}  // namespace

// Runs once inside the window's command handler and returns to the message loop, which then waits
// for the timer. Its steps build on each other: a name, the directory, the space check, entering
// it, the archive, unpacking, setup.ini, the start.
void PrepareAndStart(LoaderState& state, SourceMode mode) {
    BigFileReader container;
    // Opened before a directory is made, so an unreadable container leaves none to remove.
    if (mode == SourceMode::kContainer && !container.open(state.loaderPath)) {
        // A container the loader cannot read: say so and end rather than wait forever.
        Fail(state, LoadText(state.instance, KICKOFF_STR_COPY_FAILED));
        return;
    }
    bool created = false;
    if (!MakeWorkDir(state, created)) {
        Fail(state, LoadText(state.instance, KICKOFF_STR_NO_WORKDIR_NAME));
        return;
    }
    if (!created) {
        Fail(state, WorkDirMessage(state, KICKOFF_STR_WORKDIR_NOT_CREATED));
        return;
    }
    // An unknown amount of free space counts as 0 bytes.
    if (!EnoughFreeSpace(WorkDirFreeSpace(state).value_or(0))) {
        Fail(state, LoadText(state.instance, KICKOFF_STR_DISK_FULL));
        return;
    }
    // Must be read before EnterDirectory changes it. If the call fails or the path does not fit,
    // savedDirectory stays empty and CleanupLoader skips the return to it.
    char saved[MAX_PATH];
    DWORD n = GetCurrentDirectoryA(sizeof saved, saved);
    if (n > 0 && n < sizeof saved)
        state.savedDirectory.assign(saved, n);
    if (!EnterDirectory(state.workDir)) {
        Fail(state, WorkDirMessage(state, KICKOFF_STR_WORKDIR_NOT_ENTERED));
        return;
    }

    const std::string source = JoinPath(state.loaderDirectory, kArchiveName);
    const std::string target = JoinPath(state.workDir, kArchiveName);
    bool copied = mode == SourceMode::kPlain ? CopyArchive(state, source, target)
                                             : container.extract(kArchiveName, state.workDir);
    if (!copied) {
        Fail(state, LoadText(state.instance, KICKOFF_STR_COPY_FAILED));
        return;
    }
    // The first try reads the extracted copy in container mode and the archive beside the loader
    // in plain mode. The second try reads the one beside the loader in both modes, and the code
    // shown on failure is from that try.
    int result = UnzipArchive(mode == SourceMode::kContainer ? target : source, "*.*", "qq");
    if (!UnpackSucceeded(result)) {
        result = UnzipArchive(source, "*.*", "qq");
        if (!UnpackSucceeded(result)) {
            Fail(state, LoadText(state.instance, KICKOFF_STR_UNPACK_FAILED) +
                            "\nErrorcode: " + std::to_string(result));
            return;
        }
    }
    WriteSetupIni(state);
    ShowWindow(state.window, SW_HIDE);
    // No message is shown on this path; closing the window leads to the clean-up.
    if (!StartSecondStage(state)) {
        DestroyWindow(state.window);
        return;
    }
    // Set only after the start succeeded: PollSecondStage takes a deletable setup.exe as ended, so
    // an earlier tick would delete the program before it ran.
    SetTimer(state.window, KICKOFF_TIMER_POLL, 100, nullptr);
}

}  // namespace kickoff::win
