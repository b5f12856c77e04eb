#include "objectmodel/dateindex.h"

#include <algorithm>
#include <limits>

#include "objectmodel/containerobject.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/recurrence/twrecurrency.h"
#include "objectmodel/twobjectclass.h"
#include "objectmodel/twsequence.h"

namespace {

constexpr int64_t kHour = 3600;

const TwProperty* FindOfType(const TwObjectClass* c, const char16_t* name, const TwType* type) {
    const TwProperty* p = c ? c->FindPropertyAt(c->FindProperty(name)) : nullptr;
    return p && (!type || p->type == type) ? p : nullptr;
}

template <class T>
const T& MemberOf(const TwContainerObject* object, const TwProperty& p) {
    return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(object) + p.offset);
}

// A moment to count seconds from: a valid date, a time of day within it.
bool IsMoment(const DateTime& t) {
    return t.date.Packed() >= 10101 && t.date.IsValid() && t.time.IsValid();
}

}  // namespace

TwDateIndex::TwDateIndex(const TwObjectClass* objectClass)
    : start_(FindOfType(objectClass, u"StartDate", TwDateTimeType::Instance())),
      end_(FindOfType(objectClass, u"EndDate", TwDateTimeType::Instance())),
      rules_(FindOfType(objectClass, u"Recurrencies", nullptr)) {
    if (rules_ && !dynamic_cast<const TwSequenceType*>(rules_->type))
        rules_ = nullptr;
}

void TwDateIndex::Refresh(TwContainerObject* object) {
    if (!Active())
        return;
    auto [it, fresh] = entries_.try_emplace(object);
    if (!fresh)
        Unfile(it->second, object);
    Entry& entry = it->second;
    entry.kind = kAlways;

    const DateTime& s = MemberOf<DateTime>(object, *start_);
    const DateTime& e = MemberOf<DateTime>(object, *end_);
    const TwSequence* rules = rules_ ? &MemberOf<TwSequence>(object, *rules_) : nullptr;
    int64_t first = 0;
    int64_t last = 0;
    bool filed = false;
    if (rules && !rules->IsEmpty()) {
        // Occurrences begin at the series start or later and no later than the rule's last
        // day; each lasts as long as the series' first.
        if (rules->GetElementType() == TwRecurrency::StaticClass() && IsMoment(s)) {
            const auto* rule = static_cast<const TwRecurrency*>(rules->Get(0));
            const auto* lastDay = static_cast<const CalDate*>(rule->EndDate.Get());
            first = s.TotalSeconds();
            const int64_t length = IsMoment(e) ? std::max<int64_t>(0, e.TotalSeconds() - first) : 0;
            const DateTime dayAfter{lastDay && lastDay->IsValid() ? *lastDay + 1 : CalDate(),
                                    ClockTime(0)};
            // An end that is no moment gives occurrences a length of no known bound.
            if (IsMoment(dayAfter) && IsMoment(e)) {
                last = std::max(first, dayAfter.TotalSeconds() + length);
            } else {
                // No last day, one the rule cannot be bounded by, or no bound on the length:
                // only the first start limits where occurrences can be.
                entry.kind = kOpen;
                last = std::numeric_limits<int64_t>::max();
            }
            filed = true;
        }
    } else if (IsMoment(s) && IsMoment(e)) {
        first = std::min(s.TotalSeconds(), e.TotalSeconds());
        last = std::max(s.TotalSeconds(), e.TotalSeconds());
        filed = true;
    }
    if (filed && entry.kind != kOpen) {
        const int64_t hours = (last - first + kHour - 1) / kHour;
        size_t k = 0;
        while (k < kClasses && (int64_t{1} << k) < hours)
            ++k;
        entry.kind = k;  // kClasses (too long) is the same as kOpen, which holds anything
    }
    if (!filed) {
        entry.kind = kAlways;
        always_.insert(object);
        return;
    }
    entry.where = maps_[entry.kind].emplace(first, Span{last, object});
}

void TwDateIndex::RefreshFiled(const TwContainerObject* object) {
    if (entries_.contains(object))
        Refresh(const_cast<TwContainerObject*>(object));
}

void TwDateIndex::Unfile(const Entry& entry, const TwContainerObject* object) {
    if (entry.kind == kAlways)
        always_.erase(const_cast<TwContainerObject*>(object));
    else
        maps_[entry.kind].erase(entry.where);
}

void TwDateIndex::Drop(const TwContainerObject* object) {
    auto it = entries_.find(object);
    if (it == entries_.end())
        return;
    Unfile(it->second, object);
    entries_.erase(it);
}

void TwDateIndex::Clear() {
    for (SpanMap& map : maps_)
        map.clear();
    always_.clear();
    entries_.clear();
}

void TwDateIndex::Collect(const DateTime& from, const DateTime& to,
                          std::vector<TwContainerObject*>& out) const {
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    // A bound that is no moment leaves that side of the period open.
    const int64_t low = IsMoment(from) ? from.TotalSeconds() : kMin;
    const int64_t high = IsMoment(to) ? to.TotalSeconds() : kMax;
    out.insert(out.end(), always_.begin(), always_.end());
    for (size_t k = 0; k <= kClasses; ++k) {
        const SpanMap& map = maps_[k];
        if (map.empty())
            continue;
        // A span of class k begins at most 2^k hours before the period's start.
        auto it = map.begin();
        if (k < kClasses && low != kMin) {
            const int64_t reach = (int64_t{1} << k) * kHour;
            it = map.lower_bound(low > kMin + reach ? low - reach : kMin);
        }
        for (; it != map.end() && it->first <= high; ++it) {
            if (it->second.last >= low)
                out.push_back(it->second.object);
        }
    }
}
