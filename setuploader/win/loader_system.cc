/*
 * Puts the system calls that tests need to steer behind a few functions: message boxes, making and
 * entering a directory, free space and the restart. KICKOFF_TEST_BUILD picks one of two sets with
 * the same signatures, so callers do not change. The normal set goes straight to Windows; the test
 * set reads environment variables to force failures or a free-space figure, logs boxes and restart
 * requests, and presses OK by itself. Both sets share the helpers at the top for creating
 * directories, measuring space and reading the Windows version.
 */
#include "setuploader/win/loader_system.h"

#include <cstdio>
#include <cstdlib>

#include "setuploader/core/loader_checks.h"

namespace kickoff::win {
namespace {

WindowsVersion QueryWindowsVersion() {
    WindowsVersion v;
    DWORD version = GetVersion();
    // The low byte of the low word is the major version and the high byte the minor: 0x0106 gives
    // 6.1.
    v.major = LOBYTE(LOWORD(version));
    v.minor = HIBYTE(LOWORD(version));
    OSVERSIONINFOA info{};
    // GetVersionExA fails unless the size is set before the call.
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (GetVersionExA(&info)) {
#pragma GCC diagnostic pop
        v.extendedKnown = true;
        v.ntPlatform = info.dwPlatformId == VER_PLATFORM_WIN32_NT;
        v.build = info.dwBuildNumber;
    }
    return v;
}

bool CreateDirectoryReal(const std::string& path, DWORD& error) {
    if (CreateDirectoryA(path.c_str(), nullptr))
        return true;
    // Written only on failure, and read at once, before another call can replace it. MakeWorkDir
    // tells a taken name from a real failure by this code.
    error = GetLastError();
    return false;
}

std::optional<uint64_t> FreeSpaceReal(const std::string& root) {
    DWORD sectorsPerCluster, bytesPerSector, freeClusters, totalClusters;
    if (!GetDiskFreeSpaceA(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters,
                           &totalClusters))
        return std::nullopt;
    return FreeSpaceBytes(freeClusters, sectorsPerCluster, bytesPerSector);
}

// On the NT family a process may restart Windows only with the shutdown privilege enabled in its
// token, so that is switched on first; without the token nothing is restarted. The attribute is
// there because the test build never calls this.
[[maybe_unused]] void RestartReal() {
    if (IsNtFamily(OsVersionCode(QueryWindowsVersion()))) {
        HANDLE token;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
            return;
        TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid))
            AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
        ExitWindowsEx(EWX_REBOOT, 0);
        CloseHandle(token);
        return;
    }
    ExitWindowsEx(EWX_REBOOT, 0);
}

#ifdef KICKOFF_TEST_BUILD

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

void Log(const std::string& line) {
    std::string path = Env("KICKOFF_TEST_LOG");
    if (path.empty())
        return;
    if (std::FILE* f = std::fopen(path.c_str(), "ab")) {
        std::fputs(line.c_str(), f);
        std::fputc('\n', f);
        std::fclose(f);
    }
}

// Keeps a box text on one log line: the unpacking error has a line break before its code, which is
// logged as a backslash and an n.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

BOOL CALLBACK PressOk(HWND window, LPARAM) {
    char name[16];
    // #32770 is the Windows class of dialog boxes, message boxes included; other windows of the
    // thread are passed over.
    if (GetClassNameA(window, name, sizeof name) && std::string(name) == "#32770")
        PostMessageA(window, WM_COMMAND, IDOK, 0);
    return TRUE;
}

// Called while MessageBoxA waits, because the box's own message loop delivers the timer.
void CALLBACK AnswerBox(HWND, UINT, UINT_PTR, DWORD) {
    EnumThreadWindows(GetCurrentThreadId(), PressOk, 0);
}

#endif

}  // namespace

#ifdef KICKOFF_TEST_BUILD

int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT style) {
    char styleText[16];
    std::snprintf(styleText, sizeof styleText, "%#x", style);
    Log("box " + std::string(styleText) + " " + caption + "|" + Escaped(text));
    // Must be set before MessageBoxA, which does not return until the box is answered. It fires
    // about every 50 ms, so a tick that comes before the box exists does no harm.
    UINT_PTR timer = SetTimer(nullptr, 0, 50, AnswerBox);
    int answer = MessageBoxA(owner, text.c_str(), caption.c_str(), style);
    KillTimer(nullptr, timer);
    return answer;
}

bool CreateWorkDirectory(const std::string& path, DWORD& error) {
    // This error makes MakeWorkDir stop at the first name it tries, while the one below sends it
    // through the remaining numbers until it gives up.
    if (Env("KICKOFF_TEST_FAIL") == "mkdir") {
        error = ERROR_ACCESS_DENIED;
        return false;
    }
    if (Env("KICKOFF_TEST_FAIL") == "exists") {  // every working-directory name is taken
        error = ERROR_ALREADY_EXISTS;
        return false;
    }
    return CreateDirectoryReal(path, error);
}

bool EnterDirectory(const std::string& path) {
    if (Env("KICKOFF_TEST_FAIL") == "chdir")
        return false;
    return SetCurrentDirectoryA(path.c_str()) != 0;
}

std::optional<uint64_t> FreeSpaceOf(const std::string& root) {
    std::string forced = Env("KICKOFF_TEST_FREE");
    if (!forced.empty())
        return std::strtoull(forced.c_str(), nullptr, 10);
    return FreeSpaceReal(root);
}

void RestartWindows() {
    // Never restart in tests: record the request, and that the real path would run.
    Log("restart code " + std::to_string(OsVersionCode(QueryWindowsVersion())));
}

#else

int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT style) {
    return MessageBoxA(owner, text.c_str(), caption.c_str(), style);
}

bool CreateWorkDirectory(const std::string& path, DWORD& error) {
    return CreateDirectoryReal(path, error);
}

bool EnterDirectory(const std::string& path) {
    return SetCurrentDirectoryA(path.c_str()) != 0;
}

std::optional<uint64_t> FreeSpaceOf(const std::string& root) {
    return FreeSpaceReal(root);
}

void RestartWindows() {
    RestartReal();
}

#endif

}  // namespace kickoff::win
