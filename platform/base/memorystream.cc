/*
 * Keeps the buffer, its position and the base class's shortcuts in step. Inline reads and appends
 * bypass this class, so an operation that depends on the position first calls TakeWindow to count
 * them. Each operation ends in OpenWindow, which publishes fresh pointers or the append sink.
 */
#include "platform/base/memorystream.h"

#include <algorithm>
#include <cstring>

MemoryStream::MemoryStream(size_t initialCapacity, size_t growBy)
    : growBy_(growBy == 0 ? 1 : growBy) {
    bytes_.reserve(initialCapacity);
    OpenWindow();
}

MemoryStream::MemoryStream(std::span<const uint8_t> contents)
    : bytes_(contents.begin(), contents.end()), growBy_(64) {
    OpenWindow();
}

void MemoryStream::OpenWindow() {
    appending_ = position_ == bytes_.size();
    SetAppendSink(appending_ ? &bytes_ : nullptr);
    if (appending_)
        SetReadWindow(nullptr, nullptr);  // nothing to read, and appends may move the bytes
    else
        SetReadWindow(bytes_.data() + position_, bytes_.data() + bytes_.size());
}

std::vector<uint8_t> MemoryStream::TakeBytes() {
    std::vector<uint8_t> out;
    // Swapping leaves bytes_ empty with no reserved capacity, so the next write goes through
    // DoWrite.
    out.swap(bytes_);
    position_ = 0;
    OpenWindow();
    return out;
}

// The contents must not point into this stream's own buffer, which assign overwrites.
void MemoryStream::SetContents(std::span<const uint8_t> contents) {
    bytes_.assign(contents.begin(), contents.end());
    position_ = 0;
    OpenWindow();
}

void MemoryStream::Clear() {
    bytes_.clear();
    position_ = 0;
    OpenWindow();
}

bool MemoryStream::Seek(uint64_t position) {
    TakeWindow();
    if (position > bytes_.size()) {
        // Needed on failure too: TakeWindow has already counted the bytes read, and the old window
        // would count them again.
        OpenWindow();
        return false;
    }
    position_ = static_cast<size_t>(position);
    OpenWindow();
    return true;
}

size_t MemoryStream::DoRead(void* data, size_t size) {
    TakeWindow();
    const size_t n = std::min(size, bytes_.size() - position_);
    if (n > 0)
        std::memcpy(data, bytes_.data() + position_, n);
    position_ += n;
    OpenWindow();
    return n;
}

size_t MemoryStream::DoWrite(const void* data, size_t size) {
    TakeWindow();
    // Reopens on every exit, including an exception from growing the buffer.
    struct Reopen {
        MemoryStream* stream;
        ~Reopen() { stream->OpenWindow(); }
    } reopen{this};
    const size_t end = position_ + size;
    // Grows by at least half: one byte more than a full 512 reserves 768, which keeps repeated
    // appends cheap.
    if (end > bytes_.capacity())
        bytes_.reserve(std::max(end, bytes_.capacity() + std::max(growBy_, bytes_.capacity() / 2)));
    const auto* from = static_cast<const uint8_t*>(data);
    if (position_ == bytes_.size()) {
        bytes_.insert(bytes_.end(), from, from + size);  // appending: nothing zeroed first
    } else {
        // Writing 4 bytes at position 8 of 10 extends the buffer to 12 before copying over the
        // last two.
        if (end > bytes_.size())
            bytes_.resize(end);
        std::memcpy(bytes_.data() + position_, data, size);
    }
    position_ = end;
    return size;
}
