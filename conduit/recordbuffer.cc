/*
 * Keeps the sync header in step with the block it describes: whenever the block changes size,
 * capacity and data pointer are set anew, because the vector may have moved its bytes.
 */
#include "conduit/recordbuffer.h"

#include <algorithm>
#include <cassert>

RecordBuffer::RecordBuffer(uint8_t handle) : block_(kBlockSize) {
    raw_.handle = handle;
    raw_.capacity = kBlockSize;
    raw_.data = block_.data();
}

std::span<const uint8_t> RecordBuffer::Data() const {
    return {block_.data(), std::min<size_t>(raw_.size, block_.size())};
}

void RecordBuffer::SetSize(uint32_t size) {
    assert(size <= block_.size() && "a record larger than its block");
    raw_.size = std::min<uint32_t>(size, static_cast<uint32_t>(block_.size()));
}

void RecordBuffer::Shrink() {
    std::vector<uint8_t> exact(block_.begin(), block_.begin() + Data().size());
    // Moving in a second vector frees the old block; resizing down would keep its memory
    // allocated.
    block_ = std::move(exact);
    raw_.capacity = static_cast<uint16_t>(block_.size());
    raw_.data = block_.data();
}

void RecordBuffer::Grow() {
    block_.resize(kBlockSize);
    raw_.capacity = kBlockSize;
    raw_.data = block_.data();
}

CategoryBlockBuffer::CategoryBlockBuffer(std::string_view databaseName) : block_(kBlockSize) {
    // Leaves the last byte of the name field unwritten.
    const size_t n = std::min(databaseName.size(), sizeof raw_.name - 1);
    std::copy_n(databaseName.begin(), n, raw_.name);
    raw_.capacity = kCapacity;
    raw_.data = block_.data();
}
