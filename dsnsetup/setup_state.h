// What one ConfigDSN call works on, shared with the dialog procedure. The ODBC installer calls
// the setup library once at a time on its own thread, so the state is process-wide and unguarded;
// it is reset at the start of every call.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace dsnsetup {

struct SetupState {
    std::optional<std::string> name;
    std::optional<std::string> path;
    std::optional<std::string> description;
    std::string startingName;
    std::string storedPath;
    std::string storedDescription;
    bool nameGiven = false;  // an add request named the data source: the name field is locked
};

SetupState& CurrentSetupState();

// The module handle the dialog is loaded from, kept by the library's entry point.
HINSTANCE SetupModule();
void SetSetupModule(HINSTANCE module);

// Runs DBIDIALOG over the current state; true when it ended with OK.
bool RunSetupDialog(HWND parent);

}  // namespace dsnsetup
