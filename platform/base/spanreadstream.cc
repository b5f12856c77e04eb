/*
 * Serves reads from a borrowed span, adding what was taken from the read window to position_
 * before each seek or read and opening a new window afterwards.
 */
#include "platform/base/spanreadstream.h"

#include <algorithm>
#include <cstring>

SpanReadStream::SpanReadStream(std::span<const uint8_t> bytes) : bytes_(bytes) {
    OpenWindow();
}

bool SpanReadStream::Seek(uint64_t position) {
    TakeWindow();
    const bool inside = position <= bytes_.size();
    if (inside)
        position_ = static_cast<size_t>(position);
    // Reopened after a refused seek too, at the unchanged position.
    OpenWindow();
    return inside;
}

size_t SpanReadStream::DoRead(void* data, size_t size) {
    TakeWindow();
    const size_t n = std::min(size, bytes_.size() - position_);
    if (n > 0)
        std::memcpy(data, bytes_.data() + position_, n);
    position_ += n;
    OpenWindow();
    return n;
}

size_t SpanReadStream::DoWrite(const void*, size_t) {
    return 0;
}
