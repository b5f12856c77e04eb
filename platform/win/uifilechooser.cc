/*
 * Collects filters and a path, then runs a QFileDialog and takes over the user's choice, or under
 * the test script runs as a plain UiDialog. Cancelling the QFileDialog leaves the path and the
 * selected filter as they were.
 */
#include "platform/win/uifilechooser.h"

#include <QFileDialog>
#include <QGridLayout>

#include "platform/win/uiapplication.h"
#include "platform/win/uinative.h"

UiFileChooser::UiFileChooser(UiWindow* parent, Mode mode) : UiDialog(parent), mode_(mode) {}

void UiFileChooser::AddFilter(ZepString text, ZepString pattern) {
    filters_.push_back({std::move(text), std::move(pattern)});
}

ZepString UiFileChooser::GetSelectedFilterText() const {
    return selected_ < filters_.size() ? filters_[selected_].text : ZepString();
}

int16_t UiFileChooser::Execute() {
    if (UiApplication::Instance().Script().IsEnabled())
        return UiDialog::Execute();
    QFileDialog dialog(nullptr, ToQString(GetText()));
    // Qt's own dialog has the grid layout that the extra panel is added to below.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(mode_ == kSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(mode_ == kSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    QStringList names;
    // The text "Events" with the pattern "*.vcs" becomes "Events (*.vcs)", the form Qt reads the
    // pattern from.
    for (const Filter& f : filters_)
        names << ToQString(f.text) + " (" + ToQString(f.pattern) + ")";
    dialog.setNameFilters(names);
    if (selected_ < static_cast<size_t>(names.size()))
        dialog.selectNameFilter(names[static_cast<qsizetype>(selected_)]);
    QWidget* panel = extra_ ? NativeWidget(*extra_) : nullptr;
    if (panel) {
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(panel, grid->rowCount(), 0, 1, grid->columnCount());
    }
    const bool ok = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    // The dialog deletes its children when it goes, so the caller's panel is taken out first,
    // after a cancel too.
    if (panel)
        panel->setParent(nullptr);
    if (!ok)
        return 0;
    path_ = FromQString(dialog.selectedFiles().front());
    // A filter that is not found gives -1, which is raised to 0.
    selected_ =
        static_cast<size_t>(std::max<qsizetype>(0, names.indexOf(dialog.selectedNameFilter())));
    return 1;
}
