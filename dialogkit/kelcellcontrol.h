// KelCellControl: the container that places one child inside margins. Per axis the child
// gets its preferred size, stretched by a percentage of the room left over, never more than
// the room nor than its own maximum, and is aligned to the start, the end or the centre. A
// cell reports its child's sizes plus its margins; its maximum is unlimited unless the
// maximum-limit flag of the axis is set.
//
// Its record adds, after the common part, the cell part: a flags word, then in bit order the
// child record (bit 0), alignments (1, 2), margins top, bottom, left, right (3-6, dialog
// units), stretches (7, 8), an unused byte (9), column and row span (10, 11) and the
// maximum-limit flags (12 horizontal, 13 vertical, 14 both). The group box, the top window,
// the scroll window and the tab page are cells with a window or text of their own.
//
//   KelCellControl cell(nullptr, &list, owner);
//   cell.SetChild(std::make_unique<KelEditControl>(&cell, &list, owner));
//   cell.SetStretch(0, 0);            // keep the child's preferred width
//   cell.SetAlignment(0, kKelAlignCenter);
#pragma once

#include <memory>
#include <span>

#include "dialogkit/kelcontrol.h"
#include "dialogkit/kelunits.h"

inline constexpr uint16_t kKelCellClass = 410;
inline constexpr uint8_t kKelAlignStart = 1;
inline constexpr uint8_t kKelAlignEnd = 2;
inline constexpr uint8_t kKelAlignCenter = 3;

class KelCellControl : public KelControl {
  public:
    static const KelClassId kClassId;

    KelCellControl(KelControl* parent, KelControlList* list, KelActionHandler* owner);
    KelCellControl(KelControl* parent, KelControlList* list, KelActionHandler* owner, ResourceId id,
                   bool read);
    ~KelCellControl() override;
    static std::unique_ptr<KelControl> Create(KelControl* parent, KelControlList* list,
                                              KelActionHandler* owner, const ResourceId& id,
                                              bool read);

    const KelClassId* GetClassId() const override { return &kClassId; }
    ZepString GetClassName() const override { return ZepString(u"KelCellControl"); }
    int32_t GetPrefSize(int axis) override;
    int32_t GetMinSize(int axis) override;
    int32_t GetMaxSize(int axis) override;
    void Arrange(int axis, int32_t position, int32_t size) override;
    void CreateWindows() override;
    uint16_t GetChildCount() const override { return child_ ? 1 : 0; }
    KelControl* GetChild(uint16_t index) const override {
        return index == 0 ? child_.get() : nullptr;
    }

    // Replaces the child (the previous one is deleted); the child's parent must be this cell.
    void SetChild(std::unique_ptr<KelControl> child);
    KelControl* GetCellChild() const { return child_.get(); }
    std::unique_ptr<KelControl> TakeChild() { return std::move(child_); }

    uint8_t GetAlignment(int axis) const { return align_[axis]; }
    void SetAlignment(int axis, uint8_t alignment) { align_[axis] = alignment; }
    // Margins in pixels: the leading (left, top) and trailing (right, bottom) one of an axis.
    int32_t GetLeadingMargin(int axis) const { return lead_[axis]; }
    int32_t GetTrailingMargin(int axis) const { return trail_[axis]; }
    void SetMargins(int axis, int32_t leading, int32_t trailing) {
        lead_[axis] = leading;
        trail_[axis] = trailing;
    }
    int32_t GetStretch(int axis) const { return stretch_[axis]; }
    void SetStretch(int axis, int32_t percent) { stretch_[axis] = percent; }
    bool GetMaxLimit(int axis) const { return maxLimit_[axis]; }
    void SetMaxLimit(int axis, bool on) { maxLimit_[axis] = on; }
    uint16_t GetColumnSpan() const { return columnSpan_; }
    uint16_t GetRowSpan() const { return rowSpan_; }
    void SetSpans(uint16_t columns, uint16_t rows) {
        columnSpan_ = columns;
        rowSpan_ = rows;
    }

  protected:
    // For derived classes: the bases read nothing; the most derived class reads.
    KelCellControl(KelControl* parent, KelControlList* list, KelActionHandler* owner, ResourceId id,
                   uint16_t defaultClass);
    // Reads the cell part at the record's read position and moves past it.
    void ReadCellPart(KelControlList* list, KelActionHandler* owner);
    // Reads a flags word and, with bit 0, a text: the own part of the titled cells.
    ZepString ReadTextPart();
    // The cell rule: places the child within (position, size) on the axis.
    void ArrangeChild(int axis, int32_t position, int32_t size);
    // Margins in dialog units, converted.
    void SetLogicalMargins(int32_t left, int32_t top, int32_t right, int32_t bottom);

  private:
    std::unique_ptr<KelControl> child_;
    uint8_t align_[2] = {kKelAlignStart, kKelAlignCenter};
    int32_t lead_[2] = {0, 0};
    int32_t trail_[2] = {0, 0};
    int32_t stretch_[2] = {100, 100};
    bool maxLimit_[2] = {false, false};
    uint16_t columnSpan_ = 1;
    uint16_t rowSpan_ = 1;
};

// a + b for sizes: kKelUnset when either is kKelUnset or 0x7fffffff.
int32_t KelAddSizes(int32_t a, int32_t b);
// A record's nested control built through the creator registry; null for an unknown type.
std::unique_ptr<KelControl> KelCreateNested(KelControl* parent, KelControlList* list,
                                            KelActionHandler* owner,
                                            std::span<const uint8_t> nested);
