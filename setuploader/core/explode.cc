// Method 6, imploded: LZ77 over a 4K or 8K window with Shannon-Fano coded lengths, distance high
// bits and (optionally) literals. The trees arrive as run-length coded bit lengths; codes are
// canonical over the inverted bits, read one at a time from the most significant end.
#include <array>
#include <vector>

#include "setuploader/core/member_decoders.h"

namespace kickoff {
namespace {

constexpr int kMaxCodeLength = 16;

class Tree {
  public:
    // Reads a coded tree of `symbols` entries; false when it is malformed.
    bool Read(MemberInput& in, int symbols) {
        int bytes = in.Bits(8);
        if (bytes < 0)
            return false;
        std::vector<int> lengths;
        for (int i = 0; i <= bytes; ++i) {
            int b = in.Bits(8);
            if (b < 0)
                return false;
            int length = (b & 0x0F) + 1;
            int repeat = (b >> 4) + 1;
            if (static_cast<int>(lengths.size()) + repeat > symbols)
                return false;
            lengths.insert(lengths.end(), repeat, length);
        }
        if (static_cast<int>(lengths.size()) != symbols)
            return false;
        count_.fill(0);
        for (int l : lengths)
            ++count_[l];
        int left = 1;
        for (int l = 1; l <= kMaxCodeLength; ++l) {
            left = (left << 1) - count_[l];
            if (left < 0)
                return false;  // over-subscribed
        }
        std::array<int, kMaxCodeLength + 2> offset{};
        for (int l = 1; l <= kMaxCodeLength; ++l)
            offset[l + 1] = offset[l] + count_[l];
        symbol_.assign(symbols, 0);
        for (int s = 0; s < symbols; ++s)
            symbol_[offset[lengths[s]]++] = static_cast<uint16_t>(s);
        return true;
    }

    // The next symbol, or -1 at the end of the data or on a code that is not in the tree.
    int Decode(MemberInput& in) const {
        int code = 0;
        int first = 0;
        int index = 0;
        for (int l = 1; l <= kMaxCodeLength; ++l) {
            int bit = in.Bits(1);
            if (bit < 0)
                return -1;
            code |= bit ^ 1;
            int count = count_[l];
            if (code - first < count)
                return symbol_[index + code - first];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

  private:
    std::array<int, kMaxCodeLength + 1> count_{};
    std::vector<uint16_t> symbol_;
};

}  // namespace

bool Explode(MemberInput& in, MemberOutput& out, uint16_t flags) {
    const bool bigWindow = (flags & 2) != 0;
    const bool literalTree = (flags & 4) != 0;
    const int lowBits = bigWindow ? 7 : 6;
    const uint32_t minLength = literalTree ? 3 : 2;
    Tree literals, lengths, distances;
    if (literalTree && !literals.Read(in, 256))
        return false;
    if (!lengths.Read(in, 64) || !distances.Read(in, 64))
        return false;
    while (out.WantsMore()) {
        int flag = in.Bits(1);
        if (flag < 0)
            break;
        if (flag) {
            int c = literalTree ? literals.Decode(in) : in.Bits(8);
            if (c < 0)
                break;
            out.Put(static_cast<uint8_t>(c));
            continue;
        }
        int low = in.Bits(lowBits);
        int high = distances.Decode(in);
        if (low < 0 || high < 0)
            break;
        uint32_t distance = ((static_cast<uint32_t>(high) << lowBits) | low) + 1;
        int length = lengths.Decode(in);
        if (length < 0)
            break;
        if (length == 63) {
            int extra = in.Bits(8);
            if (extra < 0)
                break;
            length += extra;
        }
        out.CopyBack(distance, static_cast<uint32_t>(length) + minLength);
    }
    return !in.failed();
}

}  // namespace kickoff
