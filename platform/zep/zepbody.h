// The bytes of frame bodies as the connection reads them. The socket writes every byte before
// anyone reads it, so storage is never zeroed first; and served bodies hand their storage on to
// the next frames of the same acceptor (or bridge), so that a stream of large frames reuses
// memory that is already mapped instead of growing, copying and faulting in a fresh buffer for
// each one. What is kept is bounded in count and size, whatever the peers announce.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

class ZepBodyBytes {
  public:
    ZepBodyBytes() = default;
    ZepBodyBytes(ZepBodyBytes&& other) noexcept;
    ZepBodyBytes& operator=(ZepBodyBytes&& other) noexcept;

    uint8_t* data() { return bytes_.get(); }
    const uint8_t* data() const { return bytes_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t Capacity() const { return capacity_; }
    operator std::span<const uint8_t>() const { return {bytes_.get(), size_}; }

    // Grows or shrinks to `size` bytes, keeping those already there; new bytes are unset.
    void Resize(size_t size);

  private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

class ZepBodyStore {
  public:
    static constexpr size_t kKept = 2;
    static constexpr size_t kLargestKept = 4u << 20;
    // Smaller storage is not worth a lock: small bodies take fresh storage anyway.
    static constexpr size_t kSmallestKept = 4097;

    // Empty storage for a body of `length` bytes: the smallest kept buffer that holds it, else
    // the largest kept, else none (the body then grows as its bytes arrive).
    ZepBodyBytes Take(size_t length);
    // Keeps the storage of a body that is done with, if it is worth keeping.
    void Give(ZepBodyBytes bytes);
    size_t KeptBytes() const;

  private:
    mutable std::mutex mutex_;
    std::vector<ZepBodyBytes> kept_;
};
