// KelDialog: the modal dialog host every dialog rests on. It builds the control tree of a
// dialog resource (a top window record, class 421) with itself as the controls' action
// handler, and on Execute creates the windows, loads the values of the data object into the
// named controls, lays the tree out (widths first, then heights), runs modally and, when the
// run ended with 1 ("!Ok"), stores the values back. "!Cancel" ends it with 0; nothing is
// stored then. The data object is not owned and may be null (then nothing is exchanged).
//
//   TaskRecord task;
//   KelDialog dialog(parent, ResourceId(600, kResourceTypeDialog, module), &task);
//   if (dialog.Execute() == 1) ...   // task holds the edited values
//
// Derived dialogs override HandleAction for their own actions (calling this one for the
// rest) and LoadValues/StoreValues for values that are not plain properties.
#pragma once

#include <cstdint>
#include <memory>

#include "dialogkit/kelactionhandler.h"
#include "dialogkit/keldialogcontrollist.h"
#include "dialogkit/kelvalueaccess.h"
#include "platform/base/resourceid.h"
#include "platform/win/uidialog.h"

class KelControl;
class TwObject;

inline constexpr uint16_t kKelTopWindowClass = 421;

class KelDialog : public UiDialog, public KelActionHandler, public KelValueAccess {
  public:
    // Builds the whole control tree; throws ResourceError when the record is missing, damaged
    // or of a type no control class is registered for. The window layer has no window styles,
    // so `style` is kept for callers and otherwise unused.
    KelDialog(UiWindow* parent, ResourceId id, TwObject* data, uint32_t style = 0);
    ~KelDialog() override;

    // 1 when ended by "!Ok".
    virtual int16_t Execute();
    virtual bool IsExecutable() const { return true; }
    virtual void LoadValues();
    virtual void StoreValues();

    void HandleAction(const ZepString& name) override;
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
    // After the list: the controls leave it as they go.
    std::unique_ptr<KelControl> root_;
};
