// dsnadmin.exe: the test administrator of dsnconfig.dll.
//   dsnadmin.exe SCENARIO [--screenshot FILE.bmp]
// SCENARIO is one of installer, registry, inifile, fallback (run with odbccp32 disabled),
// odbccp32, messages, dialog. Prints every check and exits with 1 when one failed.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "dsnsetup/admin/checks.h"
#include "dsnsetup/admin/scenarios.h"

namespace {

// Without a window manager (the tests run under Xvfb) Wine waits two seconds for every managed
// window to hide. Wine reads whether this program's windows are managed when a process starts, so
// the first run that finds the setting missing stores it and runs the scenario in a new process.
constexpr char kX11Settings[] = "Software\\Wine\\AppDefaults\\dsnadmin.exe\\X11 Driver";

bool WindowsUnmanaged() {
    return dsnadmin::RegString(HKEY_CURRENT_USER, kX11Settings, "Managed") == "N";
}

int RunAgain() {
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    std::string commandLine = GetCommandLineA();
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::fprintf(stderr, "cannot start the scenario again\n");
        return 1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

}  // namespace

int main(int argc, char** argv) {
    if (!WindowsUnmanaged()) {
        if (dsnadmin::RegSetString(HKEY_CURRENT_USER, kX11Settings, "Managed", "N")) {
            return RunAgain();
        }
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: dsnadmin SCENARIO [--screenshot FILE.bmp]\n");
        return 2;
    }
    dsnadmin::Options options;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--screenshot") == 0) {
            options.screenshot = argv[i + 1];
        }
    }
    if (!dsnadmin::RunScenario(argv[1], options)) {
        std::fprintf(stderr, "unknown scenario %s\n", argv[1]);
        return 2;
    }
    const int failures = dsnadmin::FailureCount();
    std::printf("%s: %d failed check(s)\n", argv[1], failures);
    return failures == 0 ? 0 : 1;
}
