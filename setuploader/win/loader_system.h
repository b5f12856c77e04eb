// The Windows calls of the loader that tests need to observe or steer. kickoff.exe makes them
// plainly; the test build (KICKOFF_TEST_BUILD) logs every message box and answers it with a
// timer, records the restart instead of restarting, and can be told through its environment to
// fail a directory step, to find every working-directory name taken or to see a nearly full
// drive.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace kickoff::win {

int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT style);
// CreateDirectoryA; error receives GetLastError() on failure.
bool CreateWorkDirectory(const std::string& path, DWORD& error);
bool EnterDirectory(const std::string& path);
// Free bytes on the drive of root ("C:\"), or none when it cannot be asked.
std::optional<uint64_t> FreeSpaceOf(const std::string& root);
// Restarts Windows (enabling the shutdown privilege on the NT family).
void RestartWindows();

}  // namespace kickoff::win
