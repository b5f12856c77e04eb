/*
 * Keeps the controls of a dialog in one flat vector of plain pointers and moves their values to
 * and from a KelValueAccess. Lookups, loading and storing run from the highest index down, and the
 * lookup by name can resume below a control it returned earlier, which is how the enable methods
 * visit all controls sharing a name. The controls do the real work: the list only picks them by
 * name and passes on a value or a flag.
 */
#include "dialogkit/kelcontrollist.h"

#include <algorithm>

#include "dialogkit/kelcontrol.h"
#include "dialogkit/kelvalueaccess.h"
#include "objectmodel/twany.h"
#include "platform/win/uiwindow.h"

bool KelIsValueName(const ZepString& name) {
    return !name.IsEmpty() && name.View()[0] != u'!';
}

void KelControlList::Add(KelControl* control) {
    controls_.push_back(control);
}

void KelControlList::Remove(KelControl* control) {
    auto it = std::find(controls_.rbegin(), controls_.rend(), control);
    // `std::next(it).base()` is the forward iterator to the very element `it` stands on; plain
    // `it.base()` would be the one behind it. With A, B, A and a call for A, index 2 is erased and
    // the first A stays.
    if (it != controls_.rend())
        controls_.erase(std::next(it).base());
}

KelControl* KelControlList::FindByName(const ZepString& name, const KelControl* after) const {
    size_t end = controls_.size();
    if (after) {
        auto it = std::find(controls_.rbegin(), controls_.rend(), after);
        if (it == controls_.rend())
            return nullptr;
        // This gives the index of `after` itself, and the loop starts one below it. With five
        // entries and `after` at index 3, `rend() - it` is 4, `end` is 3 and the first name
        // compared is at index 2.
        end = static_cast<size_t>(controls_.rend() - it) - 1;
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

// A control's SetValue or GetValue may make or drop controls (a page built on demand), so
// the walks re-check the index against the list as it is now.
void KelControlList::LoadValues(KelValueAccess& access) {
    for (size_t i = controls_.size(); i-- > 0;) {
        // If a call at index 4 shrinks the list to two entries, indexes 3 and 2 are passed over
        // here and the walk goes on at 1. Controls appended meanwhile lie above the index and are
        // not visited.
        if (i >= controls_.size())
            continue;
        KelControl* control = controls_[i];
        ZepString name = control->GetName();
        if (!KelIsValueName(name))
            continue;
        // Made anew for each control: an access without a data object leaves it untouched, and a
        // shared variable would then hand one control's value to the next.
        TwAny value;
        access.GetValue(name, value);
        control->SetValue(&access, value.UnwrapOptional());
    }
}

void KelControlList::StoreValues(KelValueAccess& access) {
    for (size_t i = controls_.size(); i-- > 0;) {
        if (i >= controls_.size())
            continue;
        KelControl* control = controls_[i];
        ZepString name = control->GetName();
        if (!KelIsValueName(name))
            continue;
        // A control may leave this untouched, as an empty date field does; the untouched value is
        // still stored.
        TwAny value;
        control->GetValue(value, &access);
        access.SetValue(name, value);
    }
}

void KelControlList::EnableByName(const ZepString& name, bool flag) {
    // The search resumes from `at`, so `at` must still be listed after Enable; otherwise
    // FindByName gives null and the loop ends.
    for (KelControl* at = FindByName(name); at; at = FindByName(name, at))
        at->Enable(flag);
}

void KelControlList::ApplyEnableLists(const std::vector<ZepString>& names, bool flag) {
    std::vector<const KelControl*> path;
    ApplyEnableLists(names, flag, path);
}

// A control already on the path is passed over: its own call enables it once it returns, and
// following its lists again would go round for ever.
void KelControlList::ApplyEnableLists(const std::vector<ZepString>& names, bool flag,
                                      std::vector<const KelControl*>& path) {
    // Names are taken last to first, so for a control reached more than once the earlier name
    // makes the later Enable call.
    for (size_t n = names.size(); n-- > 0;) {
        const ZepString name = names[n];
        for (KelControl* at = FindByName(name); at; at = FindByName(name, at)) {
            if (std::find(path.begin(), path.end(), at) != path.end())
                continue;
            path.push_back(at);
            const bool state = at->GetState();
            // With `flag` true and a state of true, the first list is enabled and the second
            // disabled; a state of false swaps them. With `flag` false both conditions are false,
            // so both branches are disabled.
            if (!at->GetEnabledWhenTrue().empty())
                ApplyEnableLists(at->GetEnabledWhenTrue(), flag && state, path);
            if (!at->GetEnabledWhenFalse().empty())
                ApplyEnableLists(at->GetEnabledWhenFalse(), flag && !state, path);
            // Only the current chain of calls is remembered, so the same control can be reached
            // again through another branch.
            path.pop_back();
            at->Enable(flag);
        }
    }
}
