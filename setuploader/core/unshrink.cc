// Method 1, shrunk: LZW with codes of 9 to 13 bits. Code 256 announces a control code: 1 widens
// the codes by one bit, 2 frees every leaf of the dictionary (a partial clear); new strings take
// the lowest free code.
#include <vector>

#include "setuploader/core/member_decoders.h"

namespace kickoff {
namespace {

constexpr int kMaxBits = 13;
constexpr int kTableSize = 1 << kMaxBits;
constexpr int kControl = 256;
constexpr int kFirstFree = 257;

class Dictionary {
  public:
    Dictionary() : prefix_(kTableSize), suffix_(kTableSize), used_(kTableSize, false) {
        for (int i = 0; i < 256; ++i) {
            suffix_[i] = static_cast<uint8_t>(i);
            used_[i] = true;
        }
    }

    bool Defined(int code) const { return code < 256 || (code >= kFirstFree && used_[code]); }

    // Writes the string of code into out (reversed order in stack_).
    bool Emit(int code, MemberOutput& out) {
        stack_.clear();
        while (code >= kFirstFree) {
            if (!used_[code] || stack_.size() >= kTableSize)
                return false;
            stack_.push_back(suffix_[code]);
            code = prefix_[code];
        }
        if (code == kControl)
            return false;
        stack_.push_back(static_cast<uint8_t>(code));
        first_ = stack_.back();
        for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
            out.Put(*it);
        return true;
    }

    uint8_t first() const { return first_; }
    int nextFree() const { return nextFree_; }

    void Add(int prefix, uint8_t suffix) {
        if (nextFree_ >= kTableSize)
            return;  // full: strings are no longer added
        prefix_[nextFree_] = static_cast<uint16_t>(prefix);
        suffix_[nextFree_] = suffix;
        used_[nextFree_] = true;
        FindFree(nextFree_ + 1);
    }

    void PartialClear() {
        std::vector<bool> hasChild(kTableSize, false);
        for (int c = kFirstFree; c < kTableSize; ++c)
            if (used_[c])
                hasChild[prefix_[c]] = true;
        for (int c = kFirstFree; c < kTableSize; ++c)
            if (used_[c] && !hasChild[c])
                used_[c] = false;
        FindFree(kFirstFree);
    }

  private:
    void FindFree(int from) {
        nextFree_ = from;
        while (nextFree_ < kTableSize && used_[nextFree_])
            ++nextFree_;
    }

    std::vector<uint16_t> prefix_;
    std::vector<uint8_t> suffix_;
    std::vector<bool> used_;
    std::vector<uint8_t> stack_;
    uint8_t first_ = 0;
    int nextFree_ = kFirstFree;
};

}  // namespace

bool Unshrink(MemberInput& in, MemberOutput& out) {
    Dictionary dict;
    int bits = 9;
    int old = in.Bits(bits);
    if (old < 0)
        return !in.failed() && !out.WantsMore();
    if (old >= 256)
        return false;
    out.Put(static_cast<uint8_t>(old));
    uint8_t oldFirst = static_cast<uint8_t>(old);
    while (out.WantsMore()) {
        int code = in.Bits(bits);
        if (code < 0)
            break;
        if (code == kControl) {
            int control = in.Bits(bits);
            if (control == 1 && bits < kMaxBits) {
                ++bits;
            } else if (control == 2) {
                dict.PartialClear();
            } else {
                return false;
            }
            continue;
        }
        if (dict.Defined(code)) {
            if (!dict.Emit(code, out))
                return false;
            dict.Add(old, dict.first());
        } else {
            // The code being defined right now: the previous string plus its own first byte.
            if (code != dict.nextFree())
                return false;
            dict.Add(old, oldFirst);
            if (!dict.Emit(code, out))
                return false;
        }
        oldFirst = dict.first();
        old = code;
    }
    return !in.failed();
}

}  // namespace kickoff
