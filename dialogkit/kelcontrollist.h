// KelControlList: the flat list of every control of one dialog's tree, in the order their
// construction began (the root first). Controls add themselves when constructed and remove
// themselves when destroyed; the list owns none of them. Name lookups run from the end, so
// the last control of a name wins.
//
// The list carries the data binding: every control whose name is not empty and does not
// start with '!' exchanges its value with the property of that name (LoadValues,
// StoreValues); names starting with '!' are actions. Its KelValueListSource face answers
// with no values; the list of a dialog host answers from the property descriptions.
//
//   KelControl* subject = list.FindByName(u"Subject");
//   KelControl* earlier = list.FindByName(u"Subject", subject);   // the one before it
//   list.LoadValues(access);                                      // record -> controls
#pragma once

#include <cstddef>
#include <vector>

#include "dialogkit/kelvaluelistsource.h"
#include "platform/obj/zepstring.h"

class KelControl;
class KelValueAccess;
class UiWindow;

class KelControlList : public KelValueListSource {
  public:
    KelControlList() = default;
    KelControlList(const KelControlList&) = delete;
    KelControlList& operator=(const KelControlList&) = delete;
    ~KelControlList() override = default;

    void Add(KelControl* control);
    // Removes the last entry of `control`; nothing when it is not listed.
    void Remove(KelControl* control);
    size_t Count() const { return controls_.size(); }
    KelControl* At(size_t index) const {
        return index < controls_.size() ? controls_[index] : nullptr;
    }

    // The last control named `name`; with `after`, the last one before `after` (null when
    // `after` is not listed). Null when none.
    KelControl* FindByName(const ZepString& name, const KelControl* after = nullptr) const;
    // The last control whose existing window is `window` or contains it; creates no window.
    KelControl* FindByWindow(const UiWindow* window) const;

    // Every bound control, last first, gets the value of its property (an absent optional
    // arriving as the empty value).
    void LoadValues(KelValueAccess& access);
    // Every bound control, last first, hands its value to its property.
    void StoreValues(KelValueAccess& access);

    // Enable(flag) on every control named `name`.
    void EnableByName(const ZepString& name, bool flag);
    // Enables (flag true) or disables each named control and, through its own enable lists,
    // the branch its state selects (all of them when disabling). Lists that name each other
    // are followed once along each path.
    void ApplyEnableLists(const std::vector<ZepString>& names, bool flag);

  private:
    void ApplyEnableLists(const std::vector<ZepString>& names, bool flag,
                          std::vector<const KelControl*>& path);

    std::vector<KelControl*> controls_;
};

// Whether a control name binds a value: not empty and not an action.
bool KelIsValueName(const ZepString& name);
