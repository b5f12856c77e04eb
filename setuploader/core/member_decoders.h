// Decoders for the ZIP compression methods the engine extracts: 0 stored, 1 shrunk, 2-5 reduced
// (factors 1-4), 6 imploded, 8 deflated. Each reads one member's compressed data and writes the
// decoded bytes, stopping at the member's stated size; false means the data is malformed. The
// caller checks the length and the CRC afterwards.
#pragma once

#include <cstdint>

#include "setuploader/core/member_streams.h"

namespace kickoff {

bool CopyStored(MemberInput& in, MemberOutput& out);
bool Inflate(MemberInput& in, MemberOutput& out);
bool Unshrink(MemberInput& in, MemberOutput& out);
// factor 1..4 (methods 2..5).
bool Unreduce(MemberInput& in, MemberOutput& out, int factor);
// flags: general-purpose bit 1 = 8K dictionary, bit 2 = literal tree present.
bool Explode(MemberInput& in, MemberOutput& out, uint16_t flags);

}  // namespace kickoff
