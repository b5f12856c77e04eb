// TwRowPipe: rows of a storage handed from the thread that reads them to a few that read the
// records in them, a batch of rows at a time, and what those make of the batches taken in in
// their order. The filling side takes an empty batch, fills it and hands it over; each reading
// side takes the next full one, reads it into its `decoded` part and says so. Whoever says so
// while the oldest batch not yet taken in is read becomes the one taker: it takes that batch
// in and gives it back, and is handed the next one as long as that is read too. So batches are
// read at once and taken in one at a time, in the order they were handed.
//
// A taker that cannot take a batch in whole stops the pipe: the batch and every one handed
// after it stay in the pipe, the readers take no more, and the filling side gets no empty
// batch; once it has closed the pipe and the readers have ended, it takes what is left.
//
//   TwRowPipe<Decoded> pipe;
//   std::thread reader([&] {
//       while (auto* batch = pipe.TakeFull()) {
//           ... read batch->rows into batch->decoded ...
//           for (auto* next = pipe.Read(batch); next; next = pipe.TakenIn(next))
//               ... take next->decoded in ...
//       }
//   });
//   auto* batch = pipe.TakeEmpty();
//   ... fill it ...
//   pipe.Hand(batch);
//   pipe.Close();
//   reader.join();
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

// Memory of a pipe's batches, taken from the system and given back to it when the pipe is gone:
// a load's batches are its largest passing use of memory, which the heap would keep. For a few
// large blocks only.
template <class T>
struct TwPipeAllocator {
    using value_type = T;
    TwPipeAllocator() = default;
    template <class U>
    TwPipeAllocator(const TwPipeAllocator<U>&) {}
    T* allocate(size_t n) {
        void* block = ::mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t n) { ::munmap(block, n * sizeof(T)); }
    friend bool operator==(const TwPipeAllocator&, const TwPipeAllocator&) { return true; }
};
template <class T>
using TwPipeVector = std::vector<T, TwPipeAllocator<T>>;

// `Decoded` has clear() and reserve(rows).
template <class Decoded>
class TwRowPipe {
  public:
    // Each on lines of its own: the filling side writes one while the readers write others.
    struct alignas(64) Batch {
        TwPipeVector<uint8_t> bytes;  // each row's name, then its stream
        struct Row {
            uint32_t nameEnd;  // in bytes
            uint32_t end;
        };
        TwPipeVector<Row> rows;
        Decoded decoded;
        bool read = false;
    };
    // Large enough that waking a reader for each batch costs the filling side little, and
    // enough of them that the filling side writes into lines the readers no longer hold.
    static constexpr size_t kRows = 2048;
    static constexpr size_t kBatches = 32;

    // For about `rows` rows of `rowBytes` bytes, names included (longer ones grow their
    // batch): fewer rows go round fewer batches, whose memory is then made for fewer.
    TwRowPipe(size_t rows, size_t rowBytes) {
        const size_t count = std::clamp<size_t>(rows / (kRows * 2), 4, kBatches);
        for (size_t i = 0; i < count; ++i) {
            Batch& batch = batches_[i];
            batch.bytes.reserve(kRows * rowBytes);
            batch.rows.reserve(kRows);
            batch.decoded.reserve(kRows);
            free_.push_back(&batch);
        }
    }

    // The filling side. Null once the pipe has stopped.
    Batch* TakeEmpty() {
        std::unique_lock lock(mutex_);
        emptied_.wait(lock, [&] { return !free_.empty() || stopped_; });
        if (stopped_)
            return nullptr;
        // The one given back longest ago.
        Batch* batch = free_.front();
        free_.pop_front();
        return batch;
    }
    // An empty batch, or when there is none, a full one no reader has taken yet, for the
    // filling side to read itself (`full` says which); null once the pipe has stopped. So the
    // filling side never waits while there are rows to read.
    Batch* TakeEmptyOrFull(bool& full) {
        std::unique_lock lock(mutex_);
        emptied_.wait(lock, [&] { return !free_.empty() || taken_ < handed_.size() || stopped_; });
        if (stopped_)
            return nullptr;
        full = free_.empty();
        if (full)
            return handed_[taken_++];
        Batch* batch = free_.front();
        free_.pop_front();
        return batch;
    }
    void Hand(Batch* batch) {
        {
            std::lock_guard lock(mutex_);
            handed_.push_back(batch);
        }
        filled_.notify_one();
    }
    void Close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        filled_.notify_all();
    }
    // Once closed and the readers have ended: the batches not taken in, in the order handed.
    std::deque<Batch*> Left() {
        std::lock_guard lock(mutex_);
        taken_ = 0;
        return std::exchange(handed_, {});
    }

    // The reading side: the next batch to read, or null once the pipe is closed and every
    // batch taken, or stopped.
    Batch* TakeFull() {
        std::unique_lock lock(mutex_);
        filled_.wait(lock, [&] { return taken_ < handed_.size() || closed_ || stopped_; });
        if (stopped_ || taken_ == handed_.size())
            return nullptr;
        return handed_[taken_++];
    }
    // Says the batch is read: the oldest batch to take in when the caller is now the taker.
    Batch* Read(Batch* batch) {
        std::lock_guard lock(mutex_);
        batch->read = true;
        if (taking_)
            return nullptr;
        return NextToTake();
    }
    // The taker gives the batch back taken in: the next one to take in, or null.
    Batch* TakenIn(Batch* batch) {
        batch->bytes.clear();
        batch->rows.clear();
        batch->decoded.clear();
        Batch* next = nullptr;
        {
            std::lock_guard lock(mutex_);
            handed_.pop_front();
            --taken_;
            batch->read = false;
            free_.push_back(batch);
            taking_ = false;
            next = NextToTake();
        }
        emptied_.notify_one();
        return next;
    }
    // The taker leaves the batch, and every one after it, to the filling side.
    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
            taking_ = false;
        }
        filled_.notify_all();
        emptied_.notify_all();
    }

  private:
    // Under the lock.
    Batch* NextToTake() {
        if (stopped_ || taken_ == 0 || !handed_.front()->read)
            return nullptr;
        taking_ = true;
        return handed_.front();
    }

    std::mutex mutex_;
    std::condition_variable filled_;   // readers wait on it
    std::condition_variable emptied_;  // the filling side waits on it
    std::array<Batch, kBatches> batches_;
    std::deque<Batch*> free_;
    std::deque<Batch*> handed_;  // not yet taken in, in order; the first `taken_` given out
    size_t taken_ = 0;
    bool taking_ = false;  // a reader is taking a batch in
    bool closed_ = false;
    bool stopped_ = false;
};
