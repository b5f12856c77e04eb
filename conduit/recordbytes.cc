/*
 * Walks a span of bytes forward, as big-endian numbers and zero-terminated texts, with one sticky
 * failure flag per reader or writer. Take and Room test the space before a byte is touched and do
 * not move the position themselves; their callers do.
 */
#include "conduit/recordbytes.h"

#include <algorithm>

bool RecordReader::Take(size_t count) {
    if (!ok_ || count > Remaining()) {
        ok_ = false;
        return false;
    }
    return true;
}

uint8_t RecordReader::Get8() {
    return Take(1) ? bytes_[position_++] : 0;
}

uint16_t RecordReader::Get16() {
    if (!Take(2))
        return 0;
    const uint16_t v = static_cast<uint16_t>((bytes_[position_] << 8) | bytes_[position_ + 1]);
    position_ += 2;
    return v;
}

uint32_t RecordReader::Get32() {
    // Two statements, not one expression, since the high half must be read first.
    const uint32_t high = Get16();
    const uint32_t low = Get16();
    // If only the first half was there, it is dropped and not returned as a number.
    return ok_ ? (high << 16) | low : 0;
}

std::string RecordReader::GetText() {
    if (!ok_)
        return {};
    const auto begin = bytes_.begin() + static_cast<std::ptrdiff_t>(position_);
    const auto zero = std::find(begin, bytes_.end(), uint8_t{0});
    if (zero == bytes_.end()) {
        ok_ = false;
        return {};
    }
    std::string text(begin, zero);
    position_ += text.size() + 1;
    return text;
}

void RecordReader::Skip(size_t count) {
    if (Take(count))
        position_ += count;
}

bool RecordWriter::Room(size_t count) {
    // size_ never exceeds the block, so the subtraction cannot wrap, whereas size_ + count could
    // for a huge count.
    if (!ok_ || count > block_.size() - size_) {
        ok_ = false;
        return false;
    }
    return true;
}

void RecordWriter::Put8(uint8_t v) {
    if (Room(1))
        block_[size_++] = v;
}

void RecordWriter::Put16(uint16_t v) {
    if (!Room(2))
        return;
    block_[size_++] = static_cast<uint8_t>(v >> 8);
    block_[size_++] = static_cast<uint8_t>(v);
}

void RecordWriter::Put32(uint32_t v) {
    // Asked for as a whole, so that a failing write leaves no half number behind.
    if (!Room(4))
        return;
    Put16(static_cast<uint16_t>(v >> 16));
    Put16(static_cast<uint16_t>(v));
}

void RecordWriter::PutText(std::string_view text) {
    if (!Room(text.size() + 1))
        return;
    std::copy(text.begin(), text.end(), block_.begin() + static_cast<std::ptrdiff_t>(size_));
    size_ += text.size();
    block_[size_++] = 0;
}

void RecordWriter::Patch32(size_t at, uint32_t v) {
    if (!ok_ || at + 4 > size_)
        return;
    for (size_t i = 0; i < 4; ++i)
        block_[at + i] = static_cast<uint8_t>(v >> (8 * (3 - i)));
}
