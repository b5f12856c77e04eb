// UiWindow: a window of the window layer. A plain UiWindow is a child window (or, without a
// parent, a top-level window) that the program paints; the control classes (buttons, edit
// fields, ...) are UiWindows over the toolkit's controls.
//
// The program receives events by overriding the callbacks: Paint, the mouse and key
// callbacks, Resize, GetFocus/LoseFocus, Tracking (mouse moves and the release while
// StartTracking is on) and AcceptDrop/ExecuteDrop. KeyInput carries whole characters (a code
// point, also beyond 16 bits); composed input (accents, input methods) arrives as KeyInput
// calls of code 0, one per character. Before a window's own callback runs, the event is
// offered as a UiNotifyEvent to Notify of the window and then of each ancestor; one that
// answers nonzero consumes it (dialogs find their controls' events this way). Input that
// a control class leaves unhandled (a click on a fixed text) travels on to the parent window's
// own callbacks, at the parent's coordinates; Notify sees it once, as the control's. Windows
// the program paints keep all of their input.
//
// A window also keeps two help ids and two handler slots (CallbackLink): the control classes
// call the primary handler for their main action (a click, a modification) and the
// secondary one for a second kind where they have one.
//
// The toolkit's dispatch never sees an exception: one that leaves a callback, Notify or a
// handler is reported and stopped there (UiApplication::FailedHandlerCount counts them), and
// the event goes no further.
//
// A child window is hidden until Show; showing its parent does not show it.
//
// Lifetime: deleting a window deletes its toolkit window and the toolkit windows of its
// children; child UiWindow objects that outlive their parent stay valid but are inert.
//
//   class Grid : public UiWindow {
//     public:
//       using UiWindow::UiWindow;
//       void Paint(UiCanvas& c, const UiRect&) override { c.DrawLine({0, 0}, {99, 0}); }
//   };
//   Grid grid(nullptr);
//   grid.SetPosSizePixel(UiPoint(0, 0), UiSize(200, 100));
//   grid.Show();
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/callbacklink.h"
#include "platform/obj/zepstring.h"
#include "platform/win/uicanvas.h"
#include "platform/win/uifont.h"
#include "platform/win/uitypes.h"

struct UiWindowNative;

// What a drop offers: the position, the proposed and the allowed actions, and the data by
// format name.
struct UiDropEvent {
    UiPoint position;
    uint8_t action = kUiDropCopy;
    uint8_t allowedActions = kUiDropCopy;
    std::vector<std::pair<ZepString, std::string>> data;
};

enum class UiHandlerSlot : uint8_t { kPrimary = 0, kSecondary = 1 };

class UiWindow {
  public:
    explicit UiWindow(UiWindow* parent);
    virtual ~UiWindow();
    UiWindow(const UiWindow&) = delete;
    UiWindow& operator=(const UiWindow&) = delete;

    // Callbacks.
    virtual void Paint(UiCanvas& canvas, const UiRect& area);
    virtual void MouseButtonDown(const UiMouseEvent& event);
    virtual void MouseButtonUp(const UiMouseEvent& event);
    virtual void MouseMove(const UiMouseEvent& event);
    virtual void KeyInput(const UiKeyEvent& event);
    virtual void Resize();
    virtual void GetFocus();
    virtual void LoseFocus();
    virtual void Tracking(const UiTrackingEvent& event);
    // The action the window would take for this drop, 0 to refuse.
    virtual uint8_t AcceptDrop(const UiDropEvent& event);
    // Takes the drop; answers the action done, 0 for none.
    virtual uint8_t ExecuteDrop(const UiDropEvent& event);
    // Offered every event of this window and its descendants first; nonzero consumes it.
    virtual long Notify(const UiNotifyEvent& event);

    UiWindow* GetParent() const { return parent_; }
    // Whether `window` is this window or lies inside it.
    bool IsWindowOrChild(const UiWindow* window) const;

    void Show(bool show = true);
    void Hide() { Show(false); }
    bool IsVisible() const;
    // Enables or disables the window, and with `children` its child windows too.
    void Enable(bool enable = true, bool children = true);
    bool IsEnabled() const;

    void SetPosSizePixel(UiPoint position, UiSize size);
    UiPoint GetPosPixel() const;
    UiSize GetSizePixel() const;
    // The output (client) area, inside the window's borders; setting it keeps the position.
    void SetOutputSizePixel(UiSize size);
    UiSize GetOutputSizePixel() const;
    // The smallest output area the user may size the window to.
    void SetMinOutputSizePixel(UiSize size);
    UiSize GetMinOutputSizePixel() const;

    void Invalidate();
    void Invalidate(const UiRect& rect);
    // Paints what is invalid now.
    void Update();

    void SetText(const ZepString& text);
    ZepString GetText() const;
    // The width of `text` in the window's own font.
    int32_t GetTextWidth(const ZepString& text) const;
    void SetControlFont(const UiFont& font);
    UiFont GetControlFont() const;
    void SetBackground(UiColor color);

    void SetHelpId(uint16_t id) { helpId_ = id; }
    uint16_t GetHelpId() const { return helpId_; }
    void SetSmartHelpId(uint16_t id) { smartHelpId_ = id; }
    uint16_t GetSmartHelpId() const { return smartHelpId_; }

    void SetHandler(UiHandlerSlot slot, CallbackLink link) {
        handlers_[static_cast<int>(slot)] = link;
    }
    const CallbackLink& GetHandler(UiHandlerSlot slot) const {
        return handlers_[static_cast<int>(slot)];
    }

    void StartTracking();
    void EndTracking();
    bool IsTracking() const { return tracking_; }
    void GrabFocus();
    bool HasFocus() const;
    void EnableDrop(bool enable = true);

    // Paints the window and its children into a PNG file; with `operations`, the window's
    // own Paint is recorded there as well. False when the file cannot be written.
    bool SaveImage(const std::filesystem::path& path,
                   std::vector<std::string>* operations = nullptr);
    // Records what the window's own Paint draws, without pixels.
    std::vector<std::string> RecordPaint();

    // The dispatch of the toolkit's events; internal to the window layer.
    struct Events;

  protected:
    // For the control classes: a window over the native widget `native` makes.
    UiWindow(UiWindow* parent, const UiWindowNative& native);
    // Calls a handler slot with this window as argument; 0 when the slot is empty.
    long CallHandler(UiHandlerSlot slot) { return GetHandler(slot).Call(this); }

  private:
    struct Impl;
    void Create(const UiWindowNative& native);

    UiWindow* parent_;
    std::vector<UiWindow*> children_;
    std::unique_ptr<Impl> impl_;
    CallbackLink handlers_[2];
    uint16_t helpId_ = 0;
    uint16_t smartHelpId_ = 0;
    bool tracking_ = false;
};
