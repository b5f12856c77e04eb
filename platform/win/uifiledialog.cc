/*
 * Asks for one file to open, through Qt's dialog or, under the test script, by a scripted answer;
 * path_ changes only when a file was chosen.
 */
#include "platform/win/uifiledialog.h"

#include <QFileDialog>

#include "platform/win/uiapplication.h"
#include "platform/win/uinative.h"
#include "platform/win/uiwindow.h"

namespace {

// One path shared by all dialogs, kept until it is set again.
std::filesystem::path& ScriptedPath() {
    static std::filesystem::path path;
    return path;
}

}  // namespace

void UiFileDialog::SetScriptedPath(std::filesystem::path path) {
    ScriptedPath() = std::move(path);
}

int16_t UiFileDialog::Execute() {
    UiTestScript& script = UiApplication::Instance().Script();
    if (script.IsEnabled()) {
        script.NoteShown("file dialog");
        // A missing answer counts as a cancel.
        if (script.TakeAnswer(UiModalKind::kFileDialog).value_or(0) != 1)
            return 0;
        path_ = ScriptedPath();
        return 1;
    }
    QWidget* parent = parent_ ? NativeWidget(*parent_) : nullptr;
    const QString chosen = QFileDialog::getOpenFileName(parent);
    if (chosen.isEmpty())
        return 0;
    path_ = std::filesystem::path(chosen.toStdString());
    return 1;
}
