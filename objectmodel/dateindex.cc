#include "objectmodel/dateindex.h"

#include <algorithm>
#include <cassert>
#include <limits>

#include "objectmodel/containerobject.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/recurrence/twrecurrency.h"
#include "objectmodel/twobjectclass.h"
#include "objectmodel/twsequence.h"

namespace {

constexpr int64_t kHour = 3600;
// A chunk is split beyond this many spans; a bulk fills chunks to half of it.
constexpr size_t kChunkLimit = 512;
// Holes a chunk's gap is opened with, at most: each opening moves the chunk's tail once.
constexpr size_t kGapHoles = 64;

const TwProperty* FindOfType(const TwObjectClass* c, const char16_t* name, const TwType* type) {
    const TwProperty* p = c ? c->FindPropertyAt(c->FindProperty(name)) : nullptr;
    return p && (!type || p->type == type) ? p : nullptr;
}

template <class T>
const T& MemberOf(const TwContainerObject& object, const TwProperty& p) {
    return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(&object) + p.offset);
}

// A moment to count seconds from: a valid date, a time of day within it. Inline where its
// seconds are counted next, so that the date's fields are worked out once for both.
[[gnu::always_inline]] inline bool IsMoment(const DateTime& t) {
    return t.date.Packed() >= 10101 && t.date.IsValid() && t.time.IsValid();
}

// IsMoment and TotalSeconds in two halves, so that the two dates of a span within one day
// (most events) count their day once. The seconds of the day's start, where the date can be a
// moment's:
bool DaySeconds(CalDate date, int64_t& seconds) {
    if (date.Packed() < 10101 || !date.IsValid())
        return false;
    seconds = date.DayNumber() * 86400;
    return true;
}

// The seconds into the day of a valid time of day (ClockTime::IsValid and TotalSeconds with
// the fields worked out once: a third of the placement's cost otherwise):
bool TimeSeconds(ClockTime time, int64_t& seconds) {
    const int32_t packed = time.Packed();
    if (packed < 0)
        return false;
    const auto whole = static_cast<uint32_t>(packed) / 100;  // hhmmss, hundredths cut off
    const uint32_t hours = whole / 10000;
    const uint32_t minutes = whole / 100 % 100;
    const uint32_t secs = whole % 100;
    if ((hours >= 24 || minutes >= 60 || secs >= 60) && !time.IsEndOfDay())
        return false;
    seconds = hours * 3600 + minutes * 60 + secs;
    return true;
}

}  // namespace

TwDateSpans::TwDateSpans(const TwObjectClass* objectClass)
    : start_(FindOfType(objectClass, u"StartDate", TwDateTimeType::Instance())),
      end_(FindOfType(objectClass, u"EndDate", TwDateTimeType::Instance())),
      rules_(FindOfType(objectClass, u"Recurrencies", nullptr)) {
    if (rules_ && !dynamic_cast<const TwSequenceType*>(rules_->type))
        rules_ = nullptr;
    for (const TwProperty* p : {start_, end_, rules_}) {
        if (p)
            properties_.push_back(p);
    }
}

TwDateSpans::Placement TwDateSpans::Place(const TwContainerObject& values) const {
    Placement placed;
    if (!Active())
        return placed;
    const DateTime& s = MemberOf<DateTime>(values, *start_);
    const DateTime& e = MemberOf<DateTime>(values, *end_);
    const TwSequence* rules = rules_ ? &MemberOf<TwSequence>(values, *rules_) : nullptr;
    uint8_t kind = kAlways;
    int64_t first = 0;
    int64_t last = 0;
    bool filed = false;
    int64_t start = 0;
    int64_t end = 0;
    const bool startIsDay = DaySeconds(s.date, start);
    int64_t endDay = start;
    const bool endIsDay = e.date == s.date ? startIsDay : DaySeconds(e.date, endDay);
    int64_t startTime = 0;
    int64_t endTime = 0;
    const bool startIsMoment = startIsDay && TimeSeconds(s.time, startTime);
    const bool endIsMoment = endIsDay && TimeSeconds(e.time, endTime);
    start += startTime;
    end = endDay + endTime;
    assert(startIsMoment == IsMoment(s) && (!startIsMoment || start == s.TotalSeconds()));
    assert(endIsMoment == IsMoment(e) && (!endIsMoment || end == e.TotalSeconds()));
    if (rules && !rules->IsEmpty()) {
        // Occurrences begin at the series start or later and no later than the rule's last
        // day; each lasts as long as the series' first.
        if (rules->GetElementType() == TwRecurrency::StaticClass() && startIsMoment) {
            const auto* rule = static_cast<const TwRecurrency*>(rules->Get(0));
            const auto* lastDay = static_cast<const CalDate*>(rule->EndDate.Get());
            first = start;
            const int64_t length = endIsMoment ? std::max<int64_t>(0, end - first) : 0;
            const DateTime dayAfter{lastDay && lastDay->IsValid() ? *lastDay + 1 : CalDate(),
                                    ClockTime(0)};
            // An end that is no moment gives occurrences a length of no known bound.
            if (IsMoment(dayAfter) && endIsMoment) {
                last = std::max(first, dayAfter.TotalSeconds() + length);
            } else {
                // No last day, one the rule cannot be bounded by, or no bound on the length:
                // only the first start limits where occurrences can be.
                kind = kOpen;
                last = std::numeric_limits<int64_t>::max();
            }
            filed = true;
        }
    } else if (startIsMoment && endIsMoment) {
        first = std::min(start, end);
        last = std::max(start, end);
        filed = true;
    }
    if (!filed) {
        placed.kind = kAlways;
        return placed;
    }
    if (kind != kOpen) {
        const int64_t hours = (last - first + kHour - 1) / kHour;
        uint8_t k = 0;
        while (k < kClasses && (int64_t{1} << k) < hours)
            ++k;
        kind = k;  // kClasses (too long) is the same as kOpen, which holds anything
    }
    // Spans of every class but the last are at most 2^20 hours, which 32 bits hold; in the
    // last one a longer span is kept as one without an end, which finds it more often only.
    const uint64_t length = static_cast<uint64_t>(last) - static_cast<uint64_t>(first);
    placed.first = first;
    placed.length = length >= kForever ? kForever : static_cast<uint32_t>(length);
    placed.kind = kind;
    return placed;
}

// Inline: File calls each once per span, an import once per object.
[[gnu::always_inline]] inline size_t TwDateSpans::Chunk::UpperBound(int64_t first) const {
    const auto after = [](int64_t t, const Span& x) { return t < x.first; };
    if (gap != 0 && spans[gap - 1].first > first)
        return static_cast<size_t>(std::upper_bound(BeforeBegin(), BeforeEnd(), first, after) -
                                   BeforeBegin());
    const Span* from = AfterBegin();  // what lies before it begins no later
    const Span* end = AfterEnd();
    if (holes != 0) {
        // From the gap on in growing steps: the gap is where the last insert went, and an
        // import's next span mostly goes a few spans on.
        for (size_t step = 1; from != end; step *= 2) {
            const Span* probe = static_cast<size_t>(end - from) > step ? from + step - 1 : end - 1;
            if (probe->first > first) {
                end = probe;
                break;
            }
            from = probe + 1;
        }
    }
    return gap + static_cast<size_t>(std::upper_bound(from, end, first, after) - AfterBegin());
}

[[gnu::always_inline]] inline void TwDateSpans::Chunk::Insert(size_t at, const Span& span) {
    if (at == size()) {
        Close();
        spans.push_back(span);
        return;
    }
    const auto begin = spans.begin();
    if (holes == 0) {
        // Room for the inserts that follow, within what the chunk holds already where it can:
        // the holes never make it grow beyond what the spans alone would.
        const size_t room = spans.capacity() > spans.size()
                                ? std::min(kGapHoles, spans.capacity() - spans.size())
                                : std::min(kGapHoles, kChunkLimit + 1 - spans.size());
        spans.insert(spans.begin() + static_cast<std::ptrdiff_t>(at), room, Span{});
        gap = static_cast<uint32_t>(at);
        holes = static_cast<uint32_t>(room);
    } else if (at < gap) {
        std::move_backward(begin + static_cast<std::ptrdiff_t>(at), begin + gap,
                           begin + gap + holes);
        gap = static_cast<uint32_t>(at);
    } else if (at > gap) {
        std::move(begin + gap + holes, begin + static_cast<std::ptrdiff_t>(at + holes),
                  begin + gap);
        gap = static_cast<uint32_t>(at);
    }
    // Before a span that stays, so the gap is not at the end.
    spans[gap++] = span;
    if (--holes == 0)
        gap = 0;
}

void TwDateSpans::Chunk::Close() {
    if (holes == 0)
        return;
    const auto begin = spans.begin();
    std::move(begin + gap + holes, spans.end(), begin + gap);
    spans.resize(spans.size() - holes);
    gap = 0;
    holes = 0;
}

void TwDateSpans::File(uint32_t id, const Placement& placed) {
    if (!Active())
        return;
    if (IsFiled(id))
        Unfile(id);
    if (id == filed_.size())
        filed_.emplace_back();  // the next id, as a batch's new objects take them
    else if (id > filed_.size())
        filed_.resize(size_t{id} + 1);
    ++count_;
    const uint8_t kind = placed.kind;
    const int64_t first = kind == kAlways ? 0 : placed.first;
    // Seconds of the years a date can hold fit in far fewer than 56 bits.
    filed_[id].bits = static_cast<int64_t>(static_cast<uint64_t>(first) << 8) | kind;
    if (kind == kAlways) {
        always_.insert(id);
        return;
    }
    const Span span{first, placed.length, id};
    SpanList& list = lists_[kind];
    if (bulk_) {
        // In order, as streams of dates mostly are, straight to the end; else sorted at the end.
        if (!list.empty() && list.back().back().first > first) {
            pending_[kind].push_back(span);
            return;
        }
        if (list.empty() || list.back().size() >= kChunkLimit / 2)
            list.emplace_back().spans.reserve(kChunkLimit / 2);
        list.back().Insert(list.back().size(), span);
        return;
    }
    // The chunk it belongs in: the first whose last span begins no earlier, else the last.
    // Dates mostly come in order (an import), so the chunk the kind's previous span went to is
    // tried first; it is taken only where the search would find it.
    auto chunk = list.end();
    bool found = false;
    if (const size_t hint = hints_[kind]; hint < list.size()) {
        const auto at = list.begin() + static_cast<std::ptrdiff_t>(hint);
        if (at->back().first < first) {
            found = hint + 1 == list.size();  // past every chunk's last span: the end
        } else if (hint == 0 || (at - 1)->back().first < first) {
            chunk = at;
            found = true;
        }
    }
    if (!found) {
        chunk = std::lower_bound(list.begin(), list.end(), first,
                                 [](const Chunk& c, int64_t at) { return c.back().first < at; });
    }
    if (chunk == list.end()) {
        if (list.empty() || list.back().size() >= kChunkLimit)
            list.emplace_back().spans.reserve(kChunkLimit / 2);
        chunk = list.end() - 1;
    }
    // After the last span, as the dates of an import mostly come, without a search.
    const size_t at =
        chunk->empty() || chunk->back().first <= first ? chunk->size() : chunk->UpperBound(first);
    chunk->Insert(at, span);
    hints_[kind] = static_cast<size_t>(chunk - list.begin());
    if (chunk->size() > kChunkLimit) {
        chunk->Close();
        Chunk upper;
        upper.spans.assign(chunk->spans.begin() + kChunkLimit / 2, chunk->spans.end());
        chunk->spans.resize(kChunkLimit / 2);
        list.insert(chunk + 1, std::move(upper));
    }
}

void TwDateSpans::EndBulk() {
    bulk_ = false;
    for (uint8_t k = 0; k <= kClasses; ++k) {
        std::vector<Span>& spans = pending_[k];
        if (spans.empty())
            continue;
        const auto byFirst = [](const Span& a, const Span& b) { return a.first < b.first; };
        std::sort(spans.begin(), spans.end(), byFirst);
        std::vector<Span> filed;
        for (const Chunk& chunk : lists_[k]) {
            filed.insert(filed.end(), chunk.BeforeBegin(), chunk.BeforeEnd());
            filed.insert(filed.end(), chunk.AfterBegin(), chunk.AfterEnd());
        }
        std::vector<Span> all(filed.size() + spans.size());
        std::merge(filed.begin(), filed.end(), spans.begin(), spans.end(), all.begin(), byFirst);
        std::vector<Span>().swap(spans);
        std::vector<Span>().swap(filed);
        SpanList& list = lists_[k];
        list.clear();
        for (size_t i = 0; i < all.size(); i += kChunkLimit / 2) {
            const size_t n = std::min(kChunkLimit / 2, all.size() - i);
            list.emplace_back().spans.assign(all.begin() + i, all.begin() + i + n);
        }
    }
}

void TwDateSpans::Unfile(uint32_t id) {
    Filed& f = filed_[id];
    assert(!bulk_ && "no change of a filed id during a bulk");
    --count_;
    const uint8_t kind = f.Kind();
    const int64_t first = f.First();
    f.bits = kNone;
    if (kind == kAlways) {
        always_.erase(id);
        return;
    }
    SpanList& list = lists_[kind];
    auto chunk = std::lower_bound(list.begin(), list.end(), first,
                                  [](const Chunk& c, int64_t at) { return c.back().first < at; });
    for (; chunk != list.end(); ++chunk) {
        chunk->Close();
        std::vector<Span>& spans = chunk->spans;
        auto it = std::lower_bound(spans.begin(), spans.end(), first,
                                   [](const Span& x, int64_t t) { return x.first < t; });
        for (; it != spans.end() && it->first == first; ++it) {
            if (it->id != id)
                continue;
            spans.erase(it);
            if (spans.empty())
                list.erase(chunk);
            return;
        }
        if (it != spans.end())
            break;  // past its first second: spans of one second may run on into the next chunk
    }
    assert(false && "a filed id is in its list");
}

void TwDateSpans::Drop(uint32_t id) {
    if (IsFiled(id))
        Unfile(id);
}

void TwDateSpans::Clear() {
    for (SpanList& list : lists_)
        list.clear();
    for (std::vector<Span>& spans : pending_)
        spans.clear();
    always_.clear();
    filed_.clear();
    count_ = 0;
}

void TwDateSpans::Collect(const DateTime& from, const DateTime& to,
                          std::vector<uint32_t>& out) const {
    assert(!bulk_ && "collected only once a bulk has ended");
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    // A bound that is no moment leaves that side of the period open.
    const int64_t low = IsMoment(from) ? from.TotalSeconds() : kMin;
    const int64_t high = IsMoment(to) ? to.TotalSeconds() : kMax;
    out.insert(out.end(), always_.begin(), always_.end());
    for (size_t k = 0; k <= kClasses; ++k) {
        const SpanList& list = lists_[k];
        if (list.empty())
            continue;
        // A span of class k begins at most 2^k hours before the period's start.
        int64_t begin = kMin;
        if (k < kClasses && low != kMin) {
            const int64_t reach = (int64_t{1} << k) * kHour;
            begin = low > kMin + reach ? low - reach : kMin;
        }
        auto chunk =
            std::lower_bound(list.begin(), list.end(), begin,
                             [](const Chunk& c, int64_t at) { return c.back().first < at; });
        // From the first span at `begin` or later (in the first chunk, before or after its
        // gap) on, up to the first that begins after the period.
        const auto visit = [&](const Span* it, const Span* end) {
            for (; it != end; ++it) {
                if (it->first > high)
                    return false;
                if (it->Reaches(low))
                    out.push_back(it->id);
            }
            return true;
        };
        const auto onFrom = [begin](const Span* it, const Span* end) {
            return std::lower_bound(it, end, begin,
                                    [](const Span& x, int64_t t) { return x.first < t; });
        };
        for (bool first = true; chunk != list.end(); ++chunk, first = false) {
            const Span* before = chunk->BeforeBegin();
            const Span* after = chunk->AfterBegin();
            if (first) {
                before = onFrom(before, chunk->BeforeEnd());
                after = onFrom(after, chunk->AfterEnd());
            }
            if (!visit(before, chunk->BeforeEnd()) || !visit(after, chunk->AfterEnd()))
                break;
        }
    }
}

void TwDateIndex::Refresh(TwContainerObject* object) {
    if (!Active())
        return;
    auto [it, fresh] = ids_.try_emplace(object, 0);
    if (fresh) {
        if (free_.empty()) {
            it->second = static_cast<uint32_t>(objects_.size());
            objects_.push_back(object);
        } else {
            it->second = free_.back();
            free_.pop_back();
            objects_[it->second] = object;
        }
    }
    spans_.File(it->second, *object);
}

void TwDateIndex::RefreshFiled(const TwContainerObject* object) {
    if (ids_.contains(object))
        Refresh(const_cast<TwContainerObject*>(object));
}

void TwDateIndex::Drop(const TwContainerObject* object) {
    auto it = ids_.find(object);
    if (it == ids_.end())
        return;
    spans_.Drop(it->second);
    objects_[it->second] = nullptr;
    free_.push_back(it->second);
    ids_.erase(it);
}

void TwDateIndex::Clear() {
    spans_.Clear();
    ids_.clear();
    objects_.clear();
    free_.clear();
}

void TwDateIndex::Collect(const DateTime& from, const DateTime& to,
                          std::vector<TwContainerObject*>& out) const {
    std::vector<uint32_t> found;
    spans_.Collect(from, to, found);
    out.reserve(out.size() + found.size());
    for (uint32_t id : found)
        out.push_back(objects_[id]);
}
