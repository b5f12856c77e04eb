// KelDialogControlList: the control list of a dialog host. Beside the controls it carries the
// item type ("Task", "Event") whose property descriptions the list and combo boxes of the
// dialog offer their values from; the dialog that owns the host sets it before running.
#pragma once

#include "dialogkit/kelcontrollist.h"

class KelDialogControlList : public KelControlList {
  public:
    const ZepString& GetItemTypeName() const { return itemTypeName_; }
    void SetItemTypeName(ZepString name) { itemTypeName_ = std::move(name); }

  private:
    ZepString itemTypeName_;
};
