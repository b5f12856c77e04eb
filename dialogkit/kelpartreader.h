// KelPartReader: reads a control class's own record part at the record's read position: a
// flags word, then the fields whose bits are set, in bit order. Each getter reads the next
// field only when its bit is set; Finish moves the record past what was read.
//
//   KelPartReader part(*Resource());
//   if (part.Has(0)) text_ = part.String();
//   if (part.Has(1)) wordBreak_ = part.Flag();
//   part.Finish();
#pragma once

#include <cstdint>
#include <span>

#include "platform/base/resourcerecord.h"
#include "platform/obj/zepstring.h"

class KelPartReader {
  public:
    // Reads the flags word; a part without one reads its fields with `flagsWord` false.
    explicit KelPartReader(ResourceRecord& record, bool flagsWord = true)
        : record_(record), in_(record) {
        if (flagsWord) {
            flags_ = in_.Word(0);
            offset_ = 2;
        }
    }
    bool Has(int bit) const { return (flags_ >> bit) & 1; }
    ZepString String() {
        auto s = in_.ReadString(offset_);
        offset_ += s.size;
        return ZepString(s.text, kTextEncodingUtf8);
    }
    // A flag: one word whose low byte counts.
    bool Flag() {
        bool on = in_.Byte(offset_) != 0;
        in_.Word(offset_);
        offset_ += 2;
        return on;
    }
    uint16_t Word() {
        uint16_t w = in_.Word(offset_);
        offset_ += 2;
        return w;
    }
    int32_t Number32() {
        auto n = static_cast<int32_t>(in_.Size32(offset_));
        offset_ += 4;
        return n;
    }
    std::span<const uint8_t> Nested() {
        auto nested = in_.Nested(offset_);
        offset_ += nested.size();
        return nested;
    }
    void Finish() { record_.Advance(offset_); }

  private:
    ResourceRecord& record_;
    ResourceReader in_;
    uint16_t flags_ = 0;
    size_t offset_ = 0;
};
