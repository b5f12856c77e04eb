// TwDateIndex: the objects of one container by the time they cover, so that a period query
// visits only what can fall in its period. It reads the `StartDate` and `EndDate` (DateTime)
// and `Recurrencies` (rules) properties of the container's class; a class without both dates
// has no index (Active is false).
//
// A single object covers StartDate..EndDate; a series covers its first start to the end of
// its rule's last day plus one occurrence's length; a series without a last day is kept in a
// short list of its own, and objects whose dates are no moment in a list that every search
// visits. Times are the stored ones, in the object's own zone: a caller widens its period by
// the largest zone offset it converts with.
//
// TwDateSpans files numbers that its owner gives out (a container's slots), so that an object
// can be filed by the dates of a scratch copy before it is itself read; TwDateIndex files
// objects by their address. Neither holds more than the numbers or the pointers: the owner
// files an object when it holds it, again after every change of its values, and drops it
// before it deletes it.
//
//   TwDateIndex index(TwEvent::StaticClass());
//   index.Refresh(event);                 // inserted or changed
//   index.Collect(from, to, candidates);  // every object that may meet [from, to]
//   index.Drop(event);
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/base/datetime.h"

class TwContainerObject;
class TwObjectClass;
struct TwProperty;

class TwDateSpans {
  public:
    explicit TwDateSpans(const TwObjectClass* objectClass);
    TwDateSpans(const TwDateSpans&) = delete;
    TwDateSpans& operator=(const TwDateSpans&) = delete;

    bool Active() const { return start_ && end_; }
    // The properties File reads.
    const std::vector<const TwProperty*>& GetProperties() const { return properties_; }
    // Where the dates an object of the class holds file it: worked out apart from the filing,
    // so that a load can work it out on another thread.
    struct Placement {
        int64_t first = 0;
        uint32_t length = 0;  // as a Span's
        uint8_t kind = kNone;
    };
    Placement Place(const TwContainerObject& values) const;
    // Files `id` by the dates `values` holds (an object of the class), again when it was filed.
    void File(uint32_t id, const TwContainerObject& values) { File(id, Place(values)); }
    void File(uint32_t id, const Placement& placement);
    bool IsFiled(uint32_t id) const { return id < filed_.size() && filed_[id].Kind() != kNone; }
    void Drop(uint32_t id);
    void Clear();
    // Many files of new ids in a row (a container's load): what comes out of order is sorted
    // once at the end instead of one by one. Only File may be called until the bulk ends.
    void BeginBulk() { bulk_ = true; }
    void EndBulk();
    // Room for ids below `count`.
    void Reserve(size_t count) { filed_.reserve(count); }
    // The same for a batch of new ids: grows at most once for them, to at least twice its room.
    void Expect(size_t count) {
        if (count > filed_.capacity())
            filed_.reserve(std::max(count, filed_.capacity() * 2));
    }
    // Appends every id that may cover part of [from, to] (both ends included), each once, and
    // perhaps others.
    void Collect(const DateTime& from, const DateTime& to, std::vector<uint32_t>& out) const;
    size_t GetCount() const { return count_; }

  private:
    // Spans up to 2^k hours long are in class k; the list after them holds the series without
    // a last day and longer spans; objects without a moment are visited always.
    static constexpr uint8_t kClasses = 21;
    static constexpr uint8_t kOpen = kClasses;
    static constexpr uint8_t kAlways = kClasses + 1;
    static constexpr uint8_t kNone = 0xFF;

    struct Span {
        int64_t first = 0;    // seconds, as DateTime::TotalSeconds
        uint32_t length = 0;  // seconds to the last; kForever for no end
        uint32_t id = 0;
        bool Reaches(int64_t t) const { return length == kForever || first + length >= t; }
    };
    static constexpr uint32_t kForever = 0xFFFFFFFF;
    // One class's spans by their first second, in chunks of bounded size, so that a change
    // moves a few hundred entries at most and a container's spans cost little beyond them.
    // A chunk keeps room for inserts where the last one went (a gap): an import files its
    // spans on in time, each a few spans after the one before, and fills the gap instead of
    // moving the chunk's tail each time.
    struct Chunk {
        std::vector<Span> spans;  // the gap's holes among them
        uint32_t gap = 0;         // where the holes begin
        uint32_t holes = 0;

        size_t size() const { return spans.size() - holes; }
        bool empty() const { return size() == 0; }
        // A gap is never left at the end, so the last span is never a hole.
        const Span& back() const { return spans.back(); }
        // The spans before and after the gap.
        const Span* BeforeBegin() const { return spans.data(); }
        const Span* BeforeEnd() const { return spans.data() + gap; }
        const Span* AfterBegin() const { return spans.data() + gap + holes; }
        const Span* AfterEnd() const { return spans.data() + spans.size(); }
        // Where a span beginning at `first` goes after those that begin no later.
        size_t UpperBound(int64_t first) const;
        void Insert(size_t at, const Span& span);
        // Drops the gap: the spans lie one after another.
        void Close();
    };
    using SpanList = std::vector<Chunk>;
    // Where an id is filed: its kind in the low byte, above it its span's first second.
    struct Filed {
        int64_t bits = kNone;
        uint8_t Kind() const { return static_cast<uint8_t>(bits & 0xFF); }
        int64_t First() const { return bits >> 8; }
    };

    void Unfile(uint32_t id);

    const TwProperty* start_ = nullptr;
    const TwProperty* end_ = nullptr;
    const TwProperty* rules_ = nullptr;
    std::vector<const TwProperty*> properties_;
    std::array<SpanList, kClasses + 1> lists_;
    std::unordered_set<uint32_t> always_;
    std::vector<Filed> filed_;                  // by id
    std::vector<Span> pending_[kClasses + 1];   // filed out of order during a bulk
    std::array<size_t, kClasses + 1> hints_{};  // by kind, the chunk filed into last
    size_t count_ = 0;
    bool bulk_ = false;
};

class TwDateIndex {
  public:
    explicit TwDateIndex(const TwObjectClass* objectClass) : spans_(objectClass) {}
    TwDateIndex(const TwDateIndex&) = delete;
    TwDateIndex& operator=(const TwDateIndex&) = delete;

    bool Active() const { return spans_.Active(); }
    // Files the object by its current values (again, when it was filed before).
    void Refresh(TwContainerObject* object);
    // Refresh for an object that is filed; others are left out.
    void RefreshFiled(const TwContainerObject* object);
    void Drop(const TwContainerObject* object);
    void Clear();
    // Appends every object that may cover part of [from, to] (both ends included), each once,
    // and perhaps others.
    void Collect(const DateTime& from, const DateTime& to,
                 std::vector<TwContainerObject*>& out) const;
    size_t GetCount() const { return ids_.size(); }

  private:
    TwDateSpans spans_;
    std::unordered_map<const TwContainerObject*, uint32_t> ids_;
    std::vector<TwContainerObject*> objects_;  // by id; null where free
    std::vector<uint32_t> free_;
};
