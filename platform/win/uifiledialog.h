// UiFileDialog: the toolkit's modal dialog for choosing a file to open. Execute answers 1 when
// a file was chosen (GetPath names it) and 0 when the dialog was cancelled. With the test
// script enabled the next scripted answer decides, and a chosen file is the path given to
// SetScriptedPath.
//
//   UiFileDialog dialog(nullptr, 64);
//   if (dialog.Execute() == 1) Open(dialog.GetPath());
#pragma once

#include <cstdint>
#include <filesystem>

class UiWindow;

class UiFileDialog {
  public:
    // `style` is the platform's style value, kept as given.
    UiFileDialog(UiWindow* parent, uint32_t style) : parent_(parent), style_(style) {}

    int16_t Execute();
    const std::filesystem::path& GetPath() const { return path_; }
    uint32_t GetStyle() const { return style_; }

    // The file a scripted OK chooses.
    static void SetScriptedPath(std::filesystem::path path);

  private:
    UiWindow* parent_;
    uint32_t style_;
    std::filesystem::path path_;
};
