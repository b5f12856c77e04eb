// Stand-in controls for the dialog host tests: a top window carrying a title, a group, an edit
// field, a check box and a push button. Each container stacks its children from top to
// bottom inside a margin; the leaves wrap one platform control and exchange a UString (edit)
// or a BOOL (check box). The leaves answer the class names of the real controls so that help
// keys read as they do in the product.
//
// Records: the common part; the top window then a title string; both containers then a
// 16-bit count and that many nested control records.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "dialogkit/kelactionhandler.h"
#include "dialogkit/kelcontrol.h"
#include "dialogkit/kelcontrolcontrol.h"
#include "dialogkit/kelcontrollist.h"
#include "dialogkit/kelcreatorregistry.h"
#include "dialogkit/keltitled.h"
#include "dialogkit/kelunits.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twany.h"
#include "platform/base/resourcerecord.h"
#include "platform/win/uibuttons.h"
#include "platform/win/uitextcontrols.h"

namespace dialogtest {

// Looked up by RegisterCreators. 410 is a Cell here but a KelTestLeaf in testcontrols.h, so a test
// uses one set of creators or the other; both registration functions clear the registry first.
inline constexpr uint16_t kTopClass = 421;
inline constexpr uint16_t kCellClass = 410;
inline constexpr uint16_t kGroupClass = 422;
inline constexpr uint16_t kEditClass = 440;
inline constexpr uint16_t kCheckClass = 441;
inline constexpr uint16_t kPushClass = 442;
// Space kept on each side of a container's children, added twice to its size and once to the first
// child's position.
inline constexpr int32_t kMargin = 4;

class Stack : public KelControl {
  public:
    // Reads the common part, the title if titled is set, the count and then the nested records,
    // creating the children with this stack as parent. With read false there are no children and
    // the title stays empty.
    Stack(KelControl* parent, KelControlList* list, KelActionHandler* owner, ResourceId id,
          bool read, uint16_t defaultClass, bool titled)
        : KelControl(parent, list, owner, WithClass(id, defaultClass)) {
        if (!read)
            return;
        ReadResource(list, owner, id);
        ResourceReader in(*Resource());
        size_t offset = 0;
        // The string comes before the count, so the count lies at offset 0 without a title and
        // right after the string with one. Passing the wrong flag would make title bytes read as
        // the count.
        if (titled) {
            auto s = in.ReadString(0);
            title = ZepString(s.text, kTextEncodingUtf8);
            offset = s.size;
        }
        uint16_t count = in.Word(offset);
        offset += 2;
        for (uint16_t i = 0; i < count; ++i) {
            auto nested = in.Nested(offset);
            // Little-endian type word at byte 2 of the nested record: 0xB8 0x01 gives 0x01B8, that
            // is 440, an Edit.
            uint16_t type = static_cast<uint16_t>(nested[2] | (nested[3] << 8));
            // A null from the registry adds no child, yet the record's bytes are still skipped
            // below, so its neighbours are read correctly.
            if (auto child = KelCreatorRegistry::Create(this, list, owner,
                                                        ResourceId::Nested(nested, type), true))
                children.push_back(std::move(child));
            offset += nested.size();
        }
        Resource()->Advance(offset);
        ReleaseResource();
    }
    ~Stack() override {
        // Takes the children down from last to first while the stack they have as parent is still
        // there; a vector's own destructor promises no order.
        while (!children.empty())
            children.pop_back();
    }
    uint16_t GetChildCount() const override { return static_cast<uint16_t>(children.size()); }
    KelControl* GetChild(uint16_t index) const override {
        return index < children.size() ? children[index].get() : nullptr;
    }
    // The width is that of the widest child and the height the sum of all, plus a margin on both
    // sides. Three leaves of 100 by 20 give 108 by 68, and an empty stack 8 by 8. KelOrDefault
    // then combines this with the base class's answer.
    int32_t GetPrefSize(int axis) override {
        int32_t size = 0;
        for (auto& c : children) {
            int32_t child = c->GetPrefSizeCached(axis);
            size = axis == 0 ? std::max(size, child) : size + child;
        }
        return KelOrDefault(size + 2 * kMargin, KelControl::GetPrefSize(axis));
    }
    // Minimum and preferred size are the same, so a stack never reports that it could be smaller
    // than its children need.
    int32_t GetMinSize(int axis) override { return GetPrefSizeCached(axis); }
    void CreateWindows() override {
        // The stack's own part is set up before its children, which are then created in record
        // order.
        KelControl::CreateWindows();
        for (auto& c : children)
            c->CreateWindows();
    }
    // Children are placed from the stack's own position, not from 0, so nested stacks pass on
    // positions that already include the outer offsets. At position 10 with size 108 a child
    // starts at 14 and is 100 wide.
    void SetPosSize(int axis, int32_t position, int32_t size) override {
        KelControl::SetPosSize(axis, position, size);
        int32_t at = position + kMargin;
        for (auto& c : children) {
            if (axis == 0) {
                c->SetPosSize(0, at, size - 2 * kMargin);
            } else {
                // Children keep their preferred height whatever size says: with the stack at 0 and
                // children 20 high they start at 4, 24 and 44. Spare height stays empty below the
                // last one.
                int32_t height = c->GetPrefSizeCached(1);
                c->SetPosSize(1, at, height);
                at += height;
            }
        }
    }

    ZepString title;
    std::vector<std::unique_ptr<KelControl>> children;
};

class Top : public Stack, public KelTitled {
  public:
    Top(KelControl* parent, KelControlList* list, KelActionHandler* owner, ResourceId id, bool read)
        : Stack(parent, list, owner, id, read, kTopClass, true) {
        // Set whether or not a record was read, so a Top made without one carries the help id too.
        SetWindowHelpId(true);
    }
    ZepString GetClassName() const override { return ZepString(u"KelTopWindowControl"); }
    ZepString GetTitle() const override { return title; }
};

class Cell : public Stack {
  public:
    Cell(KelControl* parent, KelControlList* list, KelActionHandler* owner, ResourceId id,
         bool read)
        : Stack(parent, list, owner, id, read, kCellClass, false) {}
    ZepString GetClassName() const override { return ZepString(u"KelCellControl"); }
};

class Group : public Stack {
  public:
    Group(KelControl* parent, KelControlList* list, KelActionHandler* owner, ResourceId id,
          bool read)
        : Stack(parent, list, owner, id, read, kGroupClass, false) {}
    ZepString GetClassName() const override { return ZepString(u"KelGroupBoxControl"); }
};

// A leaf over one platform control of a fixed natural size.
template <class Window, uint16_t Class>
class Leaf : public KelControlControl {
  public:
    Leaf(KelControl* parent, KelControlList* list, KelActionHandler* owner)
        : KelControlControl(parent, list, owner), owner_(owner) {
        // Linked in both constructors. OnPrimary is virtual, so the link made here reaches the
        // override in Edit, Check or Push without their setting one of their own.
        SetPrimaryHandler(CallbackLink::To<Leaf, &Leaf::OnPrimary>(this));
    }
    Leaf(KelControl* parent, KelControlList* list, KelActionHandler* owner, ResourceId id,
         bool read)
        : KelControlControl(parent, list, owner, WithClass(id, Class)), owner_(owner) {
        SetPrimaryHandler(CallbackLink::To<Leaf, &Leaf::OnPrimary>(this));
        if (!read)
            return;
        ReadResource(list, owner, id);
        ReleaseResource();
    }
    std::unique_ptr<UiWindow> CreateControl() override {
        auto window = std::make_unique<Window>(GetParentWindow());
        // A typed pointer that does not own the window: ownership leaves with the return value. It
        // is null until the control is created and must not be used once the window is gone.
        platform = window.get();
        return window;
    }
    int32_t GetPrefSize(int axis) override {
        // The natural size, 100 wide and 20 high, is the same for every leaf and does not depend
        // on its text.
        return KelOrDefault(axis == 0 ? 100 : 20, KelControl::GetPrefSize(axis));
    }
    int32_t GetMinSize(int axis) override { return GetPrefSizeCached(axis); }
    virtual long OnPrimary(void*) { return 0; }

    Window* platform = nullptr;

  protected:
    KelActionHandler* owner_;
};

class Edit : public Leaf<UiEdit, kEditClass> {
  public:
    using Leaf::Leaf;
    ZepString GetClassName() const override { return ZepString(u"KelEditControl"); }
    void SetValue(KelValueAccess*, const TwAny& value) override {
        // As gives null when the value does not hold a string; the field is then emptied rather
        // than left with its old text.
        const ZepString* text = value.As<ZepString>(TwUStringType::Instance());
        GetWindow(true)->SetText(text ? *text : ZepString());
        // Counts the loads, so a test can see whether a field was filled again.
        ++loads;
    }
    void GetValue(TwAny& value, KelValueAccess*) override {
        // Reads the text from the window and not from a stored copy, so whatever was typed since
        // the last SetValue is included.
        ZepString text = GetWindow(true)->GetText();
        value.SetValue(&text, TwUStringType::Instance());
    }
    int loads = 0;
};

class Check : public Leaf<UiCheckBox, kCheckClass> {
  public:
    using Leaf::Leaf;
    ZepString GetClassName() const override { return ZepString(u"KelCheckBoxControl"); }
    bool GetState() const override { return state; }
    void SetValue(KelValueAccess*, const TwAny& value) override {
        const TwBool* flag = value.As<TwBool>(TwBoolType::Instance());
        // A value that is not a BOOL counts as false. The window is brought to the same state in
        // the next line, so both agree after a load.
        state = flag && *flag;
        static_cast<UiCheckBox*>(GetWindow(true))->Check(state);
    }
    void GetValue(TwAny& value, KelValueAccess*) override {
        // Answers from state and not from the window, so a click counts once OnPrimary has taken
        // it over.
        TwBool flag = state ? 1 : 0;
        value.SetValue(&flag, TwBoolType::Instance());
    }
    void Enable(bool enable) override {
        enabled = enable;
        // Counts calls, not changes: enabling twice in a row adds two.
        ++enables;
        KelControl::Enable(enable);
    }
    // A click changes the state and enables the branch it selects.
    long OnPrimary(void*) override {
        // Must come before the two lists, since both depend on the new state. Ticked, the first
        // list gets true and the second false; unticked, the other way round, so the branches are
        // never both enabled by the same click.
        state = platform->IsChecked();
        GetControlList()->ApplyEnableLists(GetEnabledWhenTrue(), state);
        GetControlList()->ApplyEnableLists(GetEnabledWhenFalse(), !state);
        return 1;
    }
    bool state = false;
    bool enabled = true;
    int enables = 0;
};

class Push : public Leaf<UiPushButton, kPushClass> {
  public:
    using Leaf::Leaf;
    ZepString GetClassName() const override { return ZepString(u"KelPushButtonControl"); }
    long OnPrimary(void*) override {
        // Without an owner the click runs no action, but it is still answered with 1.
        if (owner_)
            owner_->HandleAction(GetName());
        return 1;
    }
};

// One creator for all classes here, with the signature the registry takes. T needs the constructor
// with five arguments, which Edit, Check and Push inherit from Leaf.
template <class T>
std::unique_ptr<KelControl> Make(KelControl* parent, KelControlList* list, KelActionHandler* owner,
                                 const ResourceId& id, bool read) {
    return std::make_unique<T>(parent, list, owner, id, read);
}

inline void RegisterCreators() {
    // Drops creators registered earlier, including those of other tests that use the same numbers
    // for other classes.
    KelCreatorRegistry::Clear();
    KelCreatorRegistry::Register(kTopClass, &Make<Top>);
    KelCreatorRegistry::Register(kCellClass, &Make<Cell>);
    KelCreatorRegistry::Register(kGroupClass, &Make<Group>);
    KelCreatorRegistry::Register(kEditClass, &Make<Edit>);
    KelCreatorRegistry::Register(kCheckClass, &Make<Check>);
    KelCreatorRegistry::Register(kPushClass, &Make<Push>);
}

}  // namespace dialogtest
