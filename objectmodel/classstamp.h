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

void TwWriteClassStamp(DataStream& stream, uint32_t classVersion);
// The same eight bytes put at `out`; returns the end of them.
uint8_t* TwPutClassStamp(uint8_t* out, uint32_t classVersion);
// The Version that was written; false when the stream could not supply the stamp.
bool TwReadClassStamp(DataStream& stream, uint32_t& classVersion);
