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
// The index holds pointers only: the container adds an object when it holds it, refreshes it
// after every change of its values and drops it before it deletes it.
//
//   TwDateIndex index(TwEvent::StaticClass());
//   index.Refresh(event);                 // inserted or changed
//   index.Collect(from, to, candidates);  // every object that may meet [from, to]
//   index.Drop(event);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/base/datetime.h"

class TwContainerObject;
class TwObjectClass;
struct TwProperty;

class TwDateIndex {
  public:
    explicit TwDateIndex(const TwObjectClass* objectClass);
    TwDateIndex(const TwDateIndex&) = delete;
    TwDateIndex& operator=(const TwDateIndex&) = delete;

    bool Active() const { return start_ && end_; }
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
    size_t GetCount() const { return entries_.size(); }

  private:
    // Spans up to 2^k hours long are in class k; the map after them holds the series without
    // a last day; longer spans and objects without a moment are visited always.
    static constexpr size_t kClasses = 21;
    static constexpr size_t kOpen = kClasses;
    static constexpr size_t kAlways = kClasses + 1;

    struct Span {
        int64_t last = 0;  // seconds, as DateTime::TotalSeconds
        TwContainerObject* object = nullptr;
    };
    using SpanMap = std::multimap<int64_t, Span>;  // by the first second
    struct Entry {
        size_t kind = kAlways;
        SpanMap::iterator where;  // unless kAlways
    };

    void Unfile(const Entry& entry, const TwContainerObject* object);

    const TwProperty* start_ = nullptr;
    const TwProperty* end_ = nullptr;
    const TwProperty* rules_ = nullptr;
    std::array<SpanMap, kClasses + 1> maps_;
    std::unordered_set<TwContainerObject*> always_;
    std::unordered_map<const TwContainerObject*, Entry> entries_;
};
