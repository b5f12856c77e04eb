// KelZOrderControl: a stack of children of which one is shown at a time, in the same place.
// The stack is as large as its largest child and no larger than its smallest maximum, so
// that every child fits when it is shown. Its record adds, after the common part, a flags
// word and with bit 0 a count and that many child records. The first child is shown first.
//
//   stack->ShowChild(stack->GetChild(1));   // hides the first, lays the second out
#pragma once

#include <memory>
#include <vector>

#include "dialogkit/kelcontrol.h"

inline constexpr uint16_t kKelZOrderClass = 427;

class KelZOrderControl : public KelControl {
  public:
    static const KelClassId kClassId;

    KelZOrderControl(KelControl* parent, KelControlList* list, KelActionHandler* owner);
    KelZOrderControl(KelControl* parent, KelControlList* list, KelActionHandler* owner,
                     ResourceId id, bool read);
    ~KelZOrderControl() override;
    static std::unique_ptr<KelControl> Create(KelControl* parent, KelControlList* list,
                                              KelActionHandler* owner, const ResourceId& id,
                                              bool read);

    const KelClassId* GetClassId() const override { return &kClassId; }
    ZepString GetClassName() const override { return ZepString(u"KelZOrderControl"); }
    int32_t GetPrefSize(int axis) override;
    int32_t GetMinSize(int axis) override;
    int32_t GetMaxSize(int axis) override;
    void Arrange(int axis, int32_t position, int32_t size) override;
    void CreateWindows() override;
    uint16_t GetChildCount() const override { return static_cast<uint16_t>(children_.size()); }
    KelControl* GetChild(uint16_t index) const override {
        return index < children_.size() ? children_[index].get() : nullptr;
    }

    // Appends a child (its parent must be this stack); the first one added is shown.
    void AddChild(std::unique_ptr<KelControl> child);
    // Hides the shown child and shows `child` in the stack's place. Needs a shown child.
    void ShowChild(KelControl* child);
    KelControl* GetShownChild() const { return shown_; }

  private:
    std::vector<std::unique_ptr<KelControl>> children_;
    KelControl* shown_ = nullptr;
};

// Hides every existing window of the subtree of `control`.
void KelHideWindows(KelControl* control);
