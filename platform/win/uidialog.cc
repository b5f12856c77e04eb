/*
 * Runs a QDialog modally and answers the result that EndDialog stored, not the value of exec, so a
 * dialog closed without EndDialog answers 0. Under the test script no event loop runs: the dialog
 * is shown, the scripted handler is called and the dialog is hidden again.
 */
#include "platform/win/uidialog.h"

#include <QDialog>

#include "platform/win/uiapplication.h"
#include "platform/win/uinative.h"

namespace {

UiWindowNative DialogNative() {
    UiWindowNative n;
    n.make = [](QWidget* parent) -> QWidget* {
        auto* d = new QDialog(parent);
        d->setModal(true);
        return d;
    };
    return n;
}

}  // namespace

UiDialog::UiDialog(UiWindow* parent) : UiWindow(parent, DialogNative()) {}

int16_t UiDialog::Execute() {
    auto* dialog = static_cast<QDialog*>(NativeWidget(*this));
    // A second run of a dialog that is already executing is refused.
    if (!dialog || executing_)
        return 0;
    executing_ = true;
    result_ = 0;
    UiTestScript& script = UiApplication::Instance().Script();
    if (script.IsEnabled()) {
        script.NoteShown("dialog: " + GetText().ToUtf8());
        Show();
        if (auto handler = script.TakeDialogHandler())
            handler(*this);
        Hide();
    } else {
        dialog->exec();
    }
    executing_ = false;
    return result_;
}

void UiDialog::EndDialog(int16_t result) {
    if (!executing_)
        return;
    result_ = result;
    // A scripted run has no exec loop to end; there the stored result is enough.
    if (auto* dialog = static_cast<QDialog*>(NativeWidget(*this));
        dialog && dialog->isModal() && !UiApplication::Instance().Script().IsEnabled())
        dialog->done(result);
}
