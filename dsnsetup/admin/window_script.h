// Answers the windows a setup call opens. The call runs on the main thread; a second thread
// waits for each expected dialog of this process by its caption, checks it and answers it through
// messages to its items, and then reports any further window as unexpected and dismisses it.
//
//   bool ok = RunAnswered("add", {{"Data Source Name Error", [](HWND box) { Press(box, IDCANCEL);
//   }}},
//                         [] { return ConfigDSN(...); });
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace dsnadmin {

struct WindowStep {
    std::string caption;
    std::function<void(HWND)> answer;  // must end the window (a button press)
};

// Runs call while the steps answer its windows; every step must have found its window.
bool RunAnswered(const std::string& label, std::vector<WindowStep> steps,
                 const std::function<bool()>& call);

// Messages to the items of a dialog owned by another thread of this process.
std::string ItemText(HWND dialog, int id);
void SetItemText(HWND dialog, int id, const std::string& text);
void Press(HWND dialog, int id);
bool HasItem(HWND dialog, int id);
bool ItemEnabled(HWND dialog, int id);
int DefaultButton(HWND dialog);
int EditLimit(HWND dialog, int id);

// Waits for a top-level dialog of this process with the caption; null after the timeout.
HWND WaitForDialog(const std::string& caption, DWORD timeoutMs);

// Checks a message box: its text, which of OK/Cancel/Abort/Retry/Ignore/Yes/No it offers and
// its default button.
void CheckMessageBox(HWND box, const std::string& label, const std::string& text,
                     const std::vector<int>& buttons, int defaultButton);

}  // namespace dsnadmin
