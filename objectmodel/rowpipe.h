// TwRowPipe: rows of a storage handed from the thread that reads them to one that reads the
// records in them, in their order, a few batches of rows at a time. The filling side takes an
// empty batch, fills it and hands it over; the reading side takes the full ones in order and
// gives them back emptied. Closing ends the reading side once it has taken every batch;
// stopping keeps the filling side from taking more empty ones.
//
//   TwRowPipe pipe;
//   std::thread reader([&] {
//       while (TwRowPipe::Batch* batch = pipe.TakeFull())
//           pipe.GiveBack(batch);
//   });
//   TwRowPipe::Batch* batch = pipe.TakeEmpty();
//   ... fill it ...
//   pipe.Hand(batch);
//   pipe.Close();
//   reader.join();
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

class TwRowPipe {
  public:
    // Each on lines of its own: the filling side writes one while the reading side reads
    // the one handed before.
    struct alignas(64) Batch {
        std::vector<uint8_t> bytes;
        std::vector<std::pair<uint32_t, size_t>> rows;  // record number, end of its bytes
    };
    static constexpr size_t kRows = 512;

    TwRowPipe() {
        for (Batch& batch : batches_)
            free_.push_back(&batch);
    }

    // The filling side. Null once the reading side has stopped.
    Batch* TakeEmpty() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !free_.empty() || stopped_; });
        if (stopped_)
            return nullptr;
        Batch* batch = free_.back();
        free_.pop_back();
        return batch;
    }
    void Hand(Batch* batch) {
        {
            std::lock_guard lock(mutex_);
            full_.push_back(batch);
        }
        changed_.notify_all();
    }
    void Close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        changed_.notify_all();
    }

    // The reading side: the next batch, or null once the pipe is closed and empty.
    Batch* TakeFull() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !full_.empty() || closed_; });
        if (full_.empty())
            return nullptr;
        Batch* batch = full_.front();
        full_.pop_front();
        return batch;
    }
    // Keeps the batches handed from now on, for the filling side to read once it has closed.
    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
    }
    void GiveBack(Batch* batch) {
        batch->bytes.clear();
        batch->rows.clear();
        {
            std::lock_guard lock(mutex_);
            free_.push_back(batch);
        }
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::array<Batch, 8> batches_;
    std::vector<Batch*> free_;
    std::deque<Batch*> full_;
    bool closed_ = false;
    bool stopped_ = false;
};
