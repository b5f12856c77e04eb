/*
 * Builds a control from its record, links it into the tree and the control list, and manages its
 * window, layout and events. The constructors register the control, ReadResource fills in the
 * common fields and may build a nested child, and the destructor undoes the links in a fixed
 * order. Layout stores the horizontal position first and moves the window in the vertical pass.
 * Windows are made on demand through GetWindow, and events go down the tree to the innermost
 * control that holds the window.
 */
#include "dialogkit/kelcontrol.h"

#include <algorithm>

#include "dialogkit/kelcontrollist.h"
#include "dialogkit/kelcreatorregistry.h"
#include "dialogkit/kelunits.h"
#include "dialogkit/twhelpidregistry.h"
#include "platform/win/uiwindow.h"

namespace {

// Nested records (child records and the children of containers) build controls
// recursively; a control from a record nested deeper than this is refused rather than allowed
// to exhaust the stack.
constexpr int kMaxNesting = 64;

// ReadResource reads the fields in the order of these bits, so the order is part of the record
// format.
enum Bit : uint16_t {
    kMinWidth = 1 << 0,
    kMaxWidth = 1 << 1,
    kPrefWidth = 1 << 2,
    kMinHeight = 1 << 3,
    kMaxHeight = 1 << 4,
    kPrefHeight = 1 << 5,
    kValue = 1 << 6,
    kHidden = 1 << 7,
    kName = 1 << 8,
    kChild = 1 << 9,
    kCreateWith = 1 << 10,
    kEnabledWhenTrue = 1 << 11,
    kEnabledWhenFalse = 1 << 12,
    kDisabled = 1 << 13,
    kHelpRoot = 1 << 14,
    kNameInHelpKeys = 1 << 15,
};

ZepString Text(std::string_view bytes) {
    return ZepString(bytes, kTextEncodingUtf8);
}

}  // namespace

const KelClassId KelControl::kClassId{"KelControl", nullptr};

// The parent and the list get plain pointers here, not ownership; the destructor takes them back.
KelControl::KelControl(KelControl* parent, KelControlList* list, KelActionHandler*)
    : parent_(parent), list_(list) {
    if (parent_)
        parent_->children_.push_back(this);
    if (list_)
        list_->Add(this);
}

KelControl::KelControl(KelControl* parent, KelControlList* list, KelActionHandler*, ResourceId id,
                       bool)
    : parent_(parent), list_(list) {
    // Checked before registering, because the destructor does not run when this constructor
    // throws, and the parent would keep a dangling pointer. A control with 63 ancestors passes;
    // one with 64 is refused.
    if (Depth() >= kMaxNesting)
        throw ResourceError("control records nested too deeply");
    id.DefaultClass(kKelControlClass);
    resource_.emplace(id);
    if (parent_)
        parent_->children_.push_back(this);
    if (list_)
        list_->Add(this);
}

// The resource child goes first, while children_ still exists, because its own destructor removes
// it from there. Leaving the list and the parent comes next, so neither can reach this control
// once its window is gone.
KelControl::~KelControl() {
    resourceChild_.reset();
    if (list_)
        list_->Remove(this);
    SetParent(nullptr);
    // Children that outlive this control (handed elsewhere and not yet re-parented) keep no
    // pointer to it.
    for (KelControl* child : children_)
        child->parent_ = nullptr;
    // Last: until here, code that runs while the children go still finds the window.
    window_.reset();
}

std::unique_ptr<UiWindow> KelControl::CreateWindow() {
    return nullptr;
}

void KelControl::DestroyWindow() {
    window_.reset();
}

// Returning early for the same parent avoids a double entry in children_. A moved control joins at
// the end of the new parent's children; null only detaches it.
void KelControl::SetParent(KelControl* parent) {
    if (parent == parent_)
        return;
    if (parent_) {
        auto& siblings = parent_->children_;
        auto it = std::find(siblings.begin(), siblings.end(), this);
        if (it != siblings.end())
            siblings.erase(it);
    }
    parent_ = parent;
    if (parent_)
        parent_->children_.push_back(this);
}

// Compares pointers without following them, so it may be asked about a child already being
// destroyed.
bool KelControl::IsLiveChild(const KelControl* child) const {
    return std::find(children_.begin(), children_.end(), child) != children_.end();
}

// Identities are compared by address, not by name, from the most derived class up to the one whose
// base is null.
bool KelControl::IsA(const KelClassId* id) const {
    for (const KelClassId* at = GetClassId(); at; at = at->base) {
        if (at == id)
            return true;
    }
    return false;
}

int KelControl::Depth() const {
    int depth = 0;
    for (const KelControl* at = parent_; at; at = at->parent_)
        ++depth;
    return depth;
}

// Offset starts behind the flags word, and each field present moves it on, so an absent field
// takes no space. Example: with only minimum width and name set (flags 0x0101), the width is at 2
// and the name at 6. If a field is refused, the exception leaves the derived constructor and this
// base's destructor undoes the registration.
void KelControl::ReadResource(KelControlList* list, KelActionHandler* owner, const ResourceId&) {
    ResourceRecord* record = Resource();
    if (!record)
        throw ResourceError("control record is not open");
    ResourceReader in(*record);
    const uint16_t flags = in.Word(0);
    size_t offset = 2;

    auto size = [&](uint16_t bit, int32_t& field, int axis) {
        if (!(flags & bit))
            return;
        // Limits are stored in logical units and converted per axis, as the two directions can
        // have different scales.
        int32_t logical = static_cast<int32_t>(in.Size32(offset));
        field = axis == 0 ? KelLogicToPixel(UiSize(logical, 0)).width
                          : KelLogicToPixel(UiSize(0, logical)).height;
        offset += 4;
    };
    size(kMinWidth, resMin_[0], 0);
    size(kMaxWidth, resMax_[0], 0);
    size(kPrefWidth, resPref_[0], 0);
    size(kMinHeight, resMin_[1], 1);
    size(kMaxHeight, resMax_[1], 1);
    size(kPrefHeight, resPref_[1], 1);

    if (flags & kValue) {
        recordValue_ = in.Word(offset);
        offset += 2;
    }
    if (flags & kHidden) {
        hidden_ = in.Byte(offset) != 0;
        in.Word(offset);  // the flag takes a whole word
        offset += 2;
    }
    if (flags & kName) {
        auto name = in.ReadString(offset);
        name_ = Text(name.text);
        offset += name.size;
    }
    if (flags & kChild) {
        auto nested = in.Nested(offset);
        // The child's class is in bytes 2 and 3 of its record, low byte first: 0x9E 0x01 gives
        // 0x019E, 414, a check box.
        uint16_t type = static_cast<uint16_t>(nested[2] | (nested[3] << 8));
        // Passing this as parent makes the child one level deeper, which is what lets the nesting
        // limit stop a long chain.
        resourceChild_ =
            KelCreatorRegistry::Create(this, list, owner, ResourceId::Nested(nested, type), true);
        offset += nested.size();
    }
    auto names = [&](uint16_t bit, std::vector<ZepString>& into) {
        if (!(flags & bit))
            return;
        uint16_t count = in.Word(offset);
        offset += 2;
        for (uint16_t i = 0; i < count; ++i) {
            auto s = in.ReadString(offset);
            into.push_back(Text(s.text));
            offset += s.size;
        }
    };
    names(kCreateWith, createWith_);
    names(kEnabledWhenTrue, enabledWhenTrue_);
    names(kEnabledWhenFalse, enabledWhenFalse_);
    auto flag = [&](uint16_t bit, bool& into) {
        if (!(flags & bit))
            return;
        into = in.Byte(offset) != 0;
        // The result is dropped; the read is there so that a record ending after the first byte is
        // refused.
        in.Word(offset);
        offset += 2;
    };
    flag(kDisabled, disabled_);
    flag(kHelpRoot, helpRoot_);
    flag(kNameInHelpKeys, nameInHelpKeys_);
    // The read position moves only now, past the whole common part, to where the derived class's
    // own part starts.
    record->Advance(offset);
}

int32_t KelControl::GetPrefSize(int axis) {
    return resPref_[axis];
}

int32_t KelControl::GetMinSize(int axis) {
    return resMin_[axis];
}

int32_t KelControl::GetMaxSize(int axis) {
    return resMax_[axis];
}

// The virtual getter runs once per axis; later calls answer the stored size until
// ClearCachedSizes.
int32_t KelControl::GetPrefSizeCached(int axis) {
    if (!havePref_[axis]) {
        cachedPref_[axis] = GetPrefSize(axis);
        havePref_[axis] = true;
    }
    return cachedPref_[axis];
}

int32_t KelControl::GetMinSizeCached(int axis) {
    if (!haveMin_[axis]) {
        cachedMin_[axis] = GetMinSize(axis);
        haveMin_[axis] = true;
    }
    return cachedMin_[axis];
}

int32_t KelControl::GetMaxSizeCached(int axis) {
    if (!haveMax_[axis]) {
        cachedMax_[axis] = GetMaxSize(axis);
        haveMax_[axis] = true;
    }
    return cachedMax_[axis];
}

// Clears this control only; sizes that a parent derived from it and cached remain.
void KelControl::ClearCachedSizes() {
    for (int axis = 0; axis < 2; ++axis)
        haveMin_[axis] = haveMax_[axis] = havePref_[axis] = false;
}

void KelControl::SetPosSize(int axis, int32_t position, int32_t size) {
    pos_[axis] = position;
    size_[axis] = size;
    Arrange(axis, position, size);
}

void KelControl::Arrange(int axis, int32_t position, int32_t size) {
    // Windows are placed in the vertical pass, once both axes are known.
    if (axis == 0)
        return;
    // A hidden control gets no window just for layout. One that already has a window is still
    // placed, then hidden below.
    if (!window_ && hidden_)
        return;
    UiWindow* window = GetWindow(true);
    if (!window)
        return;
    UiPoint targetPos(pos_[0], position);
    UiSize targetSize(size_[0], size);
    if (window->GetPosPixel() != targetPos || window->GetSizePixel() != targetSize)
        window->SetPosSizePixel(targetPos, targetSize);
    window->Show(!hidden_);
    // Only disables: a control not marked disabled keeps whatever state Enable gave it.
    if (disabled_)
        window->Enable(false, true);
}

// The control's own window comes first, then those of the controls it names. Names not found in
// the list are skipped.
void KelControl::CreateWindows() {
    GetWindow(true);
    if (!list_)
        return;
    for (const ZepString& name : createWith_) {
        if (KelControl* other = list_->FindByName(name))
            other->GetWindow(true);
    }
}

void KelControl::SetValue(KelValueAccess*, const TwAny&) {}

void KelControl::GetValue(TwAny&, KelValueAccess*) {}

void KelControl::Enable(bool enable) {
    if (UiWindow* window = GetWindow(true))
        window->Enable(enable, true);
}

// The nearest owner window wins, this control's own before its ancestors'. Null when none is set
// up to the root.
UiWindow* KelControl::GetParentWindow() const {
    if (ownerWindow_)
        return ownerWindow_;
    return parent_ ? parent_->GetParentWindow() : nullptr;
}

// The window is stored before WindowCreated runs, so an override can call GetWindow and find it.
// While CreateWindow runs it is not stored yet, so asking for creation there would recurse. A null
// result is not remembered, and the next call tries again.
UiWindow* KelControl::GetWindow(bool create) {
    if (window_ || !create)
        return window_.get();
    window_ = CreateWindow();
    if (!window_)
        return nullptr;
    if (windowHelpId_) {
        ZepString key = GetHelpKey();
        if (!key.IsEmpty()) {
            uint16_t id = TwHelpIdRegistry::Instance().Lookup(key);
            window_->SetHelpId(id);
            window_->SetSmartHelpId(id);
        }
    }
    WindowCreated();
    return window_.get();
}

// The prefix holds the root's name and those ancestors flagged for it. Example: root Dlg, flagged
// parent Page and a check box Apply give Dlg/Page/KelCheckBoxControl(Apply). An unnamed control
// below the root gets the prefix alone.
ZepString KelControl::GetHelpKey() const {
    if (!parent_)
        return name_;
    ZepString own =
        name_.IsEmpty() ? ZepString() : GetClassName() + ZepString(u"(") + name_ + ZepString(u")");
    ZepString prefix;
    for (const KelControl* at = parent_; at; at = at->parent_) {
        if (!at->parent_ || at->nameInHelpKeys_)
            prefix = at->name_ + ZepString(u"/") + prefix;
    }
    return prefix + own;
}

// Direct children are compared before any is searched deeper, both from last to first, so of two
// siblings with the same name the later one is found.
KelControl* KelControl::FindDescendant(const ZepString& name) const {
    uint16_t count = GetChildCount();
    for (uint16_t i = count; i-- > 0;) {
        KelControl* child = GetChild(i);
        if (child && child->name_ == name)
            return child;
    }
    for (uint16_t i = count; i-- > 0;) {
        KelControl* child = GetChild(i);
        if (!child)
            continue;
        if (KelControl* found = child->FindDescendant(name))
            return found;
    }
    return nullptr;
}

// A control whose window does not contain the target ends the search of its whole subtree. One
// without a window cannot be the answer itself, but its children are still searched.
bool KelControl::FindInnermost(const UiWindow* window, KelControl*& found) {
    found = nullptr;
    UiWindow* own = GetWindow(false);
    if (own && !own->IsWindowOrChild(window))
        return false;
    for (uint16_t i = GetChildCount(); i-- > 0;) {
        // A child being destroyed has left already, though its container may still hold it.
        KelControl* child = GetChild(i);
        // The liveness test must come before the call into the child. It also skips a child that
        // has been moved under another parent.
        if (child && IsLiveChild(child) && child->FindInnermost(window, found))
            return true;
    }
    if (own && own->IsWindowOrChild(window)) {
        found = this;
        return true;
    }
    found = nullptr;
    return false;
}

// Only the innermost control is asked: if its link is not set the answer is 0, and the event is
// not offered to its ancestors. Any nonzero answer of the handler becomes 1.
long KelControl::Dispatch(const UiNotifyEvent& event, CallbackLink KelControl::*link) {
    if (!event.window)
        return 0;
    KelControl* found = nullptr;
    if (!FindInnermost(event.window, found) || !found)
        return 0;
    const CallbackLink& handler = found->*link;
    if (!handler.IsSet())
        return 0;
    return handler.Call(const_cast<UiNotifyEvent*>(&event)) != 0 ? 1 : 0;
}

long KelControl::DispatchNotify(const UiNotifyEvent& event) {
    return Dispatch(event, &KelControl::notifyLink_);
}

long KelControl::DispatchEvent(const UiNotifyEvent& event) {
    return Dispatch(event, &KelControl::eventLink_);
}
