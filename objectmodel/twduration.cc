/*
 * Sums and date differences are worked out as signed 64-bit second counts. FromSignedSeconds then
 * folds the result back into a sign and a 32-bit magnitude. TwDurationType streams those two
 * fields, and its Write and Read must agree on their order and widths.
 */
#include "objectmodel/twduration.h"

int64_t TwDuration::SignedSeconds() const {
    // Widening comes before the negation: negated as a 32-bit unsigned value, 1 would become
    // 4294967295.
    return sign == 0 ? -static_cast<int64_t>(seconds) : static_cast<int64_t>(seconds);
}

TwDuration TwDuration::FromSignedSeconds(int64_t value) {
    // Negating after the cast to unsigned keeps the lowest int64_t defined; -90 gives magnitude 90
    // and sign 0.
    const uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    return TwDuration{static_cast<uint8_t>(value < 0 ? 0 : 1),
                      static_cast<uint32_t>(magnitude > UINT32_MAX ? UINT32_MAX : magnitude)};
}

void TwDuration::Add(const TwDuration& other) {
    *this = FromSignedSeconds(SignedSeconds() + other.SignedSeconds());
}

TwDuration TwDurationBetween(const DateTime& from, const DateTime& to) {
    const bool forward = from <= to;
    const DateTime& first = forward ? from : to;
    const DateTime& second = forward ? to : from;
    TwDuration d = TwDuration::FromSignedSeconds(second.TotalSeconds() - first.TotalSeconds());
    // The count runs from earlier to later, so FromSignedSeconds gave sign 1; the direction is put
    // back here.
    d.sign = forward ? 1 : 0;
    return d;
}

TwDuration TwDurationSum(const TwDuration& a, const TwDuration& b) {
    TwDuration sum = a;
    sum.Add(b);
    return sum;
}

DateTime TwAddDuration(const DateTime& value, const TwDuration& duration) {
    if (!value.date.IsValid())
        return value;
    const DateTime moved =
        DateTime::FromTotalSeconds(value.TotalSeconds() + duration.SignedSeconds());
    // Beyond the calendar's range the date is invalid; keep the input rather than a
    // half-made value.
    return moved.date.IsValid() ? moved : value;
}

TwDurationType::TwDurationType() : TwFlatType(u"TwDuration", ZepTypeInfo::ForDuration()) {}

TwDurationType* TwDurationType::Instance() {
    static TwDurationType type;
    return &type;
}

// Both fields count, so zero seconds with sign 0 differs from zero seconds with sign 1.
bool TwDurationType::Equals(const void* a, const void* b) const {
    return *static_cast<const TwDuration*>(a) == *static_cast<const TwDuration*>(b);
}

void TwDurationType::Write(const void* value, DataStream& stream) const {
    const auto& d = *static_cast<const TwDuration*>(value);
    stream.WriteUInt8(d.sign);
    stream.WriteUInt32(d.seconds);
}

void TwDurationType::Read(void* value, DataStream& stream) const {
    auto& d = *static_cast<TwDuration*>(value);
    d.sign = stream.ReadUInt8();
    d.seconds = stream.ReadUInt32();
}
