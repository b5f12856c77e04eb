// KelWindow: the non-modal host (the import and export progress window). It builds the control
// tree of a cell record (class 410), creates its windows and sizes itself to the tree's
// preferred size at once; showing and deleting it are the caller's. It ignores every action.
//
//   KelWindow progress(parent, ResourceId(610, kResourceTypeDialog, module), &state);
//   progress.LoadValues();
//   progress.Show();
#pragma once

#include <cstdint>
#include <memory>

#include "dialogkit/kelactionhandler.h"
#include "dialogkit/keldialogcontrollist.h"
#include "dialogkit/kelvalueaccess.h"
#include "platform/base/resourceid.h"
#include "platform/win/uiwindow.h"

class KelControl;
class TwObject;

inline constexpr uint16_t kKelCellClass = 410;

class KelWindow : public UiWindow, public KelActionHandler, public KelValueAccess {
  public:
    // Throws ResourceError as KelDialog does; `style` is kept and otherwise unused.
    KelWindow(UiWindow* parent, ResourceId id, TwObject* data, uint32_t style = 0);
    ~KelWindow() override;

    virtual void LoadValues();
    virtual void StoreValues();

    void HandleAction(const ZepString&) override {}
    void GetValue(const ZepString& name, TwAny& value) override;
    void SetValue(const ZepString& name, const TwAny& value) override;
    void Resize() override;

    KelDialogControlList& GetControlList() { return list_; }
    KelControl* GetRoot() const { return root_.get(); }
    TwObject* GetData() const { return data_; }
    uint32_t GetStyle() const { return style_; }

  private:
    KelDialogControlList list_;
    TwObject* data_;
    uint32_t style_;
    std::unique_ptr<KelControl> root_;
};
