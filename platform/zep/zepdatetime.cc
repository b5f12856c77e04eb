/*
 * Translates date-times between the program's packed form and seven 16-bit fields, and describes
 * that structure to the component model. The constant type record ties size, name, init and
 * marshal functions together, so code holding only the record can construct or stream a value.
 * Outward conversion copies the fields; inward conversion caps the two-digit ones first.
 */
#include "platform/zep/zepdatetime.h"

#include "platform/zep/zepstream.h"

namespace {

void InitDateTime(void* value, const void* source, int mode) {
    // Plain integers own nothing, so every other mode has no work to do.
    if (mode != kZepConstruct)
        return;
    auto* v = static_cast<ZepDateTime*>(value);
    if (source)
        *v = *static_cast<const ZepDateTime*>(source);
    else
        putl::DateTimeStructClear(*v, 0, 1, 0);
}

const ZepTypeRecord kDateTimeRecord{
    sizeof(ZepDateTime),   kZepTypeStruct, "DateTime", "zep.util", InitDateTime,
    putl::DateTimeMarshal, nullptr,        nullptr,    0};

}  // namespace

namespace putl {

void DateTimeToZep(const DateTime& value, ZepDateTime& out) {
    out.HundredthSeconds = static_cast<uint16_t>(value.time.Hundredths());
    out.Seconds = static_cast<uint16_t>(value.time.Seconds());
    out.Minutes = static_cast<uint16_t>(value.time.Minutes());
    out.Hours = static_cast<uint16_t>(value.time.Hours());
    out.Day = static_cast<uint16_t>(value.date.Day());
    out.Month = static_cast<uint16_t>(value.date.Month());
    out.Year = static_cast<uint16_t>(value.date.Year());
}

DateTime DateTimeFromZep(const ZepDateTime& v) {
    // Fields out of their ranges are the peer's problem; the packed forms hold them unchanged
    // as long as each field fits its digits.
    auto clamp = [](int x, int high) { return x > high ? high : x; };
    DateTime d;
    // Each capped part has two decimal digits in the packed form: a month of 250 becomes 99
    // instead of spilling into the year.
    d.date = CalDate(v.Year, clamp(v.Month, 99), clamp(v.Day, 99));
    d.time = ClockTime(clamp(v.Hours, 99), clamp(v.Minutes, 99), clamp(v.Seconds, 99),
                       clamp(v.HundredthSeconds, 99));
    return d;
}

void DateTimeStructClear(ZepDateTime& value, int, int, int) {
    value = ZepDateTime{};
}

const ZepTypeRecord* DateTimeTypeRecord() {
    return &kDateTimeRecord;
}

void DateTimeMarshal(void* value, ZepStream& stream, int mode) {
    auto* v = static_cast<ZepDateTime*>(value);
    // This order is the wire order, hundredths first and year last, so changing it breaks existing
    // peers.
    for (uint16_t* field :
         {&v->HundredthSeconds, &v->Seconds, &v->Minutes, &v->Hours, &v->Day, &v->Month, &v->Year})
        pzep::MarshalValue(stream, field, kZepTypeUInt16, nullptr, mode);
}

}  // namespace putl
