// The class stamp that begins every record in the object stream: the class Version with
// bit 31 set, then the format word 1. Older streams hold only the Version word (bit 31 clear,
// format 0). Reading a stamp sets the stream version the rest of the record is read with:
// format 0 gives 5020 (older 8-bit strings), format 1 gives 5050.
//
//   TwWriteClassStamp(stream, 1998042101);   // F5 B3 17 F7  01 00 00 00 (little-endian words)
#pragma once

#include <cstdint>

#include "platform/base/datastream.h"

inline constexpr uint32_t kTwStreamVersion = 5050;
inline constexpr uint32_t kTwOldStreamVersion = 5020;
// Bit 31 of a stamp's Version word, and the format word that follows it.
inline constexpr uint32_t kTwClassStampBit = 0x80000000u;
inline constexpr uint32_t kTwClassStampFormat = 1;

void TwWriteClassStamp(DataStream& stream, uint32_t classVersion);
// The same eight bytes put at `out`; returns the end of them. Inline: every record written
// begins here.
inline uint8_t* TwPutClassStamp(uint8_t* out, uint32_t classVersion) {
    const uint32_t words[2] = {classVersion | kTwClassStampBit, kTwClassStampFormat};
    for (uint32_t word : words) {
        for (int i = 0; i < 4; ++i)
            *out++ = static_cast<uint8_t>(word >> (8 * i));
    }
    return out;
}

// TwReadClassStamp for every form and stream.
bool TwReadClassStampOfAnyForm(DataStream& stream, uint32_t& classVersion);

// The Version that was written; false when the stream could not supply the stamp. Inline for
// the usual stamp in memory: every record read begins here.
inline bool TwReadClassStamp(DataStream& stream, uint32_t& classVersion) {
    static_assert(kTwClassStampBit == 0x80000000u && kTwClassStampFormat == 1);
    const uint8_t* at = stream.IsOk() ? stream.PeekInPlace(8) : nullptr;
    if (at && (at[3] & 0x80) && at[4] == 1 && at[5] == 0 && at[6] == 0 && at[7] == 0) {
        stream.ReadInPlace(8);
        stream.SetVersion(kTwStreamVersion);
        classVersion = (static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                        static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24) &
                       ~kTwClassStampBit;
        return true;
    }
    return TwReadClassStampOfAnyForm(stream, classVersion);
}
