// The setup loader's state, one object for the program's run: made by WinMain, reached from the
// window through its user data.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace kickoff::win {

struct LoaderState {
    HINSTANCE instance = nullptr;
    HWND window = nullptr;
    HICON windowIcon = nullptr;
    std::string loaderPath;
    std::string loaderDirectory;
    std::string tempBase;
    std::string lockFilePath;
    HANDLE lockFile = INVALID_HANDLE_VALUE;
    std::string workDir;
    bool workDirNamed = false;    // a name was chosen: the clean-up has work to do
    bool workDirCreated = false;  // this run made the directory, so it may remove it
    std::string sourcePath;
    std::string passedOn;
    std::string secondStagePath;
    std::string savedDirectory;
    int32_t containerOffset = 0;
};

// The loader's steps (loader_prepare.cc, loader_cleanup.cc).
enum class SourceMode { kPlain, kContainer };
void PrepareAndStart(LoaderState& state, SourceMode mode);
void CleanupLoader(LoaderState& state);

// A text of the string table.
std::string LoadText(HINSTANCE instance, UINT id);
// An error box (stop icon) over the window with the caption text.
void ShowError(const LoaderState& state, const std::string& text);

}  // namespace kickoff::win
