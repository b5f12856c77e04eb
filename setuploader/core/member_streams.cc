/*
 * Moves member data between a file, a decoder and a sink through two buffers. MemberInput refills
 * its buffer from a bounded range, and MemberOutput uses its window both as history and as pending
 * output. Failures stay set on both sides, and the output needs a final Flush after decoding,
 * because its CRC covers only flushed bytes.
 */
#include "setuploader/core/member_streams.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

namespace kickoff {
namespace {
constexpr size_t kInputBuffer = 16384;
}

MemberInput::MemberInput(File& file, uint64_t start, uint64_t length)
    : file_(file), next_(start), remaining_(length), buffer_(kInputBuffer) {}

bool MemberInput::Fill() {
    if (remaining_ == 0 || failed_)
        return false;
    size_t want = static_cast<size_t>(std::min<uint64_t>(remaining_, buffer_.size()));
    // Reads at its own saved offset, so other use of the shared File between refills does no harm.
    if (!file_.ReadAt(next_, buffer_.data(), want)) {
        failed_ = true;
        return false;
    }
    next_ += want;
    remaining_ -= want;
    bufferPos_ = 0;
    bufferEnd_ = want;
    return true;
}

int MemberInput::NextByte() {
    if (bufferPos_ == bufferEnd_ && !Fill())
        return -1;
    return buffer_[bufferPos_++];
}

size_t MemberInput::ReadBlock(uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        if (bufferPos_ == bufferEnd_ && !Fill())
            break;
        size_t n = std::min(size - done, bufferEnd_ - bufferPos_);
        std::memcpy(data + done, &buffer_[bufferPos_], n);
        bufferPos_ += n;
        done += n;
    }
    return done;
}

// Bytes enter above the bits already held. With n at most 24, fewer than 24 bits are held before a
// byte is added, so 32 bits suffice.
int32_t MemberInput::Bits(int n) {
    while (bitCount_ < n) {
        int byte = NextByte();
        if (byte < 0)
            return -1;
        bitBuffer_ |= static_cast<uint32_t>(byte) << bitCount_;
        bitCount_ += 8;
    }
    int32_t value = static_cast<int32_t>(bitBuffer_ & ((1u << n) - 1));
    bitBuffer_ >>= n;
    bitCount_ -= n;
    return value;
}

MemberOutput::MemberOutput(ByteSink& sink, uint64_t expectedSize)
    : sink_(sink), expected_(expectedSize), window_(kWindowSize) {}

void MemberOutput::Put(uint8_t byte) {
    if (!WantsMore()) {
        overlong_ = overlong_ || total_ >= expected_;
        return;
    }
    window_[pos_++] = byte;
    ++total_;
    // The window must be flushed before it wraps, or new bytes would overwrite unwritten ones.
    if (pos_ == kWindowSize) {
        Flush();
        pos_ = 0;
        flushed_ = 0;
    }
}

// Goes byte by byte because source and target may overlap: distance 1 with length 5 repeats the
// last byte five times.
void MemberOutput::CopyBack(uint32_t distance, uint32_t length) {
    for (uint32_t i = 0; i < length && WantsMore(); ++i) {
        uint8_t byte = 0;
        if (distance <= total_ && distance <= kWindowSize)
            byte = window_[(pos_ + kWindowSize - distance) % kWindowSize];
        Put(byte);
    }
}

void MemberOutput::Append(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        if (total_ >= expected_) {
            overlong_ = true;
            return;
        }
        Put(data[i]);
    }
}

bool MemberOutput::Flush() {
    if (pos_ > flushed_) {
        const uint8_t* data = &window_[flushed_];
        size_t n = pos_ - flushed_;
        crc_ = static_cast<uint32_t>(crc32(crc_, data, static_cast<uInt>(n)));
        if (!sink_.Write(data, n))
            failed_ = true;
        flushed_ = pos_;
    }
    return !failed_;
}

}  // namespace kickoff
