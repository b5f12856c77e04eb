// The loader's clean-up: the lock file, the working directory with everything in it, and the
// current directory as it was. The tree is removed through the file API alone; a link inside it
// is removed as a link and never followed.
#include <windows.h>

#include "setuploader/win/loader_state.h"

namespace kickoff::win {
namespace {

bool IsFloppyDrive(const std::string& path) {
    if (path.size() < 2 || path[1] != ':')
        return false;
    char drive = path[0];
    return drive == 'a' || drive == 'A' || drive == 'b' || drive == 'B';
}

// Removes the contents of dir, then dir itself. Directories that are links (reparse points) are
// removed without entering them.
void RemoveTree(const std::string& dir) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((dir + "\\*.*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string path = dir + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                SetFileAttributesA(path.c_str(), found.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileA(path.c_str());
            else if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                RemoveDirectoryA(path.c_str());
            else
                RemoveTree(path);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(dir.c_str());
}

void RemoveWorkDir(const std::string& dir) {
    if (IsFloppyDrive(dir))
        return;
    DWORD attributes = GetFileAttributesA(dir.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return;
    // Leave the directory first: a current directory cannot be removed.
    SetCurrentDirectoryA(dir.substr(0, 3).c_str());
    RemoveTree(dir);
}

}  // namespace

void CleanupLoader(LoaderState& state) {
    // The lock file goes whenever the loader made it, also when no working directory was named:
    // a stale one would claim a running loader.
    if (state.lockFile != INVALID_HANDLE_VALUE) {
        CloseHandle(state.lockFile);
        state.lockFile = INVALID_HANDLE_VALUE;
        DeleteFileA(state.lockFilePath.c_str());
    }
    if (!state.workDirNamed)
        return;
    state.workDirNamed = false;
    if (state.workDirCreated)
        RemoveWorkDir(state.workDir);
    if (!state.savedDirectory.empty())
        SetCurrentDirectoryA(state.savedDirectory.c_str());
}

}  // namespace kickoff::win
