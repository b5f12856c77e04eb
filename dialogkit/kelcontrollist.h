// KelControlList: the flat list of every control of one dialog's tree, in the order their
// construction began (the root first). Controls add themselves when constructed and remove
// themselves when destroyed; the list owns none of them. Name lookups run from the end, so
// the last control of a name wins.
//
//   KelControl* subject = list.FindByName(u"Subject");
//   KelControl* earlier = list.FindByName(u"Subject", subject);   // the one before it
#pragma once

#include <cstddef>
#include <vector>

#include "platform/obj/zepstring.h"

class KelControl;
class UiWindow;

class KelControlList {
  public:
    KelControlList() = default;
    KelControlList(const KelControlList&) = delete;
    KelControlList& operator=(const KelControlList&) = delete;
    virtual ~KelControlList() = default;

    void Add(KelControl* control);
    void Remove(KelControl* control);
    size_t Count() const { return controls_.size(); }
    KelControl* At(size_t index) const {
        return index < controls_.size() ? controls_[index] : nullptr;
    }

    // The last control named `name`; with `after`, the last one before `after`. Null when none.
    KelControl* FindByName(const ZepString& name, const KelControl* after = nullptr) const;
    // The last control whose window is `window` or contains it.
    KelControl* FindByWindow(const UiWindow* window) const;

  private:
    std::vector<KelControl*> controls_;
};
