// KelRichTextWindow: the window of the multi-line rich-text field. It owns a text-editing
// engine, one view of it and a vertical scroll bar that shows only while the formatted text
// is taller than the window. On every resize and every change of the text's height it keeps
// the engine's formatting width, the view's areas and the scroll bar in step: the text is
// formatted at the full width while it fits, else at the width left beside the scroll bar.
// Painting, keys and mouse go to the view first; the tab key goes to the window's own key
// handling (focus travel), never to the view.
//
//   KelRichTextWindow field(parent, 0x80000108);
//   field.SetPosSizePixel(UiPoint(0, 0), UiSize(200, 80));
//   field.SetText(u"Agenda\nMinutes");
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ext/pexteditengine.h"
#include "platform/ext/pexteditview.h"
#include "platform/win/uiscrollbar.h"
#include "platform/win/uiwindow.h"

class KelRichTextWindow : public UiWindow {
  public:
    KelRichTextWindow(UiWindow* parent, uint32_t style);
    ~KelRichTextWindow() override;

    void MouseMove(const UiMouseEvent& event) override;
    void MouseButtonDown(const UiMouseEvent& event) override;
    void MouseButtonUp(const UiMouseEvent& event) override;
    void KeyInput(const UiKeyEvent& event) override;
    void Paint(UiCanvas& canvas, const UiRect& area) override;
    void Resize() override;

    void SetText(const ZepString& text);
    ZepString GetText() const;
    // Pass-throughs to the engine's control bits.
    uint32_t GetControlWord() const;
    void SetControlWord(uint32_t word);

    uint32_t GetStyle() const { return style_; }
    PextEditEngine& GetEngine() const { return *engine_; }
    PextEditView& GetView() const { return *view_; }
    UiScrollBar& GetScrollBar() const { return *scrollBar_; }

    // The scroll bar's handler: shows the part of the text its thumb (a percentage) names.
    long OnScroll(void*);
    // The engine's status handler (a PextStatus).
    long OnStatus(void* status);

  private:
    void Layout();
    int32_t ScrollRange() const;

    uint32_t style_;
    std::unique_ptr<UiScrollBar> scrollBar_;
    std::unique_ptr<PextEditEngine> engine_;
    std::unique_ptr<PextEditView> view_;
    bool laying_ = false;
    bool again_ = false;
};
