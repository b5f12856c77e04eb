// PextEditEngine: a text-editing engine. It holds the text as paragraphs, formats it to a
// paper width (the formatting width) and tells its status handler of changes: the handler is
// called with a PextStatus whose flags say what changed. Views (PextEditView) show and edit
// it inside a window.
//
//   PextEditEngine engine;
//   engine.SetStatusHandler(CallbackLink::To<Field, &Field::OnStatus>(this));
//   engine.SetPaperSize(UiSize(200, 100));
//   engine.SetText(u"First line\nSecond line");
//   int32_t height = engine.GetTextHeight();   // of the text formatted 200 pixels wide
#pragma once

#include <cstdint>
#include <memory>

#include "platform/base/callbacklink.h"
#include "platform/obj/zepstring.h"
#include "platform/win/uifont.h"
#include "platform/win/uitypes.h"

class QTextDocument;

inline constexpr uint32_t kPextStatusTextChanged = 0x01;
inline constexpr uint32_t kPextStatusHeightChanged = 0x02;
inline constexpr uint32_t kPextStatusCursorOut = 0x40;

struct PextStatus {
    uint32_t flags = 0;
};

class PextEditEngine {
  public:
    PextEditEngine();
    ~PextEditEngine();
    PextEditEngine(const PextEditEngine&) = delete;
    PextEditEngine& operator=(const PextEditEngine&) = delete;

    // The map mode the engine measures in; the engine measures in pixels whatever it is.
    void SetRefMapMode(int mode) { refMapMode_ = mode; }
    int GetRefMapMode() const { return refMapMode_; }
    void SetStatusHandler(CallbackLink link) { status_ = link; }
    // The formatting width (and the paper's height, which formatting does not use).
    void SetPaperSize(UiSize size);
    UiSize GetPaperSize() const { return paper_; }
    void SetDefaultFont(const UiFont& font);
    // Replaces the text; '\n' separates paragraphs.
    void SetText(const ZepString& text);
    ZepString GetText() const;
    // The height of the text formatted at the paper width.
    int32_t GetTextHeight() const;
    // Control bits of the engine, kept for its callers.
    uint32_t GetControlWord() const { return controlWord_; }
    void SetControlWord(uint32_t word) { controlWord_ = word; }

    // For the views: the document, and a change to report.
    QTextDocument& Document() const { return *document_; }
    void NotifyChanged(int32_t heightBefore, uint32_t extraFlags = 0);

  private:
    std::unique_ptr<QTextDocument> document_;
    UiSize paper_{0, 0};
    int refMapMode_ = 0;
    uint32_t controlWord_ = 0;
    CallbackLink status_;
};
