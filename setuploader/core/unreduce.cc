// Methods 2-5, reduced with factors 1-4: a byte stream coded against per-byte follower sets,
// then expanded by a DLE (144) escape that introduces literal 144s and back-references.
#include <array>

#include "setuploader/core/member_decoders.h"

namespace kickoff {
namespace {

constexpr uint8_t kDle = 144;
constexpr int kMaxFollowers = 32;

struct FollowerSet {
    int count = 0;
    std::array<uint8_t, kMaxFollowers> bytes{};
};

// Bits needed to index a follower set of n entries.
int IndexBits(int n) {
    int bits = 1;
    while ((1 << bits) < n)
        ++bits;
    return bits;
}

// State machine over the decoded bytes: 0 plain, 1 after the escape, 2 awaiting extra length, 3
// awaiting the low distance byte. Its state lasts between calls, so one Expander must see the
// whole member.
class Expander {
  public:
    Expander(MemberOutput& out, int factor)
        : out_(out), factor_(factor), lengthMask_(0xFF >> factor) {}

    void Take(uint8_t c) {
        switch (state_) {
            case 0:
                if (c == kDle)
                    state_ = 1;
                else
                    out_.Put(c);
                break;
            case 1:
                if (c == 0) {
                    out_.Put(kDle);
                    state_ = 0;
                } else {
                    v_ = c;
                    // The low bits hold the length and the top factor bits the high part of the
                    // distance. A length field of all ones means that another byte is added to it.
                    length_ = c & lengthMask_;
                    state_ = length_ == lengthMask_ ? 2 : 3;
                }
                break;
            case 2:
                length_ += c;
                state_ = 3;
                break;
            default: {
                // With factor 1, the bytes 144, 133, 9 give length 133 & 127 = 5 and distance (1
                // << 8) + 9 + 1 = 266, so 8 bytes are copied from 266 back.
                uint32_t distance = ((static_cast<uint32_t>(v_) >> (8 - factor_)) << 8) + c + 1;
                out_.CopyBack(distance, length_ + 3);
                state_ = 0;
                break;
            }
        }
    }

  private:
    MemberOutput& out_;
    int factor_;
    uint32_t lengthMask_;
    int state_ = 0;
    uint8_t v_ = 0;
    uint32_t length_ = 0;
};

}  // namespace

bool Unreduce(MemberInput& in, MemberOutput& out, int factor) {
    if (factor < 1 || factor > 4)
        return false;
    std::array<FollowerSet, 256> sets;
    // The sets are stored from byte 255 down to 0, and all of them precede the coded data.
    for (int i = 255; i >= 0; --i) {
        int n = in.Bits(6);
        if (n < 0 || n > kMaxFollowers)
            return false;
        sets[i].count = n;
        for (int j = 0; j < n; ++j) {
            int b = in.Bits(8);
            if (b < 0)
                return false;
            sets[i].bytes[j] = static_cast<uint8_t>(b);
        }
    }
    Expander expander(out, factor);
    uint8_t last = 0;
    while (out.WantsMore()) {
        const FollowerSet& set = sets[last];
        int c;
        if (set.count == 0) {
            c = in.Bits(8);
        } else {
            // A 1 bit introduces a full 8-bit byte, a 0 bit an index into the follower set.
            int literal = in.Bits(1);
            if (literal < 0)
                break;
            if (literal) {
                c = in.Bits(8);
            } else {
                int index = in.Bits(IndexBits(set.count));
                // Index widths round up, so 3 entries read 2 bits and an index of 3 is malformed.
                // The end of data gives -1, which passes here and stops the loop below.
                if (index >= set.count)
                    return false;
                c = index < 0 ? -1 : set.bytes[index];
            }
        }
        if (c < 0)
            break;
        // The next set is chosen by the coded byte, before expansion, not by the last byte
        // written.
        last = static_cast<uint8_t>(c);
        expander.Take(last);
    }
    // Input that runs out early still returns true, leaving the output short of its stated size.
    return !in.failed();
}

}  // namespace kickoff
