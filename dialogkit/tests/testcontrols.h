// Small control classes for the tests: a leaf that reads the common part and an optional
// marker word, a container of nested records (as layout containers are), and a wrapper of a
// push button.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dialogkit/kelcontrol.h"
#include "dialogkit/kelcontrolcontrol.h"
#include "dialogkit/kelcreatorregistry.h"
#include "dialogkit/kelunits.h"
#include "platform/resources/compiler/resourcecompiler.h"
#include "platform/win/uibuttons.h"

// These numbers stand in the type word of a record. RegisterTestCreators maps them to the Create
// functions, so the test resources must use the same values.
inline constexpr uint16_t kTestLeafClass = 410;
inline constexpr uint16_t kTestBoxClass = 420;
inline constexpr uint16_t kTestButtonClass = 430;

class KelTestLeaf : public KelControl {
  public:
    static const KelClassId kClassId;
    KelTestLeaf(KelControl* parent, KelControlList* list, KelActionHandler* owner)
        : KelControl(parent, list, owner) {}
    // Reads the common part first and then the marker, the order in which they lie in the record.
    // With read false the object keeps its default fields. ReleaseResource comes last because
    // Resource() is used up to that point.
    KelTestLeaf(KelControl* parent, KelControlList* list, KelActionHandler* owner, ResourceId id,
                bool read)
        : KelControl(parent, list, owner, WithClass(id, kTestLeafClass)) {
        if (!read)
            return;
        // The difference of the positions before and after ReadResource is the length of the
        // common part in bytes.
        size_t start = Resource()->Position();
        ReadResource(list, owner, id);
        commonBytes = Resource()->Position() - start;
        // A record that ends after the common part leaves marker at 0. The word is read through a
        // separate reader at offset 0, so the two bytes are stepped over by hand afterwards.
        if (Resource()->Remaining().size() >= 2) {
            marker = ResourceReader(*Resource()).Word(0);
            Resource()->Advance(2);
        }
        ReleaseResource();
    }
    static std::unique_ptr<KelControl> Create(KelControl* parent, KelControlList* list,
                                              KelActionHandler* owner, const ResourceId& id,
                                              bool read) {
        return std::make_unique<KelTestLeaf>(parent, list, owner, id, read);
    }
    const KelClassId* GetClassId() const override { return &kClassId; }
    ZepString GetClassName() const override { return ZepString(u"KelTestLeaf"); }
    int32_t GetPrefSize(int axis) override {
        // Counted per axis, so a test can tell a repeated question from one answered out of the
        // size cache.
        ++prefAsked[axis];
        return KelOrDefault(natural, KelControl::GetPrefSize(axis));
    }

    size_t commonBytes = 0;
    uint16_t marker = 0;
    int prefAsked[2] = {0, 0};
    int32_t natural = 33;
};
// Defined inline so that several test files can include this header. The second member points to
// the base class's id and so links the class to KelControl.
inline const KelClassId KelTestLeaf::kClassId{"KelTestLeaf", &KelControl::kClassId};

// Own part: a 16-bit count, then that many nested control records.
class KelTestBox : public KelControl {
  public:
    static const KelClassId kClassId;
    KelTestBox(KelControl* parent, KelControlList* list, KelActionHandler* owner)
        : KelControl(parent, list, owner) {}
    KelTestBox(KelControl* parent, KelControlList* list, KelActionHandler* owner, ResourceId id,
               bool read)
        : KelControl(parent, list, owner, WithClass(id, kTestBoxClass)) {
        if (!read)
            return;
        ReadResource(list, owner, id);
        ResourceReader in(*Resource());
        uint16_t count = in.Word(0);
        // Starts past the count word and grows by the size of each nested record: with records of
        // 40 and 36 bytes it ends at 78, which is what Advance then skips.
        size_t offset = 2;
        for (uint16_t i = 0; i < count; ++i) {
            auto nested = in.Nested(offset);
            // The type is the little-endian word at byte 2 of the nested record: the bytes 0x9A
            // 0x01 give 0x019A, that is 410, a KelTestLeaf.
            uint16_t type = static_cast<uint16_t>(nested[2] | (nested[3] << 8));
            // When the registry gives null no child is added, but the offset below still moves on,
            // so the next record is read from its proper start.
            if (auto child = KelCreatorRegistry::Create(this, list, owner,
                                                        ResourceId::Nested(nested, type), true))
                children.push_back(std::move(child));
            offset += nested.size();
        }
        Resource()->Advance(offset);
        ReleaseResource();
    }
    static std::unique_ptr<KelControl> Create(KelControl* parent, KelControlList* list,
                                              KelActionHandler* owner, const ResourceId& id,
                                              bool read) {
        return std::make_unique<KelTestBox>(parent, list, owner, id, read);
    }
    ~KelTestBox() override {
        // Removes the children from last to first while the box still exists as their parent.
        // Leaving this to the vector would leave the order open, as the standard does not fix it.
        while (!children.empty())
            children.pop_back();
    }
    const KelClassId* GetClassId() const override { return &kClassId; }
    ZepString GetClassName() const override { return ZepString(u"KelTestBox"); }
    uint16_t GetChildCount() const override { return static_cast<uint16_t>(children.size()); }
    KelControl* GetChild(uint16_t index) const override {
        return index < children.size() ? children[index].get() : nullptr;
    }
    std::unique_ptr<UiWindow> CreateWindow() override {
        // Calls the base version explicitly: this window is the box's own and is still being made,
        // so its parent has to be the outer one.
        return std::make_unique<UiWindow>(KelControl::GetParentWindow());
    }
    // The children's windows live inside the box's own.
    UiWindow* GetParentWindow() const override {
        // Until the box has a window, callers get the outer parent instead of null.
        UiWindow* own = ExistingWindow();
        return own ? own : KelControl::GetParentWindow();
    }
    void CreateWindows() override {
        // The own window must come first. Children created earlier would find no box window in
        // GetParentWindow and land in the outer one.
        KelControl::CreateWindows();
        for (auto& c : children)
            c->CreateWindows();
    }
    void SetPosSize(int axis, int32_t position, int32_t size) override {
        KelControl::SetPosSize(axis, position, size);
        // Children start at 0 because their positions count from the box's own window. They all
        // get half the size, rounded down (101 gives 50), and so lie on top of each other.
        for (auto& c : children)
            c->SetPosSize(axis, 0, size / 2);
    }

    std::vector<std::unique_ptr<KelControl>> children;
};
inline const KelClassId KelTestBox::kClassId{"KelTestBox", &KelControl::kClassId};

class KelTestButton : public KelControlControl {
  public:
    static const KelClassId kClassId;
    KelTestButton(KelControl* parent, KelControlList* list, KelActionHandler* owner)
        : KelControlControl(parent, list, owner) {}
    KelTestButton(KelControl* parent, KelControlList* list, KelActionHandler* owner, ResourceId id,
                  bool read)
        : KelControlControl(parent, list, owner, WithClass(id, kTestButtonClass)) {
        if (!read)
            return;
        ReadResource(list, owner, id);
        ReleaseResource();
    }
    static std::unique_ptr<KelControl> Create(KelControl* parent, KelControlList* list,
                                              KelActionHandler* owner, const ResourceId& id,
                                              bool read) {
        return std::make_unique<KelTestButton>(parent, list, owner, id, read);
    }
    const KelClassId* GetClassId() const override { return &kClassId; }
    ZepString GetClassName() const override { return ZepString(u"KelTestButton"); }
    std::unique_ptr<UiWindow> CreateControl() override {
        // Lets a test check how many times the platform control was made.
        ++created;
        return std::make_unique<UiPushButton>(GetParentWindow());
    }
    int created = 0;
};
inline const KelClassId KelTestButton::kClassId{"KelTestButton", &KelControlControl::kClassId};

inline void RegisterTestCreators() {
    // Clearing first removes creators that another test registered, possibly under the same class
    // numbers.
    KelCreatorRegistry::Clear();
    KelCreatorRegistry::Register(kTestLeafClass, &KelTestLeaf::Create);
    KelCreatorRegistry::Register(kTestBoxClass, &KelTestBox::Create);
    KelCreatorRegistry::Register(kTestButtonClass, &KelTestButton::Create);
}

// A whole record (header included) from the compiler's field syntax, e.g.
// Record(410, "control { name \"A\" }").
inline std::vector<uint8_t> Record(uint16_t type, const std::string& fields) {
    // Wrapping the fields in a child block makes the compiler put the record header in front of
    // them, so the bytes can be used like a nested record.
    return ResourceCompiler::CompileFields("child " + std::to_string(type) + " { " + fields + " }");
}

// Converts one axis with the other left at zero, so expected values go through the same unit
// conversion as the library's. Axis 0 is the width, anything else the height.
inline int32_t Px(int32_t logical, int axis) {
    return axis == 0 ? KelLogicToPixel(UiSize(logical, 0)).width
                     : KelLogicToPixel(UiSize(0, logical)).height;
}
