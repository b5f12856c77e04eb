// UiWorkWindow: a top-level work window with a slot for a menu bar (a UiCommandMenu whose
// items carry the submenus) and a close handler. The window's child windows lie in its client
// area below the menu bar; GetClientSizePixel is that area's size. A request to close (the
// title bar's button, the window manager, RequestClose) does not close the window: it calls
// the close handler with the window from the event loop, and the handler decides (it may
// delete the window).
//
//   UiWorkWindow window(nullptr, 5472);
//   window.SetMenuBar(&bar);
//   window.SetCloseHandler(CallbackLink::To<Frame, &Frame::OnClose>(this));
//   window.SetOutputSizePixel(UiSize(640, 480));
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/uiwindow.h"

class UiCommandMenu;

class UiWorkWindow : public UiWindow {
  public:
    // `style` is the platform's style value, kept as given.
    UiWorkWindow(UiWindow* parent, uint32_t style);
    ~UiWorkWindow() override;

    uint32_t GetStyle() const { return style_; }
    // Shows `bar` (not owned; it must outlive the window or be replaced first) as the menu
    // bar; null removes it.
    void SetMenuBar(UiCommandMenu* bar);
    UiCommandMenu* GetMenuBar() const { return bar_; }
    // The area below the menu bar.
    UiSize GetClientSizePixel() const;

    // Brings the window to the front as the active window, whose focused child gets the keys.
    void Activate();

    void SetCloseHandler(CallbackLink handler) { close_ = handler; }
    // Asks for the window to be closed, as the title bar's button does: the close handler runs
    // from the event loop.
    void RequestClose();
    // Runs the close handler now (the posted request's work); answers its result.
    long Close();

    // The work windows that exist now, as the toolkit lists its top-level windows.
    static std::vector<UiWorkWindow*> TopLevelWindows();

    struct Native;

  private:
    long OnPosted(void*);
    uint32_t style_;
    UiCommandMenu* bar_ = nullptr;
    CallbackLink close_;
    uint32_t pending_ = 0;
};

// Whether `window` or one of its descendants has the keyboard focus.
bool UiHoldsFocus(const UiWindow& window);

// The toolkit's top-level windows as the window manager sees them, whoever made them (a
// library's windows included): asks each visible one to close, as its title bar's button does,
// and answers how many were asked; paints the first visible one into a PNG file.
size_t UiRequestCloseTopLevelWindows();
bool UiSaveTopLevelImage(const std::filesystem::path& path);
