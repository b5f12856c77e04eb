/*
 * Owns a control tree, offers itself as the window its controls are created in, and fits the tree
 * to its size.
 */
#include "dialogkit/kelclientwindow.h"

#include "dialogkit/kelcontrol.h"

KelClientWindow::KelClientWindow(UiWindow* parent) : UiWindow(parent) {}

KelClientWindow::~KelClientWindow() {
    // The controls' windows are children of this one, so they go before the base destructor runs.
    root_.reset();
}

KelControl* KelClientWindow::SetControl(std::unique_ptr<KelControl> root) {
    root_ = std::move(root);
    if (root_)
        root_->SetOwnerWindow(this);
    return root_.get();
}

void KelClientWindow::Resize() {
    if (!root_)
        return;
    const UiSize size = GetOutputSizePixel();
    // Width goes first, since the vertical pass places windows using both axes.
    root_->SetPosSize(0, 0, size.width);
    root_->SetPosSize(1, 0, size.height);
}
