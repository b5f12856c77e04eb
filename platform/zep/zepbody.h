// The bytes of frame bodies as the connection reads them. The socket writes every byte before
// anyone reads it, so storage is never zeroed first; and served bodies hand their storage on to
// the next frames of the same acceptor (or bridge), so that a stream of large frames reuses
// memory that is already mapped instead of growing, copying and faulting in a fresh buffer for
// each one. What is kept is bounded in count and size, whatever the peers announce.
//
// A large call is served while its frame still arrives (ZepArrival): the reading thread
// publishes how far the bytes have come, and the serving thread reads up to there and waits
// for more, so that decoding overlaps the transfer instead of following it.
#pragma once

#include <atomic>
#include <condition_variable>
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

// The progress of a frame body that is served while it arrives. The reading thread stores how
// many bytes are there (and how many it counted against the budgets) and ends it when it reads
// no more of it: all of it, or the connection closed. The storage the bytes go to belongs to
// the served body, which must not let it go before the end (AwaitEnd).
class ZepArrival {
  public:
    // The host's lock callback of the connection (zepconnection.h), or null.
    using LockCallback = bool (*)(int32_t operation, void*, void*);
    explicit ZepArrival(LockCallback lock) : lock_(lock) {}
    ZepArrival(const ZepArrival&) = delete;
    ZepArrival& operator=(const ZepArrival&) = delete;

    // The reading thread's side.
    void Arrived(size_t bytes);
    void Granted(size_t bytes) { granted_.store(bytes, std::memory_order_relaxed); }
    void End();

    // Bytes there now.
    size_t Ready() const { return arrived_.load(std::memory_order_acquire); }
    // Waits until `count` bytes are there or none more will come; answers how many are there.
    // A wait that is more than a moment lets go of the host's lock meanwhile, so that a peer
    // sending slowly does not hold the host up.
    size_t Await(size_t count);
    void AwaitEnd() { Await(SIZE_MAX); }
    // Bytes counted against the budgets; final once ended.
    size_t GrantedBytes() const { return granted_.load(std::memory_order_relaxed); }

  private:
    // Sequentially consistent, as the stores of the reading thread: a reader that goes to sleep
    // stores that it does and then looks, the reading thread stores the bytes and then looks
    // for a sleeper, and with a weaker load both could miss the other's store.
    bool Has(size_t count) const {
        return arrived_.load(std::memory_order_seq_cst) >= count ||
               ended_.load(std::memory_order_seq_cst);
    }

    std::atomic<size_t> arrived_{0};
    std::atomic<size_t> granted_{0};
    std::atomic<bool> ended_{false};
    std::atomic<bool> sleeping_{false};
    std::mutex mutex_;
    std::condition_variable cv_;
    LockCallback lock_;
};
