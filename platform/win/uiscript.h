// UiTestScript: scripted answers for everything modal, so tests never block. When the script
// is enabled (by default on the headless "offscreen" platform the tests run on, never in the
// host on a real display), a message box, popup menu, modal dialog,
// file dialog or drag session takes the next answer queued for its kind instead of waiting for
// a person, and notes what it showed. A modal with no answer queued answers as if cancelled.
//
//   auto& script = UiApplication::Instance().Script();
//   script.Enable(true);
//   script.PushAnswer(UiModalKind::kMessageBox, kUiResultYes);
//   box.Execute();                    // kUiResultYes
//   script.Shown().back();            // "message: Delete the selected entries?"
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class UiDialog;

enum class UiModalKind { kMessageBox, kPopupMenu, kDialog, kFileDialog, kDragSession };

class UiTestScript {
  public:
    bool IsEnabled() const { return enabled_; }
    void Enable(bool enabled) { enabled_ = enabled; }

    void PushAnswer(UiModalKind kind, int answer) { answers_[kind].push_back(answer); }
    std::optional<int> TakeAnswer(UiModalKind kind) {
        auto& queue = answers_[kind];
        if (queue.empty())
            return std::nullopt;
        int a = queue.front();
        queue.pop_front();
        return a;
    }
    // A modal dialog's script: called with the running dialog, which it ends (EndDialog) after
    // looking at or changing its controls. Dialogs without one end with result 0.
    void PushDialogHandler(std::function<void(UiDialog&)> handler) {
        dialogHandlers_.push_back(std::move(handler));
    }
    std::function<void(UiDialog&)> TakeDialogHandler() {
        if (dialogHandlers_.empty())
            return {};
        auto h = std::move(dialogHandlers_.front());
        dialogHandlers_.pop_front();
        return h;
    }

    void NoteShown(std::string what) { shown_.push_back(std::move(what)); }
    const std::vector<std::string>& Shown() const { return shown_; }
    void Reset() {
        answers_.clear();
        dialogHandlers_.clear();
        shown_.clear();
    }

  private:
    bool enabled_ = false;
    std::map<UiModalKind, std::deque<int>> answers_;
    std::deque<std::function<void(UiDialog&)>> dialogHandlers_;
    std::vector<std::string> shown_;
};
