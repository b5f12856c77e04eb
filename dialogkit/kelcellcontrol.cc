/*
 * Sizes and places a single child inside margins, one axis at a time (0 horizontal, 1 vertical).
 * Settings come from a resource record or from the setters. The size getters build on the child's
 * cached sizes, and ArrangeChild later turns the room given into the child's final position and
 * size. Reading is sequential: each part starts where the previous one moved the record's read
 * position, so the common part, the cell part and a derived class's text must be read in that
 * order.
 */
#include "dialogkit/kelcellcontrol.h"

#include <optional>

#include "dialogkit/kelcreatorregistry.h"
#include "dialogkit/kelunits.h"

namespace {

// The bits are in the order of the optional parts in the record; a part whose bit is clear takes
// no space.
enum CellBit : uint16_t {
    kChild = 1 << 0,
    kHorizontalAlign = 1 << 1,
    kVerticalAlign = 1 << 2,
    kTopMargin = 1 << 3,
    kBottomMargin = 1 << 4,
    kLeftMargin = 1 << 5,
    kRightMargin = 1 << 6,
    kHorizontalStretch = 1 << 7,
    kVerticalStretch = 1 << 8,
    kUnused = 1 << 9,
    kColumnSpan = 1 << 10,
    kRowSpan = 1 << 11,
    kHorizontalLimit = 1 << 12,
    kVerticalLimit = 1 << 13,
    kBothLimits = 1 << 14,
};

// Converts one dimension and passes 0 for the other, as horizontal and vertical dialog units
// differ in pixels.
int32_t Px(int32_t logical, int axis) {
    return axis == 0 ? KelLogicToPixel(UiSize(logical, 0)).width
                     : KelLogicToPixel(UiSize(0, logical)).height;
}

}  // namespace

// Treats both "unset" and 0x7fffffff as no limit, so adding a margin of 12 to an unlimited size
// gives kKelUnset instead of overflowing.
int32_t KelAddSizes(int32_t a, int32_t b) {
    constexpr int32_t kNoLimit = 0x7fffffff;
    if (a == kKelUnset || b == kKelUnset || a == kNoLimit || b == kNoLimit)
        return kKelUnset;
    return a + b;
}

std::unique_ptr<KelControl> KelCreateNested(KelControl* parent, KelControlList* list,
                                            KelActionHandler* owner,
                                            std::span<const uint8_t> nested) {
    // The class is a little-endian word at bytes 2 and 3 of the nested record: 0x9A 0x01 gives
    // 0x019A, 410, a cell. The span must hold at least four bytes.
    const uint16_t type = static_cast<uint16_t>(nested[2] | (nested[3] << 8));
    return KelCreatorRegistry::Create(parent, list, owner, ResourceId::Nested(nested, type), true);
}

const KelClassId KelCellControl::kClassId{"KelCellControl", &KelControl::kClassId};

KelCellControl::KelCellControl(KelControl* parent, KelControlList* list, KelActionHandler* owner)
    : KelControl(parent, list, owner) {}

// Passes the id on with `defaultClass` and reads nothing, so a derived class can read its record
// once, in its own order.
KelCellControl::KelCellControl(KelControl* parent, KelControlList* list, KelActionHandler* owner,
                               ResourceId id, uint16_t defaultClass)
    : KelControl(parent, list, owner, WithClass(id, defaultClass)) {}

KelCellControl::KelCellControl(KelControl* parent, KelControlList* list, KelActionHandler* owner,
                               ResourceId id, bool read)
    : KelCellControl(parent, list, owner, id, kKelCellClass) {
    if (!read)
        return;
    // ReadCellPart needs the record that ReadResource opens, and the record is released only after
    // the last part.
    ReadResource(list, owner, id);
    ReadCellPart(list, owner);
    ReleaseResource();
}

KelCellControl::~KelCellControl() {
    // Deletes the child while the cell's other members still exist; left to the members' reverse
    // order, it would go after those declared below it.
    child_.reset();
}

std::unique_ptr<KelControl> KelCellControl::Create(KelControl* parent, KelControlList* list,
                                                   KelActionHandler* owner, const ResourceId& id,
                                                   bool read) {
    return std::make_unique<KelCellControl>(parent, list, owner, id, read);
}

void KelCellControl::ReadCellPart(KelControlList* list, KelActionHandler* owner) {
    ResourceRecord* record = Resource();
    if (!record)
        throw ResourceError("control record is not open");
    ResourceReader in(*record);
    const uint16_t flags = in.Word(0);
    size_t offset = 2;
    // The child record comes before the words and has its own length, so the offsets of all later
    // parts depend on it.
    if (flags & kChild) {
        auto nested = in.Nested(offset);
        child_ = KelCreateNested(this, list, owner, nested);
        offset += nested.size();
    }
    // Reads the next word if its bit is set and moves `offset` along, so the calls below must stay
    // in bit order. With flags 0x28 (top and left margin) the top margin is at offset 2, the left
    // at 4, and the record advances by 6.
    auto word = [&](uint16_t bit) -> std::optional<uint16_t> {
        if (!(flags & bit))
            return std::nullopt;
        uint16_t value = in.Word(offset);
        offset += 2;
        return value;
    };
    if (auto v = word(kHorizontalAlign))
        align_[0] = static_cast<uint8_t>(*v);
    if (auto v = word(kVerticalAlign))
        align_[1] = static_cast<uint8_t>(*v);
    // Margins are signed: 0xFFFC is read as -4 dialog units.
    if (auto v = word(kTopMargin))
        lead_[1] = Px(static_cast<int16_t>(*v), 1);
    if (auto v = word(kBottomMargin))
        trail_[1] = Px(static_cast<int16_t>(*v), 1);
    if (auto v = word(kLeftMargin))
        lead_[0] = Px(static_cast<int16_t>(*v), 0);
    if (auto v = word(kRightMargin))
        trail_[0] = Px(static_cast<int16_t>(*v), 0);
    if (auto v = word(kHorizontalStretch))
        stretch_[0] = static_cast<int16_t>(*v);
    if (auto v = word(kVerticalStretch))
        stretch_[1] = static_cast<int16_t>(*v);
    // Called only to step over its two bytes; without it the spans and limits after it would be
    // read from the wrong place.
    word(kUnused);
    if (auto v = word(kColumnSpan))
        columnSpan_ = *v;
    if (auto v = word(kRowSpan))
        rowSpan_ = *v;
    if (auto v = word(kHorizontalLimit))
        maxLimit_[0] = (*v & 0xff) != 0;
    if (auto v = word(kVerticalLimit))
        maxLimit_[1] = (*v & 0xff) != 0;
    // Read last, so it overrides the two single-axis flags when a record has them as well.
    if (auto v = word(kBothLimits))
        maxLimit_[0] = maxLimit_[1] = (*v & 0xff) != 0;
    // Moves past exactly what was used, so a derived class finds its own part next.
    record->Advance(offset);
}

ZepString KelCellControl::ReadTextPart() {
    ResourceRecord* record = Resource();
    if (!record)
        throw ResourceError("control record is not open");
    ResourceReader in(*record);
    const uint16_t flags = in.Word(0);
    size_t offset = 2;
    ZepString text;
    // Without bit 0 the part is just the flags word, and the text stays empty.
    if (flags & 1) {
        auto s = in.ReadString(offset);
        text = ZepString(s.text, kTextEncodingUtf8);
        offset += s.size;
    }
    record->Advance(offset);
    return text;
}

// Takes left, top, right, bottom, unlike the record, which stores top, bottom, left, right.
void KelCellControl::SetLogicalMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    lead_[0] = Px(left, 0);
    trail_[0] = Px(right, 0);
    lead_[1] = Px(top, 1);
    trail_[1] = Px(bottom, 1);
}

void KelCellControl::SetChild(std::unique_ptr<KelControl> child) {
    child_ = std::move(child);
    // The cell's sizes are derived from the child, so those cached for the previous one no longer
    // hold.
    ClearCachedSizes();
}

int32_t KelCellControl::GetPrefSize(int axis) {
    // Margins of 4 and 6 around a child of 80 give 90. An empty cell has a natural size of 0,
    // whatever its margins.
    int32_t natural =
        child_ ? KelAddSizes(lead_[axis] + trail_[axis], child_->GetPrefSizeCached(axis)) : 0;
    return KelOrDefault(natural, GetResourcePrefSize(axis));
}

int32_t KelCellControl::GetMinSize(int axis) {
    int32_t natural =
        child_ ? KelAddSizes(lead_[axis] + trail_[axis], child_->GetMinSizeCached(axis)) : 0;
    return KelOrDefault(natural, GetResourceMinSize(axis));
}

int32_t KelCellControl::GetMaxSize(int axis) {
    int32_t natural;
    // Unless the flag is set the cell may grow without limit, even if the child cannot; the
    // surplus then becomes empty room around the child.
    if (!maxLimit_[axis]) {
        natural = kKelUnset;
    } else if (stretch_[axis] == 0 && child_) {
        natural = child_->GetPrefSizeCached(axis);
    } else if (!child_) {
        natural = 0;
    } else {
        // The child's maximum is scaled up by its share of the room: 200 at a stretch of 50 gives
        // 400, plus margins. The stretch cannot be 0 here, as that case was taken above, and the
        // product is formed in 64 bits so that it does not overflow. An unlimited maximum is not
        // scaled.
        int32_t m = child_->GetMaxSizeCached(axis);
        if (m != kKelUnset && m != 0x7fffffff)
            m = static_cast<int32_t>(static_cast<int64_t>(m) * 100 / stretch_[axis]);
        natural = KelAddSizes(lead_[axis] + trail_[axis], m);
    }
    return KelOrDefault(natural, GetResourceMaxSize(axis));
}

void KelCellControl::Arrange(int axis, int32_t position, int32_t size) {
    ArrangeChild(axis, position, size);
}

// For size 200, margins of 10 and 10, a preferred size of 80 and a stretch of 50, 180 is available
// and the child gets 80 + 50 = 130. It starts at position + 10 for start, + 60 for end and + 35
// for centre.
void KelCellControl::ArrangeChild(int axis, int32_t position, int32_t size) {
    if (!child_)
        return;
    int32_t w = child_->GetPrefSizeCached(axis);
    const int32_t avail = size - lead_[axis] - trail_[axis];
    if (avail - w > 0)
        w += static_cast<int32_t>(static_cast<int64_t>(stretch_[axis]) * (avail - w) / 100);
    // Cuts off a stretch above 100 percent, and also shrinks the child below its preferred size in
    // a tight cell; its minimum is not consulted.
    if (avail < w)
        w = avail;
    // Applied after stretching, so room the child may not use is left to the alignment below.
    const int32_t max = child_->GetMaxSizeCached(axis);
    if (max < w)
        w = max;
    int32_t at;
    switch (align_[axis]) {
        case kKelAlignEnd:
            at = position + size - trail_[axis] - w;
            break;
        case kKelAlignCenter:
            at = position + lead_[axis] + (size - trail_[axis] - lead_[axis] - w) / 2;
            break;
        default:  // start, and any alignment the record does not know
            at = position + lead_[axis];
            break;
    }
    child_->SetPosSize(axis, at, w);
}

// The cell has no window of its own and only passes the call on.
void KelCellControl::CreateWindows() {
    if (child_)
        child_->CreateWindows();
}
