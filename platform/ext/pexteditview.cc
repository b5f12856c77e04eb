/*
 * Maps between window and text coordinates to paint an engine's text, and turns keys and mouse
 * events into edits and cursor moves. Painting subtracts the output area's top-left from text
 * positions; hit testing adds it back. Edits go straight to the engine's document and are then
 * reported through the engine, which must outlive the view.
 */
#include "platform/ext/pexteditview.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

#include "platform/win/uinative.h"
#include "platform/win/uiwindow.h"

PextEditView::PextEditView(PextEditEngine& engine, UiWindow* window)
    : engine_(engine), window_(window) {}

// Only the position is shared; the visible area keeps its own size. No repaint is requested here.
void PextEditView::SetOutputArea(const UiRect& area) {
    output_ = area;
    visible_.left = area.left;
    visible_.top = area.top;
}

void PextEditView::SetVisibleArea(const UiRect& area) {
    visible_ = area;
    output_.left = area.left;
    output_.top = area.top;
}

// With dy = -20 a top of 0 becomes 20, so a line at text position 50 is painted at 30.
void PextEditView::Scroll(int32_t dx, int32_t dy) {
    output_.left -= dx;
    output_.top -= dy;
    visible_.left = output_.left;
    visible_.top = output_.top;
    Refresh();
}

void PextEditView::Refresh() {
    if (window_)
        window_->Invalidate();
}

void PextEditView::Paint(UiCanvas& canvas, const UiRect& area) {
    canvas.SetLineColor(UiColor::None());
    canvas.SetFillColor(background_);
    canvas.DrawRect(area);
    canvas.SetTextColor(UiColor(0, 0, 0));
    QTextDocument& doc = engine_.Document();
    doc.documentLayout();  // formats the text when needed
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!layout)
            continue;
        const QPointF origin = layout->position();
        const QString text = block.text();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int32_t y = static_cast<int32_t>(origin.y() + line.y()) - output_.top;
            // Lines partly inside the area are still drawn. With area.top 0 and a line height of
            // 16, y = -10 ends at 6 and is drawn, while y = -20 ends at -4 and is skipped.
            if (y + line.height() < area.top || y > area.top + area.height)
                continue;
            const int32_t x = static_cast<int32_t>(origin.x() + line.x()) - output_.left;
            canvas.DrawText(UiPoint(x, y),
                            FromQString(text.mid(line.textStart(), line.textLength())));
        }
    }
}

bool PextEditView::KeyInput(const UiKeyEvent& event) {
    QTextDocument& doc = engine_.Document();
    const int32_t before = engine_.GetTextHeight();
    // The document counts its final paragraph separator as a character, so an empty text has a
    // count of 1 and a length of 0.
    const int length = std::max(0, doc.characterCount() - 1);
    // The text may have been replaced since the last key, leaving the cursor past its end.
    cursor_ = std::clamp(cursor_, 0, length);
    QTextCursor at(&doc);
    at.setPosition(cursor_);
    const uint16_t code = event.code & kUiKeyCodeMask;
    bool edited = true;
    switch (code) {
        // Cursor moves return at once: the text is unchanged and Paint draws no cursor.
        case kUiKeyLeft:
            cursor_ = std::max(0, cursor_ - 1);
            return true;
        case kUiKeyRight:
            cursor_ = std::min(length, cursor_ + 1);
            return true;
        case kUiKeyHome:
            cursor_ = 0;
            return true;
        case kUiKeyEnd:
            cursor_ = length;
            return true;
        case kUiKeyReturn:
            at.insertBlock();
            break;
        case kUiKeyTab:
            at.insertText(QStringLiteral("\t"));
            break;
        case kUiKeyBackspace:
            if (cursor_ == 0)
                return true;
            at.deletePreviousChar();
            break;
        case kUiKeyDelete:
            if (cursor_ < length)
                at.deleteChar();
            else
                edited = false;
            break;
        default:
            // Control characters and keys with either modifier are left to the window, with the
            // text untouched.
            if (event.character < 0x20 || (event.code & (kUiKeyMod1 | kUiKeyMod2)))
                return false;
            at.insertText(QString(QChar(event.character)));
            break;
    }
    // The document cursor has moved with the edit: past inserted text, or back by one after a
    // backspace.
    cursor_ = at.position();
    if (edited)
        engine_.NotifyChanged(before);
    Refresh();
    return true;
}

int PextEditView::HitTest(UiPoint point) const {
    QTextDocument& doc = engine_.Document();
    const QPointF at(point.x + output_.left, point.y + output_.top);
    const int hit = doc.documentLayout()->hitTest(at, Qt::FuzzyHit);
    // A miss puts the cursor at the end of the text.
    return hit < 0 ? std::max(0, doc.characterCount() - 1) : hit;
}

bool PextEditView::MouseButtonDown(const UiMouseEvent& event) {
    cursor_ = HitTest(event.position);
    pressed_ = true;
    return true;
}

bool PextEditView::MouseButtonUp(const UiMouseEvent&) {
    // The release is taken only when the press was taken here too.
    const bool was = pressed_;
    pressed_ = false;
    return was;
}

bool PextEditView::MouseMove(const UiMouseEvent& event) {
    // Without a held button the move is not the view's; with one, the cursor follows the pointer.
    if (!pressed_)
        return false;
    cursor_ = HitTest(event.position);
    return true;
}
