// PextEditView: one view of a PextEditEngine inside a window. It shows the part of the
// formatted text that its areas name (text coordinates: the output area's top-left is the
// text point shown at the window's top-left), paints it, and edits the text at its cursor
// from keys and mouse clicks. The window forwards its paint, key and mouse events; each
// answers whether the view took the event.
//
//   PextEditView view(engine, window);
//   view.SetOutputArea(UiRect(UiPoint(0, 0), window->GetOutputSizePixel()));
//   view.Scroll(0, -20);   // the text moves up by 20 pixels
#pragma once

#include <cstdint>

#include "platform/ext/pexteditengine.h"
#include "platform/win/uicanvas.h"
#include "platform/win/uitypes.h"

class UiWindow;

class PextEditView {
  public:
    PextEditView(PextEditEngine& engine, UiWindow* window);
    PextEditView(const PextEditView&) = delete;
    PextEditView& operator=(const PextEditView&) = delete;

    // Both areas move together: the text scrolls with either.
    void SetOutputArea(const UiRect& area);
    UiRect GetOutputArea() const { return output_; }
    void SetVisibleArea(const UiRect& area);
    UiRect GetVisibleArea() const { return visible_; }
    // Moves the text by (dx, dy) in the window: a negative dy shows text further down.
    void Scroll(int32_t dx, int32_t dy);
    void SetBackground(UiColor color) { background_ = color; }
    // Repaints the window.
    void Refresh();

    void Paint(UiCanvas& canvas, const UiRect& area);
    bool KeyInput(const UiKeyEvent& event);
    bool MouseButtonDown(const UiMouseEvent& event);
    bool MouseButtonUp(const UiMouseEvent& event);
    bool MouseMove(const UiMouseEvent& event);
    // The cursor as a character position in the text.
    int GetCursor() const { return cursor_; }

  private:
    int HitTest(UiPoint point) const;

    PextEditEngine& engine_;
    UiWindow* window_;
    UiRect output_;
    UiRect visible_;
    UiColor background_ = UiColor(255, 255, 255);
    int cursor_ = 0;
    bool pressed_ = false;
};
