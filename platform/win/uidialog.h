// UiDialog: a modal dialog window. Execute shows it and runs until EndDialog, answering the
// result given there. With the test script enabled, Execute instead hands the dialog to the
// next scripted dialog handler (which looks at it, changes controls and calls EndDialog) and
// never blocks; without a handler the result is 0.
//
//   UiDialog dlg(nullptr);
//   ... child controls ...
//   if (dlg.Execute() == 1) ...
#pragma once

#include <cstdint>

#include "platform/win/uiwindow.h"

class UiDialog : public UiWindow {
  public:
    explicit UiDialog(UiWindow* parent);
    int16_t Execute();
    void EndDialog(int16_t result);
    bool IsInExecute() const { return executing_; }

  private:
    bool executing_ = false;
    int16_t result_ = 0;
};
