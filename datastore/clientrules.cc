/*
 * Converts the dates of calendar items between the zone an item is stored in and the zone of the
 * view. On a read, AfterGetValues finds the item's zone and hands each date to ToView, which
 * inside a run tries a small ring of recent results and then a conversion kept per zone.
 * AfterChanged may add values and then takes the same path, while BeforeChange goes the other way
 * without the caches. These hold plain pointers to stored zones, so Forget empties them together
 * whenever a zone, the view zone or the run changes.
 */
#include "datastore/clientrules.h"

#include "datastore/accesslayer.h"
#include "datastore/itemcast.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/items/scheduleitem.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/recurrence/twtimezone.h"
#include "objectmodel/storagecontainer.h"
#include "objectmodel/twobjectclass.h"

namespace {

bool HasIndex(const TwSequence& values, int32_t index) {
    for (size_t i = values.GetLength(); i-- > 0;) {
        if (values.At<TwPropertyValue>(i).PropertyIndex == index)
            return true;
    }
    return false;
}

}  // namespace

TwClientRules::TwClientRules(TwStorageContainer& timeZones, ZepString calendarUid)
    : timeZones_(timeZones), calendarUid_(std::move(calendarUid)) {
    timeZones_.AddListener(this);
}

TwClientRules::~TwClientRules() {
    timeZones_.RemoveListener(this);
}

void TwClientRules::SetTimeZone(const TwTimeZone* zone) {
    viewZone_ = zone;
    // The kept conversions and results were made for the previous view zone.
    Forget();
}

void TwClientRules::BeginReads() {
    ++runs_;
    Forget();
}

// Runs may nest: the caches stay in use until the outermost run ends, and the end of an inner one
// only makes the outer start them afresh.
void TwClientRules::EndReads() {
    if (runs_ > 0)
        --runs_;
    Forget();
}

void TwClientRules::Forget() {
    // The conversions use the walks: they go first.
    recentCount_ = 0;
    recentNext_ = 0;
    toView_.clear();
    walks_.Forget();
    found_.clear();
}

const TwTimeZone* TwClientRules::FindReadZone(const ZepString& uid) {
    if (runs_ == 0)
        return FindZone(uid);
    for (const auto& [known, zone] : found_) {
        if (known == uid)
            return zone;
    }
    const TwTimeZone* zone = FindZone(uid);
    // A null result is remembered too, so an unknown uid is searched for once, not for every item.
    found_.emplace_back(uid, zone);
    return zone;
}

void TwClientRules::ToView(const TwTimeZone* zone, DateTime& t) {
    if (runs_ == 0) {
        if (zone)
            zone->LocalToUtc(t);  // without a zone the stored value counts as universal time
        if (viewZone_)
            viewZone_->UtcToLocal(t);
        return;
    }
    for (size_t i = 0; i < recentCount_; ++i) {
        const Converted& c = recent_[i];
        if (c.zone == zone && c.stored == t) {
            t = c.shown;
            return;
        }
    }
    // The slots are used in turn, so a fifth different date replaces the first.
    Converted& made = recent_[recentNext_];
    recentNext_ = (recentNext_ + 1) % recent_.size();
    if (recentCount_ < recent_.size())
        ++recentCount_;
    made.zone = zone;
    // Must be copied before ConvertInRun, which overwrites `t` in place.
    made.stored = t;
    ConvertInRun(zone, t);
    made.shown = t;
}

void TwClientRules::ConvertInRun(const TwTimeZone* zone, DateTime& t) {
    for (const auto& [from, conversion] : toView_) {
        if (from == zone) {
            conversion->ConvertValue(t);
            return;
        }
    }
    toView_.emplace_back(zone, std::make_unique<TwOccurrenceZones>(zone, viewZone_, &walks_));
    toView_.back().second->ConvertValue(t);
}

const TwTimeZone* TwClientRules::FindZone(const ZepString& uid) const {
    if (uid.IsEmpty())
        return nullptr;
    const auto* zone = dynamic_cast<const TwTimeZone*>(timeZones_.FindByUid(uid));
    return zone;
}

void TwClientRules::BeforeChange(TwObject* object, TwSequence& values) {
    static const ZepString kTimeZoneUid(u"TimeZoneUid");
    static const ZepString kOwnerUid(u"OwnerUid");
    const TwType* const dateType = TwDateTimeType::Instance();
    const auto* item = dynamic_cast<const TwScheduleItem*>(object);
    const TwTimeZone* zone = item ? FindZone(item->TimeZoneUid) : nullptr;
    // The last TimeZoneUid in the change wins over the item's present zone; an unknown uid leaves
    // no zone.
    for (size_t i = values.GetLength(); i-- > 0;) {
        const auto& entry = values.At<TwPropertyValue>(i);
        if (entry.PropertyName == kTimeZoneUid) {
            const auto* uid = entry.Value.As<ZepString>(TwUStringType::Instance());
            zone = uid ? FindZone(*uid) : nullptr;
            break;
        }
    }
    // From here a null zone means the dates need no conversion.
    if (zone == viewZone_)
        zone = nullptr;

    bool ownerGiven = false;
    // Walks backwards so that Remove doesn't shift entries still to be visited.
    for (size_t i = values.GetLength(); i-- > 0;) {
        auto& entry = values.At<TwPropertyValue>(i);
        if (entry.PropertyName == kOwnerUid) {
            ownerGiven = true;
        } else if (entry.PropertyName == kTimeZoneUid) {
            values.Remove(i);
        } else if (zone) {
            // Without a view zone the viewer reads and writes universal time.
            if (const auto* time = entry.Value.As<DateTime>(dateType)) {
                // With the view at UTC-5 and the item at UTC+2, an entered 09:00 becomes 14:00
                // universal time and is stored as 16:00.
                DateTime t = *time;
                if (viewZone_)
                    viewZone_->LocalToUtc(t);
                zone->UtcToLocal(t);
                TwAnyFromDateTime(entry.Value, t);
            }
        }
    }
    // Unconverted dates are in the view's zone, so that zone is recorded; with neither zone, no
    // TimeZoneUid is written.
    if (const TwTimeZone* written = zone ? zone : viewZone_)
        TwAddPropertyValue(values, kTimeZoneUid, TwAny(&written->Uid, TwUStringType::Instance()));
    if (!ownerGiven)
        TwAddPropertyValue(values, kOwnerUid, TwAny(&calendarUid_, TwUStringType::Instance()));
}

void TwClientRules::AfterGetValues(const TwObject* object, TwSequence& values, const TwSequence*) {
    const TwType* const dateType = TwDateTimeType::Instance();
    bool looked = false;
    const TwTimeZone* zone = nullptr;
    for (size_t i = values.GetLength(); i-- > 0;) {
        auto& entry = values.At<TwPropertyValue>(i);
        if (entry.Value.GetType() != dateType)
            continue;
        // The zone is looked up at the first date only, so reads without dates cost no search.
        if (!looked) {
            const auto* item = TwItemCast<TwScheduleItem>(object);
            zone = item ? FindReadZone(item->TimeZoneUid) : nullptr;
            looked = true;
            if (zone == viewZone_)
                return;
        }
        // Converted in the value's own box (made private first when it is shared).
        ToView(zone, *static_cast<DateTime*>(entry.Value.MakeUnique()));
    }
}

void TwClientRules::AfterChanged(const TwObject* object, TwSequence& changed) {
    const int32_t zoneIndex = object->GetClass()->FindProperty(u"TimeZoneUid");
    if (zoneIndex >= 0 && HasIndex(changed, zoneIndex)) {
        // In the same order on both sides of a notification: the class's.
        const TwObjectClass* c = object->GetClass();
        for (size_t i = 0; i < c->GetPropertyCount(); ++i) {
            const TwProperty& p = c->GetPropertyAt(i);
            if (p.type != TwDateTimeType::Instance() || HasIndex(changed, p.index))
                continue;
            TwAny value;
            object->GetPropertyAt(p.index, value);
            TwAddPropertyValue(changed, p.name, value);
            // HasIndex goes by this index, so it must be set for the entry to be recognised as
            // present.
            changed.At<TwPropertyValue>(changed.GetLength() - 1).PropertyIndex =
                static_cast<int16_t>(p.index);
        }
    }
    // The added values are still as stored; this converts them along with the dates already in the
    // change.
    AfterGetValues(object, changed, nullptr);
}
