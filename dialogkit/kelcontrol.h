// KelControl: the base of every control of a resource-built dialog. A dialog is a tree of
// controls built from records of the resource module; each control
//   - negotiates its size per axis (0 horizontal, 1 vertical): minimum, preferred and maximum,
//     asked through the cached getters, its resource limits overriding its natural sizes;
//   - is placed by SetPosSize, first for axis 0 across the whole tree, then for axis 1, when
//     it places its platform window;
//   - creates its platform window lazily (GetWindow with the create flag, CreateWindows,
//     Enable, the vertical Arrange) and owns it: CreateWindow hands it over, and it lives as
//     long as the control (or until DestroyWindow);
//   - exchanges its value with the dialog's data object (SetValue, GetValue), is found by
//     name, and routes platform events to its notify and event links, through the children
//     that are alive (a container may drop and replace a child at any time).
//
// The control record starts with the common part read by ReadResource: a flags word, then the
// fields whose bits are set, in bit order (sizes, a kept value, hidden, name, a nested child
// record, three name lists, disabled, and two help-key flags). A record whose fields run past
// its end is refused with ResourceError.
//
// A concrete class passes its default resource class to the base constructor (which uses it
// when the id gives none) and, when asked to read, reads the common part and then its own:
//
//   class KelLabelControl : public KelControlControl {
//     public:
//       KelLabelControl(KelControl* parent, KelControlList* list, KelActionHandler* owner,
//                       ResourceId id, bool read)
//           : KelControlControl(parent, list, owner, WithClass(id, 420)) {
//           if (read) { ReadResource(list, owner, id); ReadOwnPart(); ReleaseResource(); }
//       }
//   };
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/callbacklink.h"
#include "platform/base/resourceid.h"
#include "platform/base/resourcerecord.h"
#include "platform/obj/zepstring.h"
#include "platform/win/uitypes.h"

class KelActionHandler;
class KelControlList;
class KelValueAccess;
class TwAny;
class UiWindow;

// The identity of a control class: the address of one static object per class, which names
// the base class's identity.
struct KelClassId {
    const char* name;
    const KelClassId* base;
};

inline constexpr uint16_t kKelControlClass = 400;

class KelControl {
  public:
    static const KelClassId kClassId;

    // A control without a record.
    KelControl(KelControl* parent, KelControlList* list, KelActionHandler* owner);
    // A control of the record `id` names (default class 400); opens the record at its data.
    // The read flag is for the most derived class: bases never read.
    KelControl(KelControl* parent, KelControlList* list, KelActionHandler* owner, ResourceId id,
               bool read = false);
    virtual ~KelControl();
    KelControl(const KelControl&) = delete;
    KelControl& operator=(const KelControl&) = delete;

    virtual int32_t GetPrefSize(int axis);
    virtual int32_t GetMinSize(int axis);
    virtual int32_t GetMaxSize(int axis);
    virtual void Arrange(int axis, int32_t position, int32_t size);
    virtual const KelClassId* GetClassId() const { return &kClassId; }
    // True for the class's own identity and those of all its bases.
    virtual bool IsA(const KelClassId* id) const;
    virtual bool GetState() const { return false; }
    virtual ZepString GetClassName() const = 0;
    virtual void SetPosSize(int axis, int32_t position, int32_t size);
    virtual void CreateWindows();
    // Makes the control's platform window, a child of GetParentWindow(); the control owns it.
    virtual std::unique_ptr<UiWindow> CreateWindow();
    virtual void SetValue(KelValueAccess* access, const TwAny& value);
    // The base leaves `value` as it is: callers pass an empty value.
    virtual void GetValue(TwAny& value, KelValueAccess* access);
    virtual void Enable(bool enable);
    virtual UiWindow* GetParentWindow() const;
    virtual uint16_t GetChildCount() const { return 0; }
    virtual KelControl* GetChild(uint16_t) const { return nullptr; }

    // Reads the common part at the record's read position and moves past it.
    void ReadResource(KelControlList* list, KelActionHandler* owner, const ResourceId& id);

    // The platform window; with `create`, made when missing.
    UiWindow* GetWindow(bool create);
    ZepString GetName() const { return name_; }
    void SetName(ZepString name) { name_ = std::move(name); }
    ZepString GetHelpKey() const;
    // The descendant named `name` (never this control); null when none.
    KelControl* FindDescendant(const ZepString& name) const;
    // The innermost control of this subtree whose window is or contains `window`.
    bool FindInnermost(const UiWindow* window, KelControl*& found);
    // Routes an event of a window of this subtree to the innermost control's notify (event)
    // link; 1 when that handled it, else 0.
    long DispatchNotify(const UiNotifyEvent& event);
    long DispatchEvent(const UiNotifyEvent& event);

    int32_t GetPrefSizeCached(int axis);
    int32_t GetMinSizeCached(int axis);
    int32_t GetMaxSizeCached(int axis);
    // Forgets the cached sizes, for a control whose natural size changed.
    void ClearCachedSizes();

    int32_t GetSize(int axis) const { return size_[axis]; }
    int32_t GetPos(int axis) const { return pos_[axis]; }
    int32_t GetResourceMinSize(int axis) const { return resMin_[axis]; }
    int32_t GetResourceMaxSize(int axis) const { return resMax_[axis]; }
    int32_t GetResourcePrefSize(int axis) const { return resPref_[axis]; }
    uint16_t GetRecordValue() const { return recordValue_; }
    bool IsHidden() const { return hidden_; }
    void SetHidden(bool hidden) { hidden_ = hidden; }
    bool IsDisabled() const { return disabled_; }
    bool IsHelpRoot() const { return helpRoot_; }
    // Whether the control's window gets the help id of its key when it is created.
    bool WindowCarriesHelpId() const { return windowHelpId_; }
    bool NameInHelpKeys() const { return nameInHelpKeys_; }
    KelControl* GetParent() const { return parent_; }
    // For a container that moves a control under a wrapper of its own.
    void SetParent(KelControl* parent);
    KelControlList* GetControlList() const { return list_; }
    void SetOwnerWindow(UiWindow* window) { ownerWindow_ = window; }
    UiWindow* GetOwnerWindow() const { return ownerWindow_; }
    KelControl* GetResourceChild() const { return resourceChild_.get(); }
    // Hands the resource child to the container that places this control through it.
    std::unique_ptr<KelControl> TakeResourceChild() { return std::move(resourceChild_); }
    const std::vector<ZepString>& GetCreateWithNames() const { return createWith_; }
    const std::vector<ZepString>& GetEnabledWhenTrue() const { return enabledWhenTrue_; }
    const std::vector<ZepString>& GetEnabledWhenFalse() const { return enabledWhenFalse_; }
    void SetNotifyLink(CallbackLink link) { notifyLink_ = link; }
    const CallbackLink& GetNotifyLink() const { return notifyLink_; }
    void SetEventLink(CallbackLink link) { eventLink_ = link; }
    const CallbackLink& GetEventLink() const { return eventLink_; }

  protected:
    // Called once the window CreateWindow made is the control's (GetWindow answers it).
    virtual void WindowCreated() {}
    // The window when it exists; never creates one.
    UiWindow* ExistingWindow() const { return window_.get(); }
    // For a destructor that must see its window go before the rest of the control (a window
    // whose handlers call this control).
    void DestroyWindow();
    // `id` with `defaultClass` when it names no class.
    static ResourceId WithClass(ResourceId id, uint16_t defaultClass) {
        id.DefaultClass(defaultClass);
        return id;
    }
    // The open record (null without one or after release).
    ResourceRecord* Resource() { return resource_ && resource_->IsOpen() ? &*resource_ : nullptr; }
    void ReleaseResource() {
        if (resource_)
            resource_->Release();
    }
    // Whether GetWindow puts help ids on the window (set by classes that do).
    void SetWindowHelpId(bool on) { windowHelpId_ = on; }
    void SetHelpRoot(bool on) { helpRoot_ = on; }

  private:
    long Dispatch(const UiNotifyEvent& event, CallbackLink KelControl::*link);
    bool IsLiveChild(const KelControl* child) const;
    int Depth() const;

    int32_t size_[2] = {0, 0};
    int32_t pos_[2] = {0, 0};
    int32_t resMin_[2] = {kUnset, kUnset};
    int32_t resMax_[2] = {kUnset, kUnset};
    int32_t resPref_[2] = {kUnset, kUnset};
    int32_t cachedMin_[2] = {0, 0};
    int32_t cachedMax_[2] = {0, 0};
    int32_t cachedPref_[2] = {0, 0};
    bool haveMin_[2] = {false, false};
    bool haveMax_[2] = {false, false};
    bool havePref_[2] = {false, false};
    uint16_t recordValue_ = 0;
    bool hidden_ = false;
    bool disabled_ = false;
    bool windowHelpId_ = false;
    bool helpRoot_ = false;
    bool nameInHelpKeys_ = false;
    ZepString name_;
    KelControl* parent_;
    // The controls whose parent this is, while they live: a child leaves when it is destroyed
    // or moved, so that the event lookup never reaches a control being destroyed.
    std::vector<KelControl*> children_;
    UiWindow* ownerWindow_ = nullptr;
    std::unique_ptr<UiWindow> window_;
    std::vector<ZepString> createWith_;
    std::vector<ZepString> enabledWhenTrue_;
    std::vector<ZepString> enabledWhenFalse_;
    CallbackLink notifyLink_;
    CallbackLink eventLink_;
    KelControlList* list_;
    std::optional<ResourceRecord> resource_;
    // Last, so that it goes first: its destructor still leaves this control's children.
    std::unique_ptr<KelControl> resourceChild_;

    static constexpr int32_t kUnset = 0x7fff;
};
