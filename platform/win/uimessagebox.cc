/*
 * Shows a modal message whose buttons, default button and icon are unpacked from one style word,
 * and maps the Qt button chosen back to a kUiResult value. The style and text come from the caller
 * or from a resource record read in the constructor. With the test script enabled, Execute notes
 * the text and returns before any Qt box is made.
 */
#include "platform/win/uimessagebox.h"

#include <QMessageBox>
#include <QPushButton>
#include <utility>
#include <vector>

#include "platform/base/resourcemanager.h"
#include "platform/base/resourcerecord.h"
#include "platform/win/uiapplication.h"
#include "platform/win/uinative.h"
#include "platform/win/uiwindow.h"

UiMessageBox::UiMessageBox(UiWindow* parent, uint16_t style, ZepString text)
    : parent_(parent), style_(style), text_(std::move(text)) {}

UiMessageBox::UiMessageBox(UiWindow* parent, const ResourceManager& resources, uint16_t number)
    : parent_(parent), style_(kUiMessageOk), text_(kResourceNotFound) {
    try {
        ResourceRecord record(ResourceId(number, kResourceTypeMessageBox, &resources));
        ResourceReader in(record);
        // Held in a local until the text has been read, so that an error in ReadString leaves the
        // OK style in place along with the "Not found" text.
        uint16_t style = in.Word(0);
        text_ = ZepString(in.ReadString(2).text, kTextEncodingUtf8);
        style_ = style;
    } catch (const ResourceError&) {
        // keeps "Not found" with OK
    }
}

int16_t UiMessageBox::Execute() {
    UiTestScript& script = UiApplication::Instance().Script();
    if (script.IsEnabled()) {
        script.NoteShown("message: " + text_.ToUtf8());
        // The scripted answer is returned as it is, without checking that the style offers such a
        // button.
        return static_cast<int16_t>(
            script.TakeAnswer(UiModalKind::kMessageBox).value_or(kUiResultCancel));
    }
    QMessageBox box(parent_ ? NativeWidget(*parent_) : nullptr);
    box.setText(ToQString(text_));
    switch (style_ & 0xf00) {
        case kUiMessageIconInfo:
            box.setIcon(QMessageBox::Information);
            break;
        case kUiMessageIconWarning:
            box.setIcon(QMessageBox::Warning);
            break;
        case kUiMessageIconError:
            box.setIcon(QMessageBox::Critical);
            break;
        case kUiMessageIconQuery:
            box.setIcon(QMessageBox::Question);
            break;
        default:
            break;
    }
    // Pairs each Qt button with its result; the same table serves to add the buttons and to
    // translate the choice.
    std::vector<std::pair<QMessageBox::StandardButton, int16_t>> buttons;
    switch (style_ & 0xf) {
        case kUiMessageOkCancel:
            buttons = {{QMessageBox::Ok, kUiResultOk}, {QMessageBox::Cancel, kUiResultCancel}};
            break;
        case kUiMessageYesNo:
            buttons = {{QMessageBox::Yes, kUiResultYes}, {QMessageBox::No, kUiResultNo}};
            break;
        case kUiMessageYesNoCancel:
            buttons = {{QMessageBox::Yes, kUiResultYes},
                       {QMessageBox::No, kUiResultNo},
                       {QMessageBox::Cancel, kUiResultCancel}};
            break;
        case kUiMessageRetryCancel:
            buttons = {{QMessageBox::Retry, kUiResultRetry},
                       {QMessageBox::Cancel, kUiResultCancel}};
            break;
        default:
            buttons = {{QMessageBox::Ok, kUiResultOk}};
            break;
    }
    // Style 0x432 reads as the query icon (0x400), Yes and No (2) and default result 3, so No
    // becomes the default button. A zero here equals kUiResultCancel and selects Cancel where the
    // box has it; a result matching no button sets no default.
    int16_t defaultResult = static_cast<int16_t>((style_ >> 4) & 0xf);
    for (const auto& [button, result] : buttons) {
        box.addButton(button);
        if (result == defaultResult)
            box.setDefaultButton(button);
    }
    int chosen = box.exec();
    for (const auto& [button, result] : buttons) {
        if (chosen == button)
            return result;
    }
    // A box that ends without one of the listed buttons counts as cancelled.
    return kUiResultCancel;
}
