// ZepDateTime: the component model's date-time structure (7 16-bit fields, 14 bytes), and the
// conversions between it and the program's DateTime (putl's role).
//
//   ZepDateTime z;
//   putl::DateTimeToZep(DateTime{CalDate(1999, 3, 1), ClockTime(8, 30)}, z);
//   DateTime back = putl::DateTimeFromZep(z);
#pragma once

#include <cstdint>

#include "platform/base/datetime.h"
#include "platform/zep/zepvalues.h"

struct ZepDateTime {
    uint16_t HundredthSeconds;
    uint16_t Seconds;
    uint16_t Minutes;
    uint16_t Hours;
    uint16_t Day;
    uint16_t Month;
    uint16_t Year;
};
static_assert(sizeof(ZepDateTime) == 14);

namespace putl {

void DateTimeToZep(const DateTime& value, ZepDateTime& out);
DateTime DateTimeFromZep(const ZepDateTime& value);
// Sets every field to zero (the empty structure); the three numbers are the platform's and
// not used here.
void DateTimeStructClear(ZepDateTime& value, int, int, int);

// The type record and marshal function of the structure.
const ZepTypeRecord* DateTimeTypeRecord();
void DateTimeMarshal(void* value, ZepStream& stream, int mode);

}  // namespace putl
