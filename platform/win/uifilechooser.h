// UiFileChooser: the platform's file dialog for opening or saving, with named filters (a text
// and a pattern), a selected filter, a title and an extra area where the caller puts a panel
// of its own. Execute answers 1 when the user chose a file; then GetPath and the selected
// filter say which. With the test script enabled it runs as a scripted dialog: the next
// dialog handler gets it (as a UiDialog), sets the path, the filter and the panel's controls
// and ends it.
//
//   UiFileChooser dialog(parent, UiFileChooser::kSave);
//   dialog.AddFilter(u"Events (vCalendar)", u"*.vcs");
//   dialog.SetSelectedFilter(0);
//   if (dialog.Execute() == 1) Write(dialog.GetPath(), dialog.GetSelectedFilterText());
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/uidialog.h"

class UiFileChooser : public UiDialog {
  public:
    enum Mode { kOpen, kSave };

    UiFileChooser(UiWindow* parent, Mode mode);

    Mode GetMode() const { return mode_; }
    void AddFilter(ZepString text, ZepString pattern);
    size_t GetFilterCount() const { return filters_.size(); }
    const ZepString& GetFilterText(size_t index) const { return filters_.at(index).text; }
    const ZepString& GetFilterPattern(size_t index) const { return filters_.at(index).pattern; }
    void SetSelectedFilter(size_t index) { selected_ = index; }
    size_t GetSelectedFilter() const { return selected_; }
    // Empty when no filter is selected.
    ZepString GetSelectedFilterText() const;
    void SetPath(ZepString path) { path_ = std::move(path); }
    const ZepString& GetPath() const { return path_; }
    // The panel shown beside the file list (not owned; it outlives the run).
    void SetExtra(UiWindow* panel) { extra_ = panel; }
    UiWindow* GetExtra() const { return extra_; }

    int16_t Execute();

  private:
    struct Filter {
        ZepString text;
        ZepString pattern;
    };
    Mode mode_;
    std::vector<Filter> filters_;
    size_t selected_ = 0;
    ZepString path_;
    UiWindow* extra_ = nullptr;
};
