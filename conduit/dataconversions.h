// Conversions between the PC side's values and the handheld's record forms: line ends (the
// handheld keeps single LF, the PC CR LF), byte order (handheld records are big-endian, the
// PC little-endian) and the handheld's 16-bit date and time.
//
//   ToHandheldLineEnds("a\r\nb", 2);           // "a\n"
//   PackHandheldDate(CalDate(2000, 12, 31));   // 0xC19F: year 96 since 1904, month 12, day 31
//   PackHandheldTime(ClockTime(23, 59, 59));   // 0x173B
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/caldate.h"
#include "platform/base/clocktime.h"

// Every LF becomes CR LF (a CR LF already there becomes CR CR LF).
std::string ToPcLineEnds(std::string_view text);
// Every CR LF becomes LF, then the text is cut to at most maxLength characters.
std::string ToHandheldLineEnds(std::string_view text, size_t maxLength);

uint16_t SwapBytes16(uint16_t value);
uint32_t SwapBytes32(uint32_t value);

// ((year - 1904) << 9) | (month << 5) | day, kept to 16 bits.
uint16_t PackHandheldDate(CalDate date);
// (hour << 8) | minute of the magnitude; seconds and hundredths dropped.
uint16_t PackHandheldTime(ClockTime time);

// The handheld's "no date" and "no time".
inline constexpr uint16_t kHandheldNoDate = 0xFFFF;
inline constexpr uint16_t kHandheldNoTime = 0xFFFF;

// The date of a handheld date word; not valid (IsValid false) for a month or day the calendar
// lacks.
CalDate UnpackHandheldDate(uint16_t packed);
