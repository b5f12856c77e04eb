/*
 * Converts text, integers, dates and times by plain arithmetic on the arguments, with no state and
 * no error result. Values outside a handheld field's range are not reported.
 */
#include "conduit/dataconversions.h"

#include <cstdlib>

std::string ToPcLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

std::string ToHandheldLineEnds(std::string_view text, size_t maxLength) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A CR without an LF behind it, also one at the very end, is kept.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;  // the LF that follows stays
        out += text[i];
    }
    if (out.size() > maxLength)
        out.resize(maxLength);
    return out;
}

uint16_t SwapBytes16(uint16_t value) {
    return static_cast<uint16_t>((value >> 8) | (value << 8));
}

uint32_t SwapBytes32(uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

uint16_t PackHandheldDate(CalDate date) {
    const uint32_t packed = date.Packed();
    const uint32_t year = packed / 10000, month = packed / 100 % 100, day = packed % 100;
    // Adding 8192 and keeping 16 bits equals subtracting 1904 from the year, as 1904 * 512 + 8192
    // is 15 * 65536. Seven bits hold 1904 to 2031; 2032 wraps to 1904.
    return static_cast<uint16_t>(year * 512 + month * 32 + day + 8192);
}

uint16_t PackHandheldTime(ClockTime time) {
    // Widened first, so that even the smallest 32-bit value has a magnitude.
    const int64_t t = std::llabs(static_cast<int64_t>(time.Packed()));
    return static_cast<uint16_t>((t / 1000000) * 256 + (t / 10000) % 100);
}

CalDate UnpackHandheldDate(uint16_t packed) {
    // 0xC19F gives 96, 12 and 31, thus 2000-12-31; kHandheldNoDate gives month 15, which is not
    // valid.
    return CalDate(1904 + (packed >> 9), (packed >> 5) & 0x0F, packed & 0x1F);
}
