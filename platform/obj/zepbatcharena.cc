#include "platform/obj/zepbatcharena.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace {

constexpr size_t kAlign = alignof(std::max_align_t);
constexpr size_t kMinChunk = 512;
// The largest chunk is large enough that a 10,000-record batch takes a few dozen chunks, small
// enough that one part kept long after its batch holds little else alive, and below the size
// at which the C library maps memory of its own for each allocation.
constexpr size_t kMaxChunk = ZepBatchArena::kMaxChunk;
constexpr size_t kSharedPartsUpTo = ZepBatchArena::kSharedPartsUpTo;
// The count a chunk starts with while the arena fills it: more than it can ever give out, so
// that parts let go early never bring it to zero; the arena takes it back less the parts it
// gave when it moves on.
constexpr uint64_t kArenaHold = uint64_t{1} << 40;

size_t AlignUp(size_t n) {
    return (n + kAlign - 1) & ~(kAlign - 1);
}

}  // namespace

struct alignas(std::max_align_t) ZepArenaChunk {
    std::atomic<uint64_t> count;
    size_t room;

    ZepArenaChunk(uint64_t c, size_t r) : count(c), room(r) {}
    char* Room() { return reinterpret_cast<char*>(this) + sizeof(ZepArenaChunk); }

    static ZepArenaChunk* Make(size_t room, uint64_t count);
    static void Free(ZepArenaChunk* chunk) noexcept;
};

namespace {

// Full-size chunks let go on a thread are kept for its next batches, up to a bound. A batch's
// chunks all go at once when it is destroyed, and handed back to the C library together they
// would be given back to the system and faulted in afresh by the next batch.
constexpr size_t kKeptChunks = 48;

// What a thread holds back: the chunks it keeps; and (ZepBatchArena::pending_) the parts it has
// let go of the chunk it let go of a part of last, counted there and taken off the chunk's
// count in one step when it lets go of a part of another chunk, flushes, or ends (a batch's
// parts go in runs of the same chunk, and a count changed on every part would cost a locked
// instruction each). Plain data, so that it stays usable until the thread ends, after
// ThreadEnd has run.
struct HeldBack {
    ZepArenaChunk* keptHead;
    size_t keptCount;
    bool registered;
    bool ended;
};
thread_local HeldBack held{nullptr, 0, false, false};

void Drop(ZepArenaChunk* chunk, uint64_t parts) noexcept;

struct ThreadEnd {
    ~ThreadEnd() {
        ZepBatchArena::FlushReleases();
        held.ended = true;
        while (ZepArenaChunk* chunk = held.keptHead) {
            std::memcpy(&held.keptHead, chunk->Room(), sizeof held.keptHead);
            ::operator delete(static_cast<void*>(chunk));
        }
        held.keptCount = 0;
    }
};
thread_local ThreadEnd threadEnd;

// Made on the thread's first use, so that the thread's end gives back what it holds.
void Register() noexcept {
    if (!held.registered) {
        held.registered = true;
        (void)&threadEnd;
    }
}

}  // namespace

ZepArenaChunk* ZepArenaChunk::Make(size_t room, uint64_t count) {
    void* memory;
    if (room == kMaxChunk && held.keptHead) {
        memory = held.keptHead;
        std::memcpy(&held.keptHead, held.keptHead->Room(), sizeof held.keptHead);
        --held.keptCount;
    } else {
        memory = ::operator new(sizeof(ZepArenaChunk) + room);
    }
    return new (memory) ZepArenaChunk(count, room);
}

void ZepArenaChunk::Free(ZepArenaChunk* chunk) noexcept {
    const size_t room = chunk->room;
    chunk->~ZepArenaChunk();
    if (room == kMaxChunk && held.keptCount < kKeptChunks && !held.ended) {
        Register();
        std::memcpy(chunk->Room(), &held.keptHead, sizeof held.keptHead);
        held.keptHead = chunk;
        ++held.keptCount;
        return;
    }
    ::operator delete(static_cast<void*>(chunk));
}

size_t ZepBatchArena::ChunkBytesFor(size_t expected) noexcept {
    return std::clamp(AlignUp(expected), kMinChunk, kMaxChunk);
}

ZepBatchArena::~ZepBatchArena() {
    LeaveCurrent();
}

void* ZepBatchArena::AllocateInNewChunk(size_t bytes, ZepArenaChunk*& chunk, uint32_t parts) {
    if (bytes > SIZE_MAX / 2)
        throw std::bad_alloc();
    bytes = AlignUp(std::max<size_t>(bytes, 1));
    if (bytes > kSharedPartsUpTo) {
        chunk = ZepArenaChunk::Make(bytes, parts);
        ++chunksMade_;
        return chunk->Room();
    }
    // After a part AllocateSmall made, the room left starts 8 bytes past an alignment (the
    // chunk's end is aligned, so aligning up stays within it).
    free_ = reinterpret_cast<char*>(AlignUp(reinterpret_cast<uintptr_t>(free_)));
    if (bytes > static_cast<size_t>(end_ - free_)) {
        LeaveCurrent();
        const size_t size = std::max(next_, bytes);
        current_ = ZepArenaChunk::Make(size, kArenaHold);
        ++chunksMade_;
        free_ = current_->Room();
        end_ = free_ + size;
        next_ = std::min(next_ * 2, kMaxChunk);
    }
    void* part = free_;
    free_ += bytes;
    given_ += parts;
    chunk = current_;
    return part;
}

namespace {

void Drop(ZepArenaChunk* chunk, uint64_t parts) noexcept {
    if (chunk->count.fetch_sub(parts, std::memory_order_acq_rel) == parts)
        ZepArenaChunk::Free(chunk);
}

}  // namespace

constinit thread_local ZepBatchArena::Pending ZepBatchArena::pending_{nullptr, 0};

void ZepBatchArena::ReleasePartOfAnother(ZepArenaChunk* chunk) noexcept {
    if (held.ended) {
        Drop(chunk, 1);
        return;
    }
    FlushReleases();
    Register();
    pending_ = {chunk, 1};
}

void ZepBatchArena::RetainPart(ZepArenaChunk* chunk) noexcept {
    chunk->count.fetch_add(1, std::memory_order_relaxed);
}

void ZepBatchArena::ReleaseParts(ZepArenaChunk* chunk, uint64_t parts) noexcept {
    if (parts != 0)
        Drop(chunk, parts);
}

void ZepBatchArena::FlushReleases() noexcept {
    if (ZepArenaChunk* chunk = std::exchange(pending_.chunk, nullptr))
        Drop(chunk, std::exchange(pending_.parts, 0));
}

void ZepBatchArena::LeaveCurrent() noexcept {
    if (!current_)
        return;
    const uint64_t taken = kArenaHold - given_;
    if (current_->count.fetch_sub(taken, std::memory_order_acq_rel) == taken)
        ZepArenaChunk::Free(current_);
    current_ = nullptr;
    free_ = end_ = nullptr;
    given_ = 0;
}
