/*
 * Lays children out in a grid, handling columns and rows with the same code, one axis per call.
 * Children are gathered as owned cells and then given slots in a grid that only points at them.
 * Size queries and layout both start from per-track limits, computed once per axis and kept until
 * a weight changes or the grid is rebuilt. Columns and children must be set before the grid is
 * built, and weights after it, because building resets them.
 */
#include "dialogkit/keltablecontrol.h"

#include <algorithm>

#include "dialogkit/kelpartreader.h"
#include "dialogkit/kelunits.h"

namespace {

constexpr int32_t kNoLimit = 0x7fffffff;
constexpr uint16_t kDefaultWeight = 10;
constexpr int32_t kDefaultSpacing = 3;  // dialog units
// Bounds what spans can add to the grid, as BuildGrid scans every slot for each spanning cell.
constexpr size_t kMaxSlots = 4096;

int32_t Px(int32_t logical, int axis) {
    return axis == 0 ? KelLogicToPixel(UiSize(logical, 0)).width
                     : KelLogicToPixel(UiSize(0, logical)).height;
}

// Sums track values: a value without limit makes the whole sum unlimited.
int32_t SumTracks(const std::vector<int32_t>& values, int32_t spacing) {
    if (values.empty())
        return 0;
    // Three tracks have two gaps: 10, 20 and 30 with spacing 3 give 66.
    int64_t sum = static_cast<int64_t>(values.size() - 1) * spacing;
    for (int32_t v : values) {
        if (v == kNoLimit)
            return kKelUnset;
        sum += v;
    }
    // Stops one short of kNoLimit so that a huge finite sum is not taken for an unlimited one.
    return static_cast<int32_t>(std::min<int64_t>(sum, kNoLimit - 1));
}

// a + b for limit sums: unlimited when either side is.
int32_t AddLimit(int32_t a, int32_t b) {
    return KelAddSizes(a, b);
}

}  // namespace

// Starts from the preferred sizes and spreads the excess by weight; a negative excess is spare
// room. With preferred sizes 100 and 50, equal weights and 90 available, the excess is 60 and each
// track should give up 30. If the second has a minimum of 40, it stops there, the excess becomes
// 60 - 50 + 40 = 50, and the first takes all of that and ends at 50.
void KelDistributeTracks(std::span<KelTrack> tracks, int32_t available) {
    int64_t rest = available;
    int64_t totalWeight = 0;
    int64_t flexible = 0;
    for (size_t i = tracks.size(); i-- > 0;) {
        KelTrack& t = tracks[i];
        t.result = t.preferred;
        if (t.fixed) {
            rest -= t.preferred;
        } else {
            totalWeight += t.weight;
            flexible += t.preferred;
        }
    }
    int64_t excess = flexible - rest;
    while (excess != 0) {
        bool fixedOne = false;
        for (size_t i = tracks.size(); i-- > 0;) {
            KelTrack& t = tracks[i];
            if (t.fixed)
                continue;
            // candidate = preferred - excess * weight / totalWeight, kept as a fraction.
            const int64_t den = totalWeight;
            const int64_t num = static_cast<int64_t>(t.preferred) * den - excess * t.weight;
            int64_t value;
            // Both limits are compared multiplied by the divisor, so rounding cannot hide a
            // crossed limit.
            if (static_cast<int64_t>(t.minimum) * den > num)
                value = t.minimum;
            else if (static_cast<int64_t>(t.maximum) * den < num)
                value = t.maximum;
            else {
                t.result = den < 1 ? 0 : static_cast<int32_t>(num / den);
                continue;
            }
            t.result = static_cast<int32_t>(value);
            t.fixed = true;
            totalWeight -= t.weight;
            // The fixed track has absorbed preferred - value, and what remains falls to the
            // others. Their shares change with it, so another pass recomputes them.
            excess = excess - t.preferred + value;
            fixedOne = true;
            break;
        }
        if (!fixedOne)
            break;
    }
}

const KelClassId KelTableControl::kClassId{"KelTableControl", &KelControl::kClassId};

KelTableControl::KelTableControl(KelControl* parent, KelControlList* list, KelActionHandler* owner)
    : KelControl(parent, list, owner), owner_(owner) {
    spacing_[0] = Px(kDefaultSpacing, 0);
    spacing_[1] = Px(kDefaultSpacing, 1);
}

KelTableControl::KelTableControl(KelControl* parent, KelControlList* list, KelActionHandler* owner,
                                 ResourceId id, uint16_t defaultClass)
    : KelControl(parent, list, owner, WithClass(id, defaultClass)), owner_(owner) {
    spacing_[0] = Px(kDefaultSpacing, 0);
    spacing_[1] = Px(kDefaultSpacing, 1);
}

KelTableControl::KelTableControl(KelControl* parent, KelControlList* list, KelActionHandler* owner,
                                 ResourceId id, bool read)
    : KelTableControl(parent, list, owner, id, kKelTableClass) {
    if (!read)
        return;
    ReadResource(list, owner, id);
    ReadTablePart(list, owner);
    ReleaseResource();
}

KelTableControl::~KelTableControl() {
    // The grid holds plain pointers to the cells, so it is emptied before they go.
    grid_.clear();
    while (!cells_.empty())
        cells_.pop_back();
}

std::unique_ptr<KelControl> KelTableControl::Create(KelControl* parent, KelControlList* list,
                                                    KelActionHandler* owner, const ResourceId& id,
                                                    bool read) {
    return std::make_unique<KelTableControl>(parent, list, owner, id, read);
}

void KelTableControl::ReadTablePart(KelControlList* list, KelActionHandler* owner) {
    ResourceRecord* record = Resource();
    if (!record)
        return;
    // Present fields follow each other in bit order, so each must be read in turn, even one whose
    // value goes unused, or the later ones would be misread.
    KelPartReader part(*record);
    if (part.Has(0))
        SetColumns(part.Word());
    if (part.Has(1)) {
        const uint16_t count = part.Word();
        for (uint16_t i = 0; i < count; ++i) {
            if (auto child = KelCreateNested(this, list, owner, part.Nested()))
                AddChild(std::move(child));
        }
    }
    // Must come between children and weights: the row count follows from the children, and
    // building sets all weights back to the default.
    BuildGrid();
    if (part.Has(2))
        part.Word();
    for (int axis = 0; axis < 2; ++axis) {
        if (!part.Has(3 + axis))
            continue;
        const uint16_t count = part.Word();
        for (uint16_t i = 0; i < count; ++i)
            SetWeight(axis, i, part.Word());
    }
    if (part.Has(5))
        spacing_[0] = Px(part.Word(), 0);
    if (part.Has(6))
        spacing_[1] = Px(part.Word(), 1);
    part.Finish();
}

// Takes ownership of `child`, which must not be null. It may carry a cell as its resource child,
// be a cell itself, or need a new one.
KelCellControl* KelTableControl::AddChild(std::unique_ptr<KelControl> child) {
    std::unique_ptr<KelCellControl> cell;
    if (child->GetResourceChild() && child->GetResourceChild()->IsA(&KelCellControl::kClassId)) {
        cell.reset(static_cast<KelCellControl*>(child->TakeResourceChild().release()));
    }
    if (cell) {
        // The nesting is turned round here: the child held the cell, and now the cell holds the
        // child.
        cell->SetParent(this);
        child->SetParent(cell.get());
        cell->SetChild(std::move(child));
    } else if (child->IsA(&KelCellControl::kClassId)) {
        cell.reset(static_cast<KelCellControl*>(child.release()));
    } else {
        cell = std::make_unique<KelCellControl>(this, GetControlList(), owner_);
        cell->SetMaxLimit(0, true);
        cell->SetMaxLimit(1, true);
        child->SetParent(cell.get());
        cell->SetChild(std::move(child));
    }
    // A span of 0 would give the cell no slot: it counts as 1. Spans that would make the
    // grid larger than any dialog can show come from a damaged record: the cell spans nothing.
    size_t slots = static_cast<size_t>(std::max<uint16_t>(cell->GetColumnSpan(), 1)) *
                   std::max<uint16_t>(cell->GetRowSpan(), 1);
    // With 4090 slots taken, a cell of 3 by 3 would reach 4099, so it is cut to one slot.
    if (slotCount_ + slots > kMaxSlots) {
        cell->SetSpans(1, 1);
        slots = 1;
    }
    slotCount_ += slots;
    cells_.push_back(std::move(cell));
    return cells_.back().get();
}

// Walks the slots row by row, putting each cell in the next slot that no earlier span covers. With
// two columns and cells A (two columns wide), B and C there are four slots: A takes 0 and covers
// 1, B takes 2 and C takes 3, which makes two rows.
void KelTableControl::BuildGrid() {
    if (columns_ == 0)
        columns_ = 1;  // a table without columns still places its cells in one
    const size_t slots = slotCount_;
    grid_.assign(slots, nullptr);
    spans_.assign(slots, Span{});
    std::vector<bool> occupied(slots, false);
    size_t a = 0;
    for (auto& cell : cells_) {
        if (a >= slots)
            break;
        grid_[a] = cell.get();
        const uint16_t cs = std::max<uint16_t>(cell->GetColumnSpan(), 1);
        const uint16_t rs = std::max<uint16_t>(cell->GetRowSpan(), 1);
        if (cs != 1 || rs != 1) {
            const auto ac = static_cast<int64_t>(a % columns_);
            const auto ar = static_cast<int64_t>(a / columns_);
            // Marks the slots right of and below the anchor. Columns are compared by their own
            // index, so a span running past the last column does not wrap onto the next row.
            for (size_t j = 0; j < slots; ++j) {
                const int64_t dc = static_cast<int64_t>(j % columns_) - ac;
                const int64_t dr = static_cast<int64_t>(j / columns_) - ar;
                if (j != a && dc >= 0 && dc < cs && dr >= 0 && dr < rs)
                    occupied[j] = true;
            }
        }
        spans_[a] = Span{cs, rs};
        do
            ++a;
        while (a < slots && occupied[a]);
    }
    // Cells that do not fill the last row still get a row of their own.
    if (rows_ == 0)
        rows_ = static_cast<uint16_t>((slots + columns_ - 1) / columns_);
    for (int axis = 0; axis < 2; ++axis) {
        weights_[axis].assign(Tracks(axis), kDefaultWeight);
        const size_t n = Tracks(axis);
        limits_[axis].minimum.assign(n, 0);
        limits_[axis].maximum.assign(n, 0);
        limits_[axis].preferred.assign(n, 0);
        computed_[axis] = false;
    }
}

void KelTableControl::SetWeight(int axis, uint16_t track, uint16_t weight) {
    if (track < weights_[axis].size())
        weights_[axis][track] = weight;
    computed_[axis] = false;
}

uint16_t KelTableControl::GetWeight(int axis, uint16_t track) const {
    return track < weights_[axis].size() ? weights_[axis][track] : 0;
}

// Cells on a single track set its limits first, spanning cells then raise them, and the weights of
// 0 and the clamping come last. Spanning cells have to wait because they are measured against what
// the single cells already need.
void KelTableControl::ComputeLimits(int axis) {
    if (computed_[axis])
        return;
    computed_[axis] = true;
    const uint16_t n = Tracks(axis);
    // A table whose grid was never built has default weights.
    if (weights_[axis].size() != n)
        weights_[axis].resize(n, kDefaultWeight);
    Limits& l = limits_[axis];
    l.minimum.assign(n, 0);
    l.maximum.assign(n, 0);
    l.preferred.assign(n, 0);
    for (size_t j = 0; j < grid_.size(); ++j) {
        KelCellControl* cell = grid_[j];
        if (!cell || !cell->GetCellChild())
            continue;
        // The child's window is requested before its sizes are asked, and ahead of the span test
        // so that spanning cells get theirs too.
        cell->GetCellChild()->GetWindow(true);
        if (SpanOf(axis, j) > 1)
            continue;
        const uint16_t t = TrackOf(axis, j);
        if (t >= n)
            continue;
        const int32_t mn = cell->GetMinSizeCached(axis);
        const int32_t mx = cell->GetMaxSizeCached(axis);
        const int32_t pf = cell->GetPrefSizeCached(axis);
        // An unset minimum or preferred size adds nothing to the track, but an unset maximum makes
        // the track's maximum unset.
        if (mn != kKelUnset)
            l.minimum[t] = std::max(l.minimum[t], mn);
        l.maximum[t] = mx == kKelUnset ? kKelUnset : std::max(l.maximum[t], mx);
        if (pf != kKelUnset)
            l.preferred[t] = std::max(l.preferred[t], pf);
    }
    // Spanning cells share what they need beyond their tracks in proportion to the tracks.
    for (size_t j = grid_.size(); j-- > 0;) {
        KelCellControl* cell = grid_[j];
        if (!cell || SpanOf(axis, j) < 2)
            continue;
        const uint16_t first = TrackOf(axis, j);
        if (first >= n)
            continue;
        const uint16_t last = static_cast<uint16_t>(std::min<int>(first + SpanOf(axis, j), n));
        int32_t sumMin = 0, sumMax = 0, sumPref = 0;
        for (uint16_t t = first; t < last; ++t) {
            sumMin = AddLimit(sumMin, l.minimum[t]);
            sumMax = AddLimit(sumMax, l.maximum[t]);
            sumPref = AddLimit(sumPref, l.preferred[t]);
        }
        const int64_t dMin = static_cast<int64_t>(cell->GetMinSizeCached(axis)) - sumMin;
        const int64_t dMax =
            sumMax == kKelUnset ? 0 : static_cast<int64_t>(cell->GetMaxSizeCached(axis)) - sumMax;
        const int64_t dPref = static_cast<int64_t>(cell->GetPrefSizeCached(axis)) - sumPref;
        // Each track grows by its part of the sum: tracks of 30 and 10 that must cover 60 have a
        // difference of 20 and become 45 and 15. A difference of 0 or less changes nothing, so a
        // spanning cell never shrinks a track.
        auto share = [](int32_t& value, int64_t difference, int32_t sum) {
            if (difference <= 0)
                return;
            const int64_t v = sum == 0 ? difference : value + value * difference / sum;
            value = static_cast<int32_t>(std::min<int64_t>(v, kNoLimit));
        };
        for (uint16_t t = first; t < last; ++t) {
            share(l.minimum[t], dMin, sumMin);
            share(l.maximum[t], dMax, sumMax);
            share(l.preferred[t], dPref, sumPref);
        }
    }
    // A weight of 0 pins both limits to the preferred size. Otherwise the preferred size is
    // brought inside the limits, and the maximum wins where it is below the minimum.
    for (uint16_t t = 0; t < n; ++t) {
        if (weights_[axis][t] == 0) {
            l.minimum[t] = l.preferred[t];
            l.maximum[t] = l.preferred[t];
        }
        l.preferred[t] = std::min(std::max(l.preferred[t], l.minimum[t]), l.maximum[t]);
    }
}

int32_t KelTableControl::GetPrefSize(int axis) {
    ComputeLimits(axis);
    return KelOrDefault(SumTracks(limits_[axis].preferred, spacing_[axis]),
                        GetResourcePrefSize(axis));
}

int32_t KelTableControl::GetMinSize(int axis) {
    ComputeLimits(axis);
    const Limits& l = limits_[axis];
    std::vector<int32_t> minima(l.minimum.size());
    for (size_t t = 0; t < minima.size(); ++t)
        minima[t] = weights_[axis][t] == 0 ? l.preferred[t] : l.minimum[t];
    return KelOrDefault(SumTracks(minima, spacing_[axis]), GetResourceMinSize(axis));
}

int32_t KelTableControl::GetMaxSize(int axis) {
    ComputeLimits(axis);
    return KelOrDefault(SumTracks(limits_[axis].maximum, spacing_[axis]), GetResourceMaxSize(axis));
}

void KelTableControl::Arrange(int axis, int32_t position, int32_t size) {
    ComputeLimits(axis);
    const uint16_t n = Tracks(axis);
    // There are no rows until BuildGrid has run.
    if (n == 0)
        return;
    const Limits& l = limits_[axis];
    std::vector<KelTrack>& tracks = distribution_[axis];
    tracks.resize(n);
    for (uint16_t t = 0; t < n; ++t) {
        tracks[t] = KelTrack{l.minimum[t],      l.maximum[t],          l.preferred[t], 0,
                             weights_[axis][t], weights_[axis][t] == 0};
    }
    const int32_t spacing = spacing_[axis];
    KelDistributeTracks(tracks, size - (n - 1) * spacing);
    // Track starts leave out the spacing, which is added per cell below. With sizes 50 and 40,
    // spacing 3 and position 10 the starts are 10, 60 and 100: the second cell lands at 63, and a
    // cell across both is 100 - 10 + 3 = 93 long.
    std::vector<int32_t> start(n + 1);
    start[0] = position;
    for (uint16_t t = 0; t < n; ++t)
        start[t + 1] = start[t] + tracks[t].result;
    for (size_t j = grid_.size(); j-- > 0;) {
        KelCellControl* cell = grid_[j];
        if (!cell)
            continue;
        const uint16_t t = TrackOf(axis, j);
        if (t >= n)
            continue;
        const int s = std::min<int>(SpanOf(axis, j), n - t);
        const int32_t length = start[t + s] - start[t] + spacing * (s - 1);
        cell->SetPosSize(axis, start[t] + spacing * t, length);
    }
}

// Only the cells make windows here; the base version is not called.
void KelTableControl::CreateWindows() {
    for (auto& cell : cells_)
        cell->CreateWindows();
}
