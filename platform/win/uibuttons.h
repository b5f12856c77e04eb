// Buttons: push buttons (with the OK, Cancel and Help kinds), check boxes and radio buttons.
// A click calls the window's primary handler with the button as argument.
//
//   UiPushButton ok(&dialog, UiPushButtonKind::kOk);
//   ok.SetText(u"OK");
//   ok.SetHandler(UiHandlerSlot::kPrimary, CallbackLink::To<Dlg, &Dlg::OnOk>(this));
#pragma once

#include "platform/win/uiwindow.h"

enum class UiPushButtonKind : uint8_t { kPlain, kOk, kCancel, kHelp };

class UiPushButton : public UiWindow {
  public:
    explicit UiPushButton(UiWindow* parent, UiPushButtonKind kind = UiPushButtonKind::kPlain);
    UiPushButtonKind GetKind() const { return kind_; }
    void SetDefault(bool isDefault);
    // Acts as if the user clicked it.
    void Click();

  private:
    UiPushButtonKind kind_;
};

class UiCheckBox : public UiWindow {
  public:
    explicit UiCheckBox(UiWindow* parent);
    void Check(bool checked = true);
    bool IsChecked() const;
    void Click();
};

// Radio buttons with the same parent window form one group: checking one clears the others.
class UiRadioButton : public UiWindow {
  public:
    explicit UiRadioButton(UiWindow* parent);
    void Check(bool checked = true);
    bool IsChecked() const;
    void Click();
};
