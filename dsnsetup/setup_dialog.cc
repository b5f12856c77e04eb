// The dialog DBIDIALOG and its exported procedure DBIDIALOGLOOP.
#include <windows.h>

#include <commdlg.h>

#include <vector>

#include "dsnsetup/dsn_name.h"
#include "dsnsetup/dsnconfig.h"
#include "dsnsetup/setup_dialog_ids.h"
#include "dsnsetup/setup_state.h"

namespace dsnsetup {
namespace {

// A field's whole text; an empty field counts as absent. The edit limits keep typed text within
// bounds, so nothing here is cut.
std::optional<std::string> FieldText(HWND dialog, int id) {
    HWND field = GetDlgItem(dialog, id);
    // The length leaves out the terminating zero, so both the buffer and the count passed below
    // are one larger: 5 characters need 6 bytes.
    const int length = GetWindowTextLengthA(field);
    if (length <= 0) {
        return std::nullopt;
    }
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    GetWindowTextA(field, buffer.data(), length + 1);
    std::string text(buffer.data());
    // Windows may report a length greater than the text it then copies, so emptiness is tested
    // again on the copy.
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

void InitDialog(HWND dialog) {
    SetupState& state = CurrentSetupState();
    SendDlgItemMessageA(dialog, IDC_NAME, EM_LIMITTEXT, kMaxNameLength, 0);
    SendDlgItemMessageA(dialog, IDC_PATH, EM_LIMITTEXT, kMaxPathLength, 0);
    SendDlgItemMessageA(dialog, IDC_DESCRIPTION, EM_LIMITTEXT, kMaxDescriptionLength, 0);
    if (state.name) {
        // A name such as "C:\data\sales.vt1" also serves as the path, but only when no path was
        // given. The name itself stays as it is.
        if (!state.path && NameLooksLikePath(*state.name)) {
            state.path = *state.name;
        }
        SetDlgItemTextA(dialog, IDC_NAME, state.name->c_str());
        if (state.nameGiven) {
            // A disabled field still gives up its text, so TakeFields reads the locked name like
            // the others.
            EnableWindow(GetDlgItem(dialog, IDC_NAME), FALSE);
        }
    } else {
        SetDlgItemTextA(dialog, IDC_NAME, "");
    }
    if (state.path) {
        SetDlgItemTextA(dialog, IDC_PATH, state.path->c_str());
    }
    if (state.description) {
        SetDlgItemTextA(dialog, IDC_DESCRIPTION, state.description->c_str());
    }
}

void Browse(HWND dialog) {
    char file[MAX_PATH] = {};
    // The count includes the terminating zero, so kMaxPathLength + 1 must not exceed MAX_PATH, the
    // size of the buffer.
    GetDlgItemTextA(dialog, IDC_PATH, file, kMaxPathLength + 1);
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = dialog;
    // The list has to end in two zeros: one is written here, the literal's own terminator is the
    // other.
    ofn.lpstrFilter = "Database Files\0*.vt1\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof(file);
    ofn.lpstrTitle = "Choose a Database";
    ofn.lpstrDefExt = "vt1";
    ofn.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST |
                OFN_NONETWORKBUTTON;
    GetOpenFileNameA(&ofn);
    SetDlgItemTextA(dialog, IDC_PATH, file);
}

// Runs on OK only. A field the user emptied replaces the earlier value with an absent one instead
// of leaving it in the state.
void TakeFields(HWND dialog) {
    SetupState& state = CurrentSetupState();
    state.name = FieldText(dialog, IDC_NAME);
    state.path = FieldText(dialog, IDC_PATH);
    state.description = FieldText(dialog, IDC_DESCRIPTION);
}

}  // namespace

bool RunSetupDialog(HWND parent) {
    // Only OK ends the dialog with 1. Cancel gives 0 and an exception -1, and a dialog that cannot
    // be created does not give 1 either, so these all come out as false. The module handle must
    // have been set before.
    return DialogBoxParamA(SetupModule(), "DBIDIALOG", parent, DBIDIALOGLOOP, 0) == 1;
}

}  // namespace dsnsetup

extern "C" INT_PTR CALLBACK DBIDIALOGLOOP(HWND dialog, UINT message, WPARAM wParam,
                                          LPARAM /*lParam*/) {
    using namespace dsnsetup;
    // Windows calls this procedure, and a C++ exception must not travel through its frames. It is
    // caught here and ends the dialog with -1.
    try {
        switch (message) {
            case WM_INITDIALOG:
                InitDialog(dialog);
                // TRUE leaves it to Windows to give the first control the keyboard focus.
                return TRUE;
            case WM_COMMAND:
                switch (LOWORD(wParam)) {
                    case IDOK:
                        TakeFields(dialog);
                        EndDialog(dialog, 1);
                        return TRUE;
                    case IDCANCEL:
                        EndDialog(dialog, 0);
                        return TRUE;
                    case IDC_BROWSE:
                        Browse(dialog);
                        return TRUE;
                }
                break;
        }
    } catch (...) {
        EndDialog(dialog, -1);
    }
    return FALSE;
}
