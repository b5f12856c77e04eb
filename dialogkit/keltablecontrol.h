// KelTableControl: a grid of cells in columns and rows. Children are wrapped in cells where
// they are not cells themselves; a cell may span several columns and rows. Every column and
// row (a track) has a weight that decides how extra or missing room is shared; a track of
// weight 0 keeps its preferred size. Per axis the table sums its tracks' limits plus the
// spacing between them, and places its cells by distributing the room over the tracks
// exactly, fixing tracks at their minimum or maximum where the share would cross them.
//
// Its record adds, after the common part, a flags word and in bit order: the column count (0),
// a count and that many child records (1), a skipped word (2), column weights (3), row
// weights (4), horizontal and vertical spacing in dialog units (5, 6).
//
//   KelTableControl table(nullptr, &list, owner);
//   table.SetColumns(2);
//   table.AddChild(std::make_unique<KelEditControl>(&table, &list, owner));
//   table.AddChild(...);
//   table.BuildGrid();                  // after the last child
//   table.SetWeight(0, 0, 0);           // first column keeps its preferred width
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "dialogkit/kelcellcontrol.h"
#include "dialogkit/kelcontrol.h"

inline constexpr uint16_t kKelTableClass = 405;

// One column or row being distributed: its limits and weight in, its size out.
struct KelTrack {
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t preferred = 0;
    int32_t result = 0;
    uint16_t weight = 10;
    bool fixed = false;
};

// Shares `available` pixels out over the tracks (result of each), see KelTableControl.
void KelDistributeTracks(std::span<KelTrack> tracks, int32_t available);

class KelTableControl : public KelControl {
  public:
    static const KelClassId kClassId;

    KelTableControl(KelControl* parent, KelControlList* list, KelActionHandler* owner);
    KelTableControl(KelControl* parent, KelControlList* list, KelActionHandler* owner,
                    ResourceId id, bool read);
    ~KelTableControl() override;
    static std::unique_ptr<KelControl> Create(KelControl* parent, KelControlList* list,
                                              KelActionHandler* owner, const ResourceId& id,
                                              bool read);

    const KelClassId* GetClassId() const override { return &kClassId; }
    ZepString GetClassName() const override { return ZepString(u"KelTableControl"); }
    int32_t GetPrefSize(int axis) override;
    int32_t GetMinSize(int axis) override;
    int32_t GetMaxSize(int axis) override;
    void Arrange(int axis, int32_t position, int32_t size) override;
    void CreateWindows() override;
    uint16_t GetChildCount() const override { return static_cast<uint16_t>(cells_.size()); }
    KelControl* GetChild(uint16_t index) const override {
        return index < cells_.size() ? cells_[index].get() : nullptr;
    }

    // Appends a child (its parent must be this table), wrapped in a cell unless it is one or
    // brings its own; answers the cell.
    KelCellControl* AddChild(std::unique_ptr<KelControl> child);
    // Places the cells in the grid; once, after the last child.
    void BuildGrid();

    void SetColumns(uint16_t columns) { columns_ = columns; }
    uint16_t GetColumns() const { return columns_; }
    uint16_t GetRows() const { return rows_; }
    size_t GetSlotCount() const { return grid_.size(); }
    // The cell anchored at grid slot `slot`; null for a covered or empty slot.
    KelCellControl* GetSlot(size_t slot) const {
        return slot < grid_.size() ? grid_[slot] : nullptr;
    }
    void SetWeight(int axis, uint16_t track, uint16_t weight);
    uint16_t GetWeight(int axis, uint16_t track) const;
    // Spacing between tracks in pixels.
    void SetSpacing(int axis, int32_t pixels) { spacing_[axis] = pixels; }
    int32_t GetSpacing(int axis) const { return spacing_[axis]; }

  protected:
    // For derived classes that read a part of their own.
    KelTableControl(KelControl* parent, KelControlList* list, KelActionHandler* owner,
                    ResourceId id, uint16_t defaultClass);

  private:
    struct Limits {
        std::vector<int32_t> minimum, maximum, preferred;
    };
    uint16_t Tracks(int axis) const { return axis == 0 ? columns_ : rows_; }
    uint16_t TrackOf(int axis, size_t slot) const {
        return static_cast<uint16_t>(axis == 0 ? slot % columns_ : slot / columns_);
    }
    uint16_t SpanOf(int axis, size_t slot) const {
        return axis == 0 ? spans_[slot].columns : spans_[slot].rows;
    }
    void ComputeLimits(int axis);
    void ReadTablePart(KelControlList* list, KelActionHandler* owner);

    struct Span {
        uint16_t columns = 1;
        uint16_t rows = 1;
    };
    uint16_t columns_ = 1;
    uint16_t rows_ = 0;
    std::vector<std::unique_ptr<KelCellControl>> cells_;
    std::vector<KelCellControl*> grid_;
    std::vector<Span> spans_;
    size_t slotCount_ = 0;
    int32_t spacing_[2] = {0, 0};
    KelActionHandler* owner_;
    std::vector<uint16_t> weights_[2];
    Limits limits_[2];
    bool computed_[2] = {false, false};
    std::vector<KelTrack> distribution_[2];
};
