// KelClientWindow: a plain child window that carries one control tree and lays it out over
// its whole output area on every resize.
//
//   KelClientWindow pane(parent);
//   pane.SetControl(std::move(tree));
#pragma once

#include <memory>

#include "platform/win/uiwindow.h"

class KelControl;

class KelClientWindow : public UiWindow {
  public:
    explicit KelClientWindow(UiWindow* parent);
    ~KelClientWindow() override;

    // Replaces the tree (the previous one is deleted) and makes this window the window the new
    // root creates its own in; answers the new root.
    KelControl* SetControl(std::unique_ptr<KelControl> root);
    KelControl* GetControl() const { return root_.get(); }

    void Resize() override;

  private:
    std::unique_ptr<KelControl> root_;
};
