// ZepBatchArena: memory for the many small parts of one batch (the texts and lists of records
// read together), carved out of a few large chunks instead of one allocation per part. Each
// part keeps its chunk alive: a chunk is freed when its last part is gone and the arena has
// moved on from it (or is gone itself), in whatever order and on whichever threads they go.
// Parts are plain memory; the types that live in them (ZepString::BuildIn, a TwSequence's
// room from ReserveIn) say which chunk to let go when they are destroyed.
//
//   ZepBatchArena arena;
//   ZepArenaChunk* chunk;
//   void* part = arena.Allocate(48, chunk);   // aligned for any object
//   ...
//   ZepBatchArena::ReleasePart(chunk);        // once, when the part is no longer used
//
// An arena is filled by one thread at a time; ReleasePart may run on any thread.
// A thread keeps a few full-size chunks it let go of for its next batches.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct ZepArenaChunk;

class ZepBatchArena {
  public:
    // `expectedBytes` sizes the first chunk (a batch that knows roughly what it holds takes no
    // larger chunk than it needs); later chunks grow up to a bound.
    explicit ZepBatchArena(size_t expectedBytes = 0) noexcept
        : next_(ChunkBytesFor(expectedBytes)) {}
    ZepBatchArena(const ZepBatchArena&) = delete;
    ZepBatchArena& operator=(const ZepBatchArena&) = delete;
    ~ZepBatchArena();

    // `bytes` of memory aligned for any object, and the chunk that holds it. The part counts
    // on its chunk until ReleasePart(chunk); memory that `parts` holders let go of apart counts
    // that many times, each calling ReleasePart once. A part too large to share a chunk well
    // gets one of its own.
    void* Allocate(size_t bytes, ZepArenaChunk*& chunk, uint32_t parts = 1) {
        if (bytes - 1 < kSharedPartsUpTo) {
            // The unused room starts 8 bytes past an alignment after a part AllocateSmall made.
            char* part = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(free_) + kAlign - 1) &
                                                 ~uintptr_t{kAlign - 1});
            const size_t room = (bytes + kAlign - 1) & ~(kAlign - 1);
            if (room <= static_cast<size_t>(end_ - part)) {
                free_ = part + room;
                given_ += parts;
                chunk = current_;
                return part;
            }
        }
        return AllocateInNewChunk(bytes, chunk, parts);
    }
    // As Allocate, the part aligned for 8 bytes only and rounded up to 8 (a text, a list whose
    // elements need no more), so that small parts made one after another pack closer.
    void* AllocateSmall(size_t bytes, ZepArenaChunk*& chunk, uint32_t parts = 1) {
        if (bytes - 1 < kSharedPartsUpTo) {
            const size_t room = (bytes + kSmallAlign - 1) & ~(kSmallAlign - 1);
            if (room <= static_cast<size_t>(end_ - free_)) {
                void* part = free_;
                free_ += room;
                given_ += parts;
                chunk = current_;
                return part;
            }
        }
        return AllocateInNewChunk(bytes, chunk, parts);
    }
    // Asks, for writing, for the `kPrefetchLines` lines that start `ahead` bytes past the
    // unused room (which may lie past the chunk's end: a prefetch changes nothing), for a
    // maker of many parts one after another whose writes would otherwise each wait for their
    // line. Always inline and without a loop: a prefetch is no side effect to the compiler,
    // which may drop calls and loops made only of them.
    static constexpr size_t kPrefetchLines = 5;
    [[gnu::always_inline]] void PrefetchForWrite(size_t ahead) const noexcept {
        const uintptr_t at = reinterpret_cast<uintptr_t>(free_) + ahead;
        static_assert(kPrefetchLines == 5);
        __builtin_prefetch(reinterpret_cast<const void*>(at), 1);
        __builtin_prefetch(reinterpret_cast<const void*>(at + 64), 1);
        __builtin_prefetch(reinterpret_cast<const void*>(at + 128), 1);
        __builtin_prefetch(reinterpret_cast<const void*>(at + 192), 1);
        __builtin_prefetch(reinterpret_cast<const void*>(at + 256), 1);
    }
    // For a holder that keeps, in place of its chunk's address, where its part lies in the
    // chunk: the bytes from `chunk` to `at`, the start of one of its parts (below
    // kMostFromChunk, never 0). ReleasePartAt(at, bytes) then lets go of the part.
    static size_t BytesFrom(const ZepArenaChunk* chunk, const void* at) noexcept {
        return static_cast<size_t>(static_cast<const char*>(at) -
                                   reinterpret_cast<const char*>(chunk));
    }
    static void ReleasePartAt(const void* at, size_t bytes) noexcept {
        ReleasePart(ChunkBefore(at, bytes));
    }
    // One part of `chunk` is no longer used; the chunk is freed once it was the last and the
    // arena no longer fills it. A thread counts the parts it lets go of one chunk in a row
    // and takes them off the chunk together: when it lets go of a part of another chunk, calls
    // FlushReleases, or ends.
    static void ReleasePart(ZepArenaChunk* chunk) noexcept {
        if (chunk == pending_.chunk) {  // inline: a batch's parts go in runs of one chunk
            ++pending_.parts;
            return;
        }
        ReleasePartOfAnother(chunk);
    }
    // Takes the parts this thread let go of off their chunk now (after destroying a batch,
    // so that its last chunk goes at once).
    static void FlushReleases() noexcept;
    // One more holder of a part of `chunk`, which the chunk counts as one more part: for a
    // copy of a part's holder that must keep the chunk whatever the part's other holders do.
    static void RetainPart(ZepArenaChunk* chunk) noexcept;
    static void RetainPartAt(const void* at, size_t bytes) noexcept {
        RetainPart(ChunkBefore(at, bytes));
    }
    // `parts` parts of `chunk` let go of at once, for a holder of many (a list of entries
    // whose parts it took on together).
    static void ReleaseParts(ZepArenaChunk* chunk, uint64_t parts) noexcept;

    // Chunks made so far (for tests and benchmarks).
    size_t ChunksMade() const { return chunksMade_; }

    // The largest chunk; parts above a quarter of it take a chunk of their own rather than
    // waste most of a shared one.
    static constexpr size_t kMaxChunk = 32u << 10;
    static constexpr size_t kSharedPartsUpTo = kMaxChunk / 4;
    // Every part starts below this many bytes from its chunk: parts of shared chunks lie within
    // them, a part of its own at the start of its chunk's room.
    static constexpr size_t kMostFromChunk = kMaxChunk + 64;

  private:
    // The chunk `bytes` before `at` (BytesFrom).
    static ZepArenaChunk* ChunkBefore(const void* at, size_t bytes) noexcept {
        return reinterpret_cast<ZepArenaChunk*>(
            const_cast<char*>(static_cast<const char*>(at) - bytes));
    }
    static constexpr size_t kAlign = alignof(std::max_align_t);
    static constexpr size_t kSmallAlign = 8;

    // The chunk this thread let go of a part of last, and how many of its parts it has let go
    // of since, not yet taken off its count.
    struct Pending {
        ZepArenaChunk* chunk;
        uint64_t parts;
    };
    static constinit thread_local Pending pending_;
    static void ReleasePartOfAnother(ZepArenaChunk* chunk) noexcept;

    void* AllocateInNewChunk(size_t bytes, ZepArenaChunk*& chunk, uint32_t parts);
    static size_t ChunkBytesFor(size_t expected) noexcept;
    // Stops filling the current chunk, handing over the parts given from it.
    void LeaveCurrent() noexcept;

    ZepArenaChunk* current_ = nullptr;
    char* free_ = nullptr;  // the current chunk's unused room, up to end_
    char* end_ = nullptr;
    size_t given_ = 0;  // parts given from the current chunk
    size_t next_;       // the next chunk's size
    size_t chunksMade_ = 0;
};
