/*
 * Hosts a control tree and serves as the value access of its own list. LoadValues and StoreValues
 * pass the window itself, whose GetValue and SetValue go on to the data object. Without a data
 * object a read leaves the value as it is and a write is dropped.
 */
#include "dialogkit/kelwindow.h"

#include "dialogkit/kelcontrol.h"
#include "dialogkit/kelhostroot.h"
#include "objectmodel/twobject.h"

KelWindow::KelWindow(UiWindow* parent, ResourceId id, TwObject* data, uint32_t style)
    : UiWindow(parent), data_(data), style_(style) {
    root_ = KelBuildRoot(list_, this, id, kKelCellClass);
    SetHelpId(KelRootHelpId(*root_));
    root_->SetOwnerWindow(this);
    root_->CreateWindows();
    // The width is set before the height is asked for, since wrapped text needs more lines when it
    // is narrow.
    const int32_t width = root_->GetPrefSizeCached(0);
    root_->SetPosSize(0, 0, width);
    const int32_t height = root_->GetPrefSizeCached(1);
    SetOutputSizePixel(UiSize(width, height));
    root_->SetPosSize(1, 0, height);
}

KelWindow::~KelWindow() {
    root_.reset();
}

void KelWindow::LoadValues() {
    list_.LoadValues(*this);
}

void KelWindow::StoreValues() {
    list_.StoreValues(*this);
}

void KelWindow::GetValue(const ZepString& name, TwAny& value) {
    if (data_)
        data_->GetProperty(name, value);
}

void KelWindow::SetValue(const ZepString& name, const TwAny& value) {
    if (data_)
        data_->SetProperty(name, value);
}

void KelWindow::Resize() {
    // There is no root before the constructor has built it.
    if (!root_)
        return;
    const UiSize size = GetOutputSizePixel();
    root_->SetPosSize(0, 0, size.width);
    root_->SetPosSize(1, 0, size.height);
}
