#include "platform/zep/zepbody.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

ZepBodyBytes::ZepBodyBytes(ZepBodyBytes&& other) noexcept
    : bytes_(std::move(other.bytes_)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ZepBodyBytes& ZepBodyBytes::operator=(ZepBodyBytes&& other) noexcept {
    if (this != &other) {
        bytes_ = std::move(other.bytes_);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

void ZepBodyBytes::Resize(size_t size) {
    if (size > capacity_) {
        auto grown = std::make_unique_for_overwrite<uint8_t[]>(size);
        if (size_ > 0)
            std::memcpy(grown.get(), bytes_.get(), size_);
        bytes_ = std::move(grown);
        capacity_ = size;
    }
    size_ = size;
}

ZepBodyBytes ZepBodyStore::Take(size_t length) {
    std::lock_guard lock(mutex_);
    if (kept_.empty())
        return {};
    auto fits = kept_.end();
    auto largest = kept_.begin();
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if (it->Capacity() >= length && (fits == kept_.end() || it->Capacity() < fits->Capacity()))
            fits = it;
        if (it->Capacity() > largest->Capacity())
            largest = it;
    }
    auto chosen = fits != kept_.end() ? fits : largest;
    ZepBodyBytes bytes = std::move(*chosen);
    kept_.erase(chosen);
    return bytes;
}

void ZepBodyStore::Give(ZepBodyBytes bytes) {
    if (bytes.Capacity() < kSmallestKept || bytes.Capacity() > kLargestKept)
        return;
    bytes.Resize(0);
    std::lock_guard lock(mutex_);
    if (kept_.size() < kKept) {
        kept_.push_back(std::move(bytes));
        return;
    }
    // Full: the larger storage stays, so that large frames keep finding room. What goes is
    // freed after the lock.
    auto smallest = std::min_element(kept_.begin(), kept_.end(), [](const auto& a, const auto& b) {
        return a.Capacity() < b.Capacity();
    });
    if (smallest->Capacity() < bytes.Capacity())
        std::swap(*smallest, bytes);
}

size_t ZepBodyStore::KeptBytes() const {
    std::lock_guard lock(mutex_);
    size_t total = 0;
    for (const auto& b : kept_)
        total += b.Capacity();
    return total;
}

void ZepArrival::Arrived(size_t bytes) {
    // Stored, then the sleeper looked for: a reader that goes to sleep in between sees the
    // bytes when it checks under the lock.
    arrived_.store(bytes, std::memory_order_seq_cst);
    if (sleeping_.load(std::memory_order_seq_cst)) {
        std::lock_guard lock(mutex_);
        cv_.notify_all();
    }
}

void ZepArrival::End() {
    ended_.store(true, std::memory_order_seq_cst);
    std::lock_guard lock(mutex_);
    cv_.notify_all();
}

namespace {

// How long a reader that has caught up looks again before it sleeps: while a frame streams
// in, the reading thread stores each read of the socket a few microseconds apart, far sooner
// than a sleeping thread wakes.
constexpr auto kSpinFor = std::chrono::microseconds(20);

inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

}  // namespace

size_t ZepArrival::Await(size_t count) {
    if (!Has(count)) {
        const auto until = std::chrono::steady_clock::now() + kSpinFor;
        do {
            for (int i = 0; i < 32 && !Has(count); ++i)
                Relax();
        } while (!Has(count) && std::chrono::steady_clock::now() < until);
    }
    if (!Has(count)) {
        uint32_t levels = 0;
        const bool letGo = lock_ && lock_(2, &levels, nullptr);
        {
            std::unique_lock lock(mutex_);
            sleeping_.store(true, std::memory_order_seq_cst);
            cv_.wait(lock, [&] { return Has(count); });
            sleeping_.store(false, std::memory_order_relaxed);
        }
        if (letGo)
            lock_(3, &levels, nullptr);
    }
    return arrived_.load(std::memory_order_acquire);
}
