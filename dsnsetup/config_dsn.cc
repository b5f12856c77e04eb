// ConfigDSN: adds, configures, renames and removes data sources of the driver.
#include <windows.h>

#include "dsnsetup/dsn_attributes.h"
#include "dsnsetup/dsn_name.h"
#include "dsnsetup/dsn_store.h"
#include "dsnsetup/dsnconfig.h"
#include "dsnsetup/setup_state.h"

namespace dsnsetup {
namespace {

enum Request { kAdd = 1, kConfigure = 2, kRemove = 3 };

int Ask(const char* text, const char* caption, UINT buttons) {
    return MessageBoxA(nullptr, text, caption, buttons | MB_TASKMODAL);
}

std::optional<std::string> NonEmpty(std::optional<std::string> text) {
    if (text && text->empty()) {
        return std::nullopt;
    }
    return text;
}

// Writes the new value when it differs from the stored one, or deletes the stored one when the
// new value is absent.
bool UpdateValue(DsnStore& store, const std::string& dsn, const char* value,
                 const std::optional<std::string>& text, const std::string& stored) {
    if (text) {
        return (stored.empty() || stored != *text) ? store.WriteValue(dsn, value, *text) : true;
    }
    return stored.empty() || store.DeleteValue(dsn, value);
}

bool WriteValues(DsnStore& store, const SetupState& state) {
    return (!state.path || store.WriteValue(*state.name, "DBQ", *state.path)) &&
           (!state.description || store.WriteValue(*state.name, "Description", *state.description));
}

// Registry keys and file sections ignore case, so a name that differs from the starting one only
// in case names the same data source.
bool SameDataSource(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), static_cast<int>(a.size()),
                          b.c_str(), static_cast<int>(b.size())) == CSTR_EQUAL;
}

bool Run(HWND parent, WORD rawRequest, const char* driver, const char* attributes) {
    DsnStore& store = CurrentDsnStore();
    SetupState& state = CurrentSetupState();
    state = SetupState{};
    DsnAttributes parsed = ParseDsnAttributes(attributes);
    state.name = NonEmpty(std::move(parsed.name));
    state.path = std::move(parsed.path);
    state.description = std::move(parsed.description);
    const std::string driverName = driver != nullptr ? driver : "";

    const int request = rawRequest >= 4 && rawRequest <= 6 ? rawRequest - 3 : rawRequest;
    if (request == kAdd) {
        // A given name that breaks the rules stays editable so it can be corrected.
        state.nameGiven = state.name && CheckDsnName(*state.name) == DsnNameCheck::kValid;
    } else if (request == kConfigure || request == kRemove) {
        if (!state.name) {
            return false;
        }
        const DsnNameCheck check = CheckDsnName(*state.name);
        if (check != DsnNameCheck::kValid) {
            Ask(DsnNameProblemText(check), "Data Source Name Error", MB_OK | MB_ICONSTOP);
            return false;
        }
    } else {
        return false;
    }

    // Configuring writes into an existing data source; values written under a name that has
    // no data source would be orphans no driver finds.
    if (request == kConfigure && !store.Exists(*state.name)) {
        return false;
    }

    if (state.name && CheckDsnName(*state.name) == DsnNameCheck::kValid) {
        state.startingName = *state.name;
        state.storedPath = store.ReadValue(state.startingName, "DBQ");
        state.storedDescription = store.ReadValue(state.startingName, "Description");
        if (!state.path && !state.storedPath.empty()) {
            state.path = state.storedPath;
        }
        if (!state.description && !state.storedDescription.empty()) {
            state.description = state.storedDescription;
        }
    }

    bool created = false;
    for (;;) {
        if (parent != nullptr && request != kRemove && !RunSetupDialog(parent)) {
            return false;
        }
        if (request == kRemove) {
            return store.Remove(*state.name);
        }
        if (!state.name) {
            if (Ask("Data Source Name cannot be blank", "Data Source Name Error",
                    MB_RETRYCANCEL | MB_ICONEXCLAMATION) == IDRETRY) {
                continue;
            }
            return false;
        }
        if (request == kConfigure && SameDataSource(*state.name, state.startingName)) {
            const std::string& dsn = state.startingName;
            return UpdateValue(store, dsn, "DBQ", state.path, state.storedPath) &&
                   UpdateValue(store, dsn, "Description", state.description,
                               state.storedDescription);
        }
        // A new name: refused, never stored, when it breaks the rules.
        DsnNameCheck check = CheckDsnName(*state.name);
        if (check == DsnNameCheck::kValid && !store.InstallerAcceptsName(*state.name)) {
            check = DsnNameCheck::kIllegalCharacter;
        }
        if (check != DsnNameCheck::kValid) {
            if (Ask(DsnNameProblemText(check), "Data Source Name Warning",
                    MB_RETRYCANCEL | MB_ICONEXCLAMATION) == IDRETRY) {
                continue;
            }
            return false;
        }
        if (store.Exists(*state.name)) {
            if (Ask("Data Source Name exists, replace?", "Data Source Name Error",
                    MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) == IDYES) {
                break;
            }
            // No returns to the dialog to pick another name; without one nothing could change,
            // so the request ends refused.
            if (parent == nullptr) {
                return false;
            }
            continue;
        }
        if (!store.Create(*state.name, driverName)) {
            return false;
        }
        created = true;
        break;
    }

    // Writing; a data source made by this call is taken back when the call fails, so a failed
    // rename leaves the starting name alone.
    const bool written =
        WriteValues(store, state) && (request != kConfigure || store.Remove(state.startingName));
    if (!written && created) {
        store.Remove(*state.name);
    }
    return written;
}

}  // namespace
}  // namespace dsnsetup

extern "C" BOOL WINAPI ConfigDSN(HWND parent, WORD request, LPCSTR driver, LPCSTR attributes) {
    try {
        return dsnsetup::Run(parent, request, driver, attributes) ? TRUE : FALSE;
    } catch (...) {
        return FALSE;
    }
}
