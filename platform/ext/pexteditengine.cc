/*
 * Wraps a text document and reports its changes through one status link. Each change measures the
 * height first and passes it to NotifyChanged, which compares it with the new one.
 */
#include "platform/ext/pexteditengine.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <cmath>

#include "platform/win/uinative.h"

PextEditEngine::PextEditEngine() : document_(std::make_unique<QTextDocument>()) {
    document_->setDocumentMargin(0);
    document_->setUndoRedoEnabled(false);
}

PextEditEngine::~PextEditEngine() = default;

void PextEditEngine::SetPaperSize(UiSize size) {
    if (size == paper_)
        return;
    const int32_t before = GetTextHeight();
    paper_ = size;
    document_->setTextWidth(size.width);
    // A new width that leaves the height alone is not reported.
    if (GetTextHeight() != before)
        NotifyChanged(before);
}

void PextEditEngine::SetDefaultFont(const UiFont& font) {
    document_->setDefaultFont(ToQFont(font));
}

void PextEditEngine::SetText(const ZepString& text) {
    const int32_t before = GetTextHeight();
    document_->setPlainText(ToQString(text));
    NotifyChanged(before);
}

ZepString PextEditEngine::GetText() const {
    return FromQString(document_->toPlainText());
}

int32_t PextEditEngine::GetTextHeight() const {
    // Rounded up so that a fractional last line still fits: 33.2 gives 34.
    return static_cast<int32_t>(std::ceil(document_->size().height()));
}

void PextEditEngine::NotifyChanged(int32_t heightBefore, uint32_t extraFlags) {
    // The status lives on the stack, so a handler must not keep the pointer.
    PextStatus status;
    status.flags = kPextStatusTextChanged | extraFlags;
    if (GetTextHeight() != heightBefore)
        status.flags |= kPextStatusHeightChanged;
    status_.Call(&status);
}
