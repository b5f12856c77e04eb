// Methods 0 (stored) and 8 (deflated, RFC 1951 through zlib's raw inflate).
#include <zlib.h>

#include "setuploader/core/member_decoders.h"

namespace kickoff {
namespace {
constexpr size_t kBlock = 16384;
}

// Copies until the input ends. Excess data is marked by Append, and a short member still returns
// true.
bool CopyStored(MemberInput& in, MemberOutput& out) {
    uint8_t block[kBlock];
    while (size_t n = in.ReadBlock(block, sizeof block))
        out.Append(block, n);
    return !in.failed();
}

bool Inflate(MemberInput& in, MemberOutput& out) {
    z_stream z{};
    // Negative window bits select raw deflate, with no zlib header or checksum expected.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return false;
    uint8_t input[kBlock];
    uint8_t output[kBlock];
    int status = Z_OK;
    while (status == Z_OK && !out.overlong() && !out.failed()) {
        if (z.avail_in == 0) {
            z.avail_in = static_cast<uInt>(in.ReadBlock(input, sizeof input));
            z.next_in = input;
            if (z.avail_in == 0)
                break;  // data ended before the final block
        }
        z.next_out = output;
        z.avail_out = sizeof output;
        status = inflate(&z, Z_NO_FLUSH);
        // The unused room subtracted from the buffer size gives the bytes produced by this call.
        out.Append(output, sizeof output - z.avail_out);
        if (status == Z_BUF_ERROR && z.avail_in > 0)
            status = Z_OK;
    }
    inflateEnd(&z);
    // Only the end of the final block counts as success; a stream cut short leaves another status.
    return status == Z_STREAM_END && !out.overlong();
}

}  // namespace kickoff
