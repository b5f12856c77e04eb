// kickoff.exe: the program entry, the small "Initializing Setup..." window and its events. The
// window drives the run: its creation posts the start command, the start hides it and polls for
// the second stage's end with a timer, and closing it ends the message loop and the loader.
#include <windows.h>

#include "setuploader/core/bigfile_reader.h"
#include "setuploader/core/loader_paths.h"
#include "setuploader/core/loader_texts.h"
#include "setuploader/win/loader_state.h"
#include "setuploader/win/loader_system.h"
#include "setuploader/win/resource.h"

namespace kickoff::win {
namespace {

constexpr char kWindowClass[] = "SetupWClass";
constexpr int kWindowWidth = 280;
constexpr int kWindowHeight = 80;
// Counted without the terminating null, which is why the buffer in EnvironmentValue is one larger.
constexpr DWORD kEnvLimit = 260;

LoaderState* StateOf(HWND window) {
    return reinterpret_cast<LoaderState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// Runs on WM_PAINT. BeginPaint and EndPaint must stay paired: BeginPaint marks the area as drawn,
// and without it Windows would keep sending WM_PAINT.
void Paint(LoaderState& state, HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (state.windowIcon)
        DrawIcon(dc, 20, 20, state.windowIcon);
    std::string text = LoadText(state.instance, KICKOFF_STR_INITIALIZING);
    RECT client;
    GetClientRect(window, &client);
    SIZE extent{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SetBkMode(dc, TRANSPARENT);
    // Centred, then moved 20 to the right to leave room for the icon: a client width of 270 and a
    // text 110 wide give 80 + 20 = 100.
    TextOutA(dc, (client.right - extent.cx) / 2 + 20, 30, text.c_str(),
             static_cast<int>(text.size()));
    EndPaint(window, &ps);
}

// A bare name is looked up in the current directory, which is the working directory while
// PollSecondStage runs.
bool FileOpensForReading(const char* name) {
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

// The second stage has ended once its file can be deleted: a running program keeps it locked.
void PollSecondStage(LoaderState& state, HWND window) {
    // On failure the timer stays set, so the next tick tries again.
    if (!DeleteFileA(state.secondStagePath.c_str()))
        return;
    KillTimer(window, KICKOFF_TIMER_POLL);
    // Must come before CleanupLoader, which deletes the working directory holding this file and
    // changes the current directory back.
    bool restart = FileOpensForReading("shutdown.me");
    // Cleaned up before the restart is asked for, so the files are dealt with while the loader
    // still runs. LoaderMain calls this again after its loop, but by then the lock handle is reset
    // and workDirNamed is false, so the second call does nothing.
    CleanupLoader(state);
    if (restart)
        RestartWindows();
    DestroyWindow(window);
}

// The state arrives as the creation parameter and is kept in the window's user data. Messages sent
// before WM_CREATE, such as WM_NCCREATE, find no state there and go to the default handling.
LRESULT CALLBACK LoaderWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        auto* state = static_cast<LoaderState*>(create->lpCreateParams);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
        // Stored here because CreateLoaderWindow keeps its handle local; the error boxes, Fail and
        // the timer all use this field.
        state->window = window;
        state->containerOffset = OwnContainerOffset();
        // Posted, not run at once: the command waits in the queue until LoaderMain reaches its
        // message loop, and by then the paths, the lock file and the command line are in place.
        // Calling PrepareAndStart directly would find them empty.
        PostMessageA(window, WM_COMMAND,
                     state->containerOffset != 0 ? KICKOFF_CMD_CONTAINER : KICKOFF_CMD_PLAIN, 0);
        return 0;
    }
    LoaderState* state = StateOf(window);
    if (!state)
        return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
        case WM_PAINT:
            Paint(*state, window);
            return 0;
        case WM_COMMAND:
            if (LOWORD(wParam) == KICKOFF_CMD_PLAIN) {
                PrepareAndStart(*state, SourceMode::kPlain);
                return 0;
            }
            if (LOWORD(wParam) == KICKOFF_CMD_CONTAINER) {
                PrepareAndStart(*state, SourceMode::kContainer);
                return 0;
            }
            break;
        case WM_TIMER:
            if (wParam == KICKOFF_TIMER_POLL)
                PollSecondStage(*state, window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool CreateLoaderWindow(LoaderState& state) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = LoaderWindowProc;
    wc.hInstance = state.instance;
    wc.hIcon = LoadIconA(state.instance, MAKEINTRESOURCEA(KICKOFF_ICON_PROGRAM));
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    // A system colour given in place of a brush must be its index plus one.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kWindowClass;
    if (!RegisterClassA(&wc))
        return false;
    state.windowIcon = LoadIconA(state.instance, MAKEINTRESOURCEA(KICKOFF_ICON_WINDOW));
    int x = (GetSystemMetrics(SM_CXSCREEN) - kWindowWidth) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - kWindowHeight) / 2;
    HWND window = CreateWindowExA(0, kWindowClass, "", WS_POPUP | WS_DLGFRAME, x, y, kWindowWidth,
                                  kWindowHeight, nullptr, nullptr, state.instance, &state);
    if (!window)
        return false;
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    return true;
}

std::optional<std::string> EnvironmentValue(const char* name) {
    char value[kEnvLimit + 1];
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND)
        return std::nullopt;
    // When the value does not fit, Windows returns the size needed with the null, otherwise the
    // length without it. A value of 260 characters returns 260 and fits; one of 261 returns 262
    // and comes here.
    if (n > kEnvLimit) {
        // Longer than the limit: the loader takes its first 260 characters.
        std::string whole(n, '\0');
        DWORD m = GetEnvironmentVariableA(name, whole.data(), n);
        // The second call returns the length without the null, so this drops the spare character
        // before the cut.
        whole.resize(m);
        return whole.substr(0, kEnvLimit);
    }
    return std::string(value, n);
}

// Only gathers what the system knows; PickTempBase makes the choice from it.
std::string PickTempBaseFromSystem() {
    TempBaseSources sources;
    sources.environment = EnvironmentValue;
    sources.isDirectory = [](const std::string& path) {
        DWORD attributes = GetFileAttributesA(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    };
    char windows[MAX_PATH];
    UINT n = GetWindowsDirectoryA(windows, sizeof windows);
    // A result as large as the buffer means the path did not fit, and the field is then left as it
    // was.
    if (n > 0 && n < sizeof windows)
        sources.windowsDirectory = std::string(windows, n);
    return PickTempBase(sources);
}

// Creates (or empties) the lock file, then holds it open, shared, until the clean-up.
bool OpenLockFile(LoaderState& state) {
    // Share mode 0 makes this fail while another loader holds the same lock file open, and
    // LoaderMain then ends without a message. The handle must be closed before the shared open
    // below, which it would otherwise block.
    HANDLE created = CreateFileA(state.lockFilePath.c_str(), GENERIC_WRITE, 0, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(created);
    state.lockFile = CreateFileA(state.lockFilePath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    return state.lockFile != INVALID_HANDLE_VALUE;
}

// The window comes first, but its posted command runs only in the loop, so everything
// PrepareAndStart reads must be set before that loop. The early returns end the program with the
// same code 0 as a full run.
int LoaderMain(HINSTANCE instance, const char* commandLine) {
    LoaderState state;
    state.instance = instance;
    if (!CreateLoaderWindow(state))
        return 0;

    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path)
        return 0;
    state.loaderPath.assign(path, n);
    state.loaderDirectory = LoaderDirectory(state.loaderPath);
    state.tempBase = PickTempBaseFromSystem();
    state.lockFilePath = LockFilePath(state.tempBase);
    if (!OpenLockFile(state))
        return 0;

    LoaderCommandLine split = SplitCommandLine(commandLine ? commandLine : "");
    state.sourcePath = split.sourcePath;
    state.passedOn = split.passedOn;

    MSG message;
    // GetMessageA gives 0 for WM_QUIT and -1 for an error; both end the loop.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    // Covers the runs that end without PollSecondStage, such as a failed preparation that closed
    // the window.
    CleanupLoader(state);
    return 0;
}

}  // namespace

// An id that is not in the string table gives an empty string, and a text longer than 1023
// characters is cut.
std::string LoadText(HINSTANCE instance, UINT id) {
    char text[1024];
    int n = LoadStringA(instance, id, text, sizeof text);
    return std::string(text, n > 0 ? static_cast<size_t>(n) : 0);
}

void ShowError(const LoaderState& state, const std::string& text) {
    ShowMessageBox(state.window, text, LoadText(state.instance, KICKOFF_STR_CAPTION),
                   MB_OK | MB_ICONSTOP);
}

}  // namespace kickoff::win

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    return kickoff::win::LoaderMain(instance, commandLine);
}
