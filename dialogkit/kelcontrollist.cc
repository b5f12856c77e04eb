#include "dialogkit/kelcontrollist.h"

#include <algorithm>

#include "dialogkit/kelcontrol.h"
#include "platform/win/uiwindow.h"

void KelControlList::Add(KelControl* control) {
    controls_.push_back(control);
}

void KelControlList::Remove(KelControl* control) {
    auto it = std::find(controls_.rbegin(), controls_.rend(), control);
    if (it != controls_.rend())
        controls_.erase(std::next(it).base());
}

KelControl* KelControlList::FindByName(const ZepString& name, const KelControl* after) const {
    size_t end = controls_.size();
    if (after) {
        auto it = std::find(controls_.begin(), controls_.end(), after);
        if (it == controls_.end())
            return nullptr;
        end = static_cast<size_t>(it - controls_.begin());
    }
    for (size_t i = end; i-- > 0;) {
        if (controls_[i]->GetName() == name)
            return controls_[i];
    }
    return nullptr;
}

KelControl* KelControlList::FindByWindow(const UiWindow* window) const {
    if (!window)
        return nullptr;
    for (size_t i = controls_.size(); i-- > 0;) {
        UiWindow* own = controls_[i]->GetWindow(false);
        if (own && own->IsWindowOrChild(window))
            return controls_[i];
    }
    return nullptr;
}
