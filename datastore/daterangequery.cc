/*
 * Turns a list of dates into a few live queries and merges their notifications into one stream for
 * the view. Rebuild closes the old ranges, opens the new ones with their conditions and runs them
 * once all are open, because Notify compares its count of answers with the number of ranges. With
 * two or more ranges, shownList_ records which object of an event the view currently has, and
 * Notify passes, swaps or drops notifications by it. Update decides from the stored range bounds
 * whether a rebuild is needed at all.
 */
#include "datastore/daterangequery.h"

#include <algorithm>

#include "objectmodel/datetypes.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twtype.h"
#include "platform/base/datetime.h"

namespace {

// Together the two conditions select overlap, not containment: an event that began before the
// range or ends after it still matches. The comparison is strict, so for a range from 1 December
// an event ending at 00:00 that day is left out and one ending at 00:01 is kept.
constexpr uint16_t kEndsAfter = kTwOpGreater;
// Negating greater-or-equal gives strictly less.
constexpr uint16_t kStartsBefore = kTwOpNegate | kTwOpGreaterOrEqual;  // 16400

// Both callers pass a temporary, which lives until the end of the whole AddCondition statement and
// so outlasts the call that receives the value.
TwAny Moment(const DateTime& t) {
    return TwAny(&t, TwDateTimeType::Instance());
}

}  // namespace

TwDateRangeQuery::TwDateRangeQuery(ZepRef<XRemoteScheduleDataView> dataView,
                                   ZepString containerName, ZepString calendarUid,
                                   const TwObjectClass* recordClass,
                                   const char* const* propertyNames,
                                   TwLiveQueryListener* viewListener)
    : TwDateRangeQuery(std::move(dataView), std::move(containerName), std::move(calendarUid),
                       recordClass, propertyNames, nullptr, viewListener) {}

TwDateRangeQuery::TwDateRangeQuery(ZepRef<XRemoteScheduleDataView> dataView,
                                   ZepString containerName, ZepString calendarUid,
                                   const TwObjectClass* recordClass,
                                   const char* const* propertyNames, TwQueryFilter* filter,
                                   TwLiveQueryListener* viewListener)
    : dataView_(std::move(dataView)),
      containerName_(std::move(containerName)),
      calendarUid_(std::move(calendarUid)),
      recordClass_(recordClass),
      viewListener_(viewListener),
      filter_(filter) {
    // The name list ends with a null pointer; a null array leaves propertyNames_ empty.
    for (const char* const* name = propertyNames; name && *name; ++name) {
        auto* entry =
            static_cast<TwPropertyName*>(propertyNames_.InsertNew(propertyNames_.GetLength()));
        entry->PropertyName = ZepString::FromUtf8(*name);
    }
}

TwDateRangeQuery::~TwDateRangeQuery() {
    CloseRanges();
}

// The bounds are stored on the range as well as in its conditions, because Update later compares
// new dates with them.
void TwDateRangeQuery::OpenRange(CalDate from, CalDate to) {
    auto range = ZepRef<TwRangeQuery>::Make(dataView_, containerName_, calendarUid_, recordClass_,
                                            propertyNames_);
    range->SetListener(this);
    range->FromDate = from;
    range->ToDate = to;
    if (filter_)
        filter_->ApplyFilter(*range);
    range->AddCondition(u"EndDate", kEndsAfter, Moment(DateTime{from, ClockTime(0, 0)}));
    range->AddCondition(u"StartDate", kStartsBefore, Moment(DateTime{to, ClockTime::EndOfDay()}));
    ranges_.push_back(std::move(range));
}

// Relies on ascending dates: one pass extends the current range until a gap is too wide, then
// opens it and starts the next.
void TwDateRangeQuery::MergeDates(const std::vector<CalDate>& dates) {
    if (dates.empty())
        return;
    CalDate rangeStart = dates.front();
    CalDate previous = dates.front();
    for (const CalDate date : dates) {
        if (previous + 1 < date) {
            // The days d with previous + 2 <= d < date.
            const int32_t gap = date - (previous + 2);
            // With MaxGapDays 14, 2 and 18 December give 18 - 4 = 14 and share a range, while 2
            // and 19 December give 15 and split.
            if (gap > MaxGapDays) {
                OpenRange(rangeStart, previous);
                rangeStart = date;
            }
        }
        previous = date;
    }
    // The loop opens a range only when a later date breaks away from it, so the last range is
    // still pending here.
    OpenRange(rangeStart, previous);
}

void TwDateRangeQuery::RefreshAll() {
    for (size_t i = ranges_.size(); i-- > 0;)
        ranges_[i]->Refresh(false);
}

void TwDateRangeQuery::CloseRanges() {
    while (!ranges_.empty()) {
        // The range is closed while ranges_ still holds a reference to it, and is dropped
        // afterwards.
        ranges_.back()->Close();
        ranges_.pop_back();
    }
}

void TwDateRangeQuery::Clear() {
    CloseRanges();
    // The entries are bare pointers compared by address. They go together with the ranges, or a
    // new object at a reused address could match a stale entry.
    shownList_.clear();
    if (viewListener_)
        viewListener_->Notify(nullptr, nullptr, kTwLiveCleared);
    answersComplete_ = 0;
}

void TwDateRangeQuery::Rebuild(const std::vector<CalDate>& dates) {
    Clear();
    MergeDates(dates);
    RefreshAll();
}

void TwDateRangeQuery::Update(const std::vector<CalDate>& dates, bool& changed) {
    changed = false;
    if (dates.empty()) {
        // Nothing to show: only ranges left over need to go.
        if (!ranges_.empty()) {
            Rebuild(dates);
            changed = true;
        }
        return;
    }
    // These starting values never decide the outcome: without ranges the search below finds no
    // date, inside turns false and the rebuild follows.
    CalDate smallest(101);
    CalDate largest(30000101);
    if (!ranges_.empty()) {
        smallest = ranges_.front()->FromDate;
        largest = ranges_.front()->ToDate;
        for (const auto& r : ranges_) {
            smallest = std::min(smallest, r->FromDate);
            largest = std::max(largest, r->ToDate);
        }
    }
    bool inside = true;
    for (const CalDate date : dates) {
        const bool found = std::any_of(ranges_.begin(), ranges_.end(), [&](const auto& r) {
            return r->FromDate <= date && date <= r->ToDate;
        });
        if (!found) {
            inside = false;
            break;
        }
    }
    // Needs ascending dates. With one range of 1 to 10 December, the dates 1, 5, 10 keep it, while
    // 1, 5 rebuild because the range would reach too far.
    if (inside && smallest == dates.front() && largest == dates.back())
        return;
    Rebuild(dates);
    changed = true;
}

// Notify uses this Uid as the key that ties together the separate objects which different ranges
// hold for one event.
void TwDateRangeQuery::GetTitle(ZepString& out, const TwObject* object) const {
    for (size_t i = ranges_.size(); i-- > 0;) {
        const int32_t p = ranges_[i]->IndexOf(object);
        if (p >= 0) {
            out = ranges_[i]->GetUidAt(static_cast<size_t>(p));
            return;
        }
    }
    out = ZepString();
}

TwObject* TwDateRangeQuery::FindByUid(const ZepString& uid) const {
    for (size_t i = ranges_.size(); i-- > 0;) {
        const TwRangeQuery& range = *ranges_[i];
        for (size_t j = range.GetCount(); j-- > 0;) {
            TwObject* object = range.GetObjectAt(j);
            TwAny value;
            object->GetProperty(u"Uid", value);
            const ZepString* text = value.As<ZepString>(TwUStringType::Instance());
            if (text && *text == uid)
                return object;
        }
    }
    return nullptr;
}

// The pointer leads into the vector, so it is valid only until shownList_ next grows or shrinks.
TwDateRangeQuery::Shown* TwDateRangeQuery::FindShown(const TwObject* object) {
    for (Shown& entry : shownList_)
        if (entry.object == object)
            return &entry;
    return nullptr;
}

void TwDateRangeQuery::ForgetShown(const TwObject* object) {
    std::erase_if(shownList_, [&](const Shown& e) { return e.object == object; });
}

void TwDateRangeQuery::Notify(TwLiveQuery* source, TwObject* object, uint16_t flag) {
    // A clear restarts the count of answers; any other notification arms clearSent_ again, so that
    // the next clear reaches the view.
    if (flag == kTwLiveCleared)
        answersComplete_ = 0;
    else
        clearSent_ = false;
    // A single range cannot hold an event twice, so its notifications pass unchanged and
    // shownList_ stays unused.
    if (ranges_.size() < 2) {
        if (viewListener_)
            viewListener_->Notify(source, object, flag);
        return;
    }
    auto tell = [&](TwLiveQuery* from, TwObject* o, uint16_t f) {
        if (viewListener_)
            viewListener_->Notify(from, o, f);
    };
    switch (flag) {
        case kTwLiveInserted: {
            ZepString uid;
            GetTitle(uid, object);
            // The newest object wins. If another range's object for the same Uid is on view, its
            // removal is told first, so the view does not hold both; its entry stays, marked
            // hidden, as a possible substitute.
            for (size_t i = ranges_.size(); i-- > 0;) {
                TwRangeQuery* range = ranges_[i].Get();
                if (range->IndexOf(object) >= 0)
                    continue;
                for (size_t j = range->GetCount(); j-- > 0;) {
                    if (range->GetUidAt(j) != uid)
                        continue;
                    Shown* entry = FindShown(range->GetObjectAt(j));
                    if (entry && entry->shown) {
                        tell(range, entry->object, kTwLiveAboutToRemove);
                        entry->shown = false;
                    }
                }
            }
            shownList_.push_back({object, true});
            tell(source, object, flag);
            break;
        }
        case kTwLiveChanged: {
            const Shown* entry = FindShown(object);
            if (entry && entry->shown)
                tell(source, object, flag);
            break;
        }
        // Removing the object on view brings back a hidden one with the same Uid from another
        // range, told as an insertion. If ranges A and B both hold an event and B's object is on
        // view, removing B's tells the view a removal and then an insertion of A's. Removing a
        // hidden object tells it nothing.
        case kTwLiveAboutToRemove: {
            const Shown* entry = FindShown(object);
            if (entry && entry->shown) {
                tell(source, object, flag);
                ZepString uid;
                GetTitle(uid, object);
                bool substituted = false;
                for (size_t i = ranges_.size(); i-- > 0 && !substituted;) {
                    TwRangeQuery* range = ranges_[i].Get();
                    if (range == source)
                        continue;
                    for (size_t j = range->GetCount(); j-- > 0;) {
                        TwObject* other = range->GetObjectAt(j);
                        if (range->GetUidAt(j) != uid)
                            continue;
                        Shown* otherEntry = FindShown(other);
                        if (otherEntry && otherEntry->shown)
                            continue;
                        tell(range, other, kTwLiveInserted);
                        if (otherEntry)
                            otherEntry->shown = true;
                        else
                            shownList_.push_back({other, true});
                        substituted = true;
                        break;
                    }
                }
            }
            ForgetShown(object);
            break;
        }
        // One clear empties the whole view, so objects of the other ranges are marked hidden
        // rather than forgotten. Further clears are swallowed until some other notification
        // arrives: three in a row reach the view as one.
        case kTwLiveCleared: {
            if (source)
                for (size_t j = 0; j < source->GetCount(); ++j)
                    ForgetShown(source->GetObjectAt(j));
            if (!clearSent_) {
                for (Shown& entry : shownList_)
                    entry.shown = false;
                tell(source, nullptr, flag);
            }
            clearSent_ = true;
            break;
        }
        case kTwLiveAnswerComplete:
            ++answersComplete_;
            // Equality, not greater-or-equal, lets the message through once per count; later
            // answers pass the number of ranges and stay silent until a clear resets it.
            if (answersComplete_ == ranges_.size())
                tell(source, nullptr, flag);
            break;
        default:
            break;  // 8: the view learns of a change by 16 alone
    }
}
