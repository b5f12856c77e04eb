/*
 * Lets a test make a blocking call while a helper thread plays the user. RunAnswered starts that
 * thread, which finds each window by polling the top-level windows, hands it to the step's answer
 * and waits until it is gone before looking for the next. The two threads share only two atomic
 * flags and the captured arguments, and the join comes before the result is read. The item helpers
 * work purely through window handles and messages, so answers can use them from the helper thread.
 */
#include "dsnsetup/admin/window_script.h"

#include <atomic>
#include <thread>

#include "dsnsetup/admin/checks.h"

namespace dsnadmin {
namespace {

constexpr DWORD kStepTimeoutMs = 30000;

std::string WindowText(HWND window) {
    char text[512] = {};
    const LRESULT length =
        SendMessageA(window, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text));
    return std::string(text, static_cast<size_t>(length > 0 ? length : 0));
}

struct Search {
    const std::string* caption;  // null: any dialog
    HWND found;
};

BOOL CALLBACK FindDialog(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() || !IsWindowVisible(window)) {
        return TRUE;
    }
    char className[64] = {};
    GetClassNameA(window, className, sizeof(className));
    // This is the system's window class for dialogs, which message boxes share.
    if (lstrcmpA(className, "#32770") != 0) {
        return TRUE;
    }
    char caption[256] = {};
    GetWindowTextA(window, caption, sizeof(caption));
    if (search->caption == nullptr || *search->caption == caption) {
        search->found = window;
        // Returning FALSE ends the enumeration at the first match.
        return FALSE;
    }
    return TRUE;
}

HWND FindDialogNow(const std::string* caption) {
    Search search{caption, nullptr};
    EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Polls for about ten seconds at most (500 waits of 20 ms), then returns without reporting whether
// the window went.
void WaitGone(HWND window) {
    for (int i = 0; i < 500 && IsWindow(window) && IsWindowVisible(window); ++i) {
        Sleep(20);
    }
}

const char* ButtonName(int id) {
    switch (id) {
        case IDOK:
            return "OK";
        case IDCANCEL:
            return "Cancel";
        case IDABORT:
            return "Abort";
        case IDRETRY:
            return "Retry";
        case IDIGNORE:
            return "Ignore";
        case IDYES:
            return "Yes";
        case IDNO:
            return "No";
    }
    return "?";
}

}  // namespace

HWND WaitForDialog(const std::string& caption, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    while (GetTickCount() - start < timeoutMs) {
        if (HWND found = FindDialogNow(&caption)) {
            return found;
        }
        Sleep(20);
    }
    return nullptr;
}

bool RunAnswered(const std::string& label, std::vector<WindowStep> steps,
                 const std::function<bool()>& call) {
    std::atomic<bool> done{false};
    std::atomic<bool> allFound{true};
    std::thread answerer([&] {
        for (const WindowStep& step : steps) {
            HWND window = nullptr;
            while (window == nullptr && !done) {
                // Waiting in 50 ms slices lets the loop notice that the call has already returned,
                // in which case the step fails instead of waiting on.
                window = WaitForDialog(step.caption, 50);
            }
            if (window == nullptr) {
                allFound = false;
                Check(false, label + ": window \"" + step.caption + "\" appeared");
                return;
            }
            Sleep(50);  // let the window finish its opening
            step.answer(window);
            // Without this wait, a next step with the same caption could find the window just
            // answered.
            WaitGone(window);
        }
        // Anything else the call shows is a fault: report it and get the call going again.
        while (!done) {
            if (HWND other = FindDialogNow(nullptr)) {
                Check(false, label + ": unexpected window \"" + WindowText(other) + "\" saying \"" +
                                 ItemText(other, 0xFFFF) + "\"");
                // The buttons of an unexpected window are unknown, so several ids are tried, the
                // refusing ones first.
                for (int id : {IDCANCEL, IDNO, IDOK}) {
                    PostMessageA(other, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
                }
                WaitGone(other);
            }
            Sleep(20);
        }
    });
    const bool result = call();
    // Set before the join, since both loops of the helper thread run until they see it.
    done = true;
    answerer.join();
    return result && allFound;
}

// A missing item reads as empty text; HasItem tells the two cases apart.
std::string ItemText(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    if (item == nullptr) {
        return {};
    }
    const LRESULT length = SendMessageA(item, WM_GETTEXTLENGTH, 0, 0);
    // WM_GETTEXT counts the terminating zero in the buffer size, so one extra character is
    // reserved and then cut off.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(item, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

void SetItemText(HWND dialog, int id, const std::string& text) {
    SendMessageA(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void Press(HWND dialog, int id) {
    // Posted, not sent: if the button's handler opens another window, a sent message would block
    // the helper thread that has to answer it.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

bool HasItem(HWND dialog, int id) {
    return GetDlgItem(dialog, id) != nullptr;
}

bool ItemEnabled(HWND dialog, int id) {
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}

int DefaultButton(HWND dialog) {
    // A message box marks its default by the button's style; a dialog answers DM_GETDEFID.
    for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO}) {
        HWND button = GetDlgItem(dialog, id);
        if (button != nullptr && IsWindowVisible(button) &&
            (GetWindowLongA(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            return id;
        }
    }
    const LRESULT result = SendMessageA(dialog, DM_GETDEFID, 0, 0);
    // The high word tells whether a default exists and the low word holds its id; 0 means none,
    // which ButtonName shows as "?".
    return HIWORD(result) == DC_HASDEFID ? LOWORD(result) : 0;
}

int EditLimit(HWND dialog, int id) {
    return static_cast<int>(SendMessageA(GetDlgItem(dialog, id), EM_GETLIMITTEXT, 0, 0));
}

void CheckMessageBox(HWND box, const std::string& label, const std::string& text,
                     const std::vector<int>& buttons, int defaultButton) {
    CheckEqual(ItemText(box, 0xFFFF), text, label + ": message text");
    std::string offered;
    for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO}) {
        if (HasItem(box, id) && IsWindowVisible(GetDlgItem(box, id))) {
            offered += offered.empty() ? "" : " ";
            offered += ButtonName(id);
        }
    }
    std::string expected;
    // Going through the ids in the same fixed order as above makes the caller's order irrelevant:
    // {IDNO, IDYES} also becomes "Yes No".
    for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO}) {
        for (int wanted : buttons) {
            if (wanted == id) {
                expected += expected.empty() ? "" : " ";
                expected += ButtonName(id);
            }
        }
    }
    CheckEqual(offered, expected, label + ": buttons");
    CheckEqual(ButtonName(DefaultButton(box)), std::string(ButtonName(defaultButton)),
               label + ": default button");
}

}  // namespace dsnadmin
