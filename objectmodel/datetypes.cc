/*
 * Lets generic code handle dates, times of day and date-times through untyped pointers: building
 * them in place, comparing, streaming and matching them against conditions. Each type object is a
 * single shared instance. A date-time is streamed as its date followed by its time, each a 32-bit
 * packed number, and its writing and date-only matching are handed to the other two type objects.
 */
#include "objectmodel/datetypes.h"

#include <new>

#include "objectmodel/matchrules.h"

namespace {

// The cast is unchecked: the pointer must refer to a live object of exactly this type, which the
// caller ensures by picking the matching type object.
const CalDate& AsDate(const void* v) {
    return *static_cast<const CalDate*>(v);
}
const ClockTime& AsTime(const void* v) {
    return *static_cast<const ClockTime*>(v);
}
const DateTime& AsDateTime(const void* v) {
    return *static_cast<const DateTime*>(v);
}

}  // namespace

// --- Date ---

TwDateType::TwDateType() : TwFlatType(u"Date", ZepTypeInfo::ForDate()) {}

// Built on the first call and the same address ever after, so types can be told apart by comparing
// pointers, as TwDateTimeType::Match does.
TwDateType* TwDateType::Instance() {
    static TwDateType type;
    return &type;
}

// The place is raw storage, large enough and aligned for the value; nothing in it is destroyed or
// read first. The new value is the current day, not an empty date.
void TwDateType::Construct(void* place) const {
    new (place) CalDate(CalDate::Today());
}

bool TwDateType::Equals(const void* a, const void* b) const {
    return AsDate(a) == AsDate(b);
}

void TwDateType::Write(const void* value, DataStream& stream) const {
    stream.WriteUInt32(AsDate(value).Packed());
}

void TwDateType::Read(void* value, DataStream& stream) const {
    *static_cast<CalDate*>(value) = CalDate(stream.ReadUInt32());
}

// Unlike Read, which assigns to an existing value, this builds the value in raw storage straight
// from the stream.
void TwDateType::ReadConstruct(void* place, DataStream& stream) const {
    new (place) CalDate(stream.ReadUInt32());
}

bool TwDateType::Match(const void* value, uint16_t op, const TwAny& condition) const {
    return TwMatchOrdered<CalDate>(
        this, value, op, condition, [](CalDate a, CalDate b) { return a > b; },
        [](CalDate a, CalDate b) { return a >= b; });
}

// --- Time ---

TwTimeType::TwTimeType() : TwFlatType(u"Time", ZepTypeInfo::ForTime()) {}

TwTimeType* TwTimeType::Instance() {
    static TwTimeType type;
    return &type;
}

void TwTimeType::Construct(void* place) const {
    new (place) ClockTime(ClockTime::Now());
}

bool TwTimeType::Equals(const void* a, const void* b) const {
    return AsTime(a) == AsTime(b);
}

// The packed time is signed, so it travels as its unsigned bit pattern and is cast back on
// reading: -1 goes out as 0xFFFFFFFF and returns as -1.
void TwTimeType::Write(const void* value, DataStream& stream) const {
    stream.WriteUInt32(static_cast<uint32_t>(AsTime(value).Packed()));
}

void TwTimeType::Read(void* value, DataStream& stream) const {
    *static_cast<ClockTime*>(value) = ClockTime(static_cast<int32_t>(stream.ReadUInt32()));
}

void TwTimeType::ReadConstruct(void* place, DataStream& stream) const {
    new (place) ClockTime(static_cast<int32_t>(stream.ReadUInt32()));
}

bool TwTimeType::Match(const void* value, uint16_t op, const TwAny& condition) const {
    return TwMatchOrdered<ClockTime>(
        this, value, op, condition, [](ClockTime a, ClockTime b) { return a > b; },
        [](ClockTime a, ClockTime b) { return a >= b; });
}

// --- DateTime ---

TwDateTimeType::TwDateTimeType() : TwFlatType(u"DateTime", ZepTypeInfo::ForDateTime()) {}

TwDateTimeType* TwDateTimeType::Instance() {
    static TwDateTimeType type;
    return &type;
}

void TwDateTimeType::Construct(void* place) const {
    new (place) DateTime(DateTime::Now());
}

bool TwDateTimeType::Equals(const void* a, const void* b) const {
    return AsDateTime(a) == AsDateTime(b);
}

void TwDateTimeType::Write(const void* value, DataStream& stream) const {
    TwDateType::Instance()->Write(&AsDateTime(value).date, stream);
    TwTimeType::Instance()->Write(&AsDateTime(value).time, stream);
}

// The order must stay date, then time, as Write puts them; swapped, each number would land in the
// wrong half.
void TwDateTimeType::Read(void* value, DataStream& stream) const {
    auto& dt = *static_cast<DateTime*>(value);
    dt.date = CalDate(stream.ReadUInt32());
    dt.time = ClockTime(static_cast<int32_t>(stream.ReadUInt32()));
}

void TwDateTimeType::ReadConstruct(void* place, DataStream& stream) const {
    const CalDate date(stream.ReadUInt32());
    const ClockTime time(static_cast<int32_t>(stream.ReadUInt32()));
    new (place) DateTime{date, time};
}

bool TwDateTimeType::Match(const void* value, uint16_t op, const TwAny& condition) const {
    // A condition that holds only a date is compared with the date half alone, so 15:30 and
    // midnight of the same day give the same result.
    if (condition.GetType() == TwDateType::Instance())
        return TwDateType::Instance()->Match(&AsDateTime(value).date, op, condition);
    return TwMatchOrdered<DateTime>(
        this, value, op, condition, [](const DateTime& a, const DateTime& b) { return a > b; },
        [](const DateTime& a, const DateTime& b) { return a >= b; });
}
