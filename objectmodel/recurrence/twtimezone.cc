/*
 * Converts times between a zone's local clock and UTC from the zone's stored periods. The zone
 * arithmetic reads the records through an adapter, which gives it each period's latest start up to
 * a moment and its offset. The offset it settles on is then applied to the caller's value in
 * place.
 */
#include "objectmodel/recurrence/twtimezone.h"

#include "objectmodel/datetypes.h"
#include "objectmodel/recurrence/zoneperiods.h"
#include "objectmodel/stringtypes.h"

TW_DEFINE_RECORD_CLASS(TwTimeZoneInfo, u"TwTimeZoneInfo", 1)
TW_DEFINE_RECORD_CLASS(TwTimeZone, u"TwTimeZone", 0)

namespace {

// Keeps a reference and copies no records, so the sequence must outlive it; below it is a
// temporary that lasts for one conversion.
class InfoSource final : public TwZonePeriodSource {
  public:
    explicit InfoSource(const TwSequence& infos) : infos_(infos) {}
    size_t PeriodCount() const override { return infos_.GetLength(); }
    bool PeriodStartAtOrBefore(size_t index, const DateTime& at, DateTime& out) const override {
        return Info(index).GetStartAtOrBefore(at, out);
    }
    int64_t PeriodOffsetSeconds(size_t index) const override {
        return Info(index).Offset.SignedSeconds();
    }

  private:
    // The cast relies on the element type of the sequence, and the index must be below
    // PeriodCount.
    const TwTimeZoneInfo& Info(size_t index) const {
        return *static_cast<const TwTimeZoneInfo*>(infos_.Get(index));
    }
    const TwSequence& infos_;
};

}  // namespace

void TwTimeZoneInfo::RegisterProperties(TwObjectClass& c) {
    c.AddProperty(u"StartDate", TW_OFFSET_OF(TwTimeZoneInfo, StartDate),
                  TwDateTimeType::Instance());
    c.AddProperty(u"Offset", TW_OFFSET_OF(TwTimeZoneInfo, Offset), TwDurationType::Instance());
    c.AddProperty(u"StartRecurrencies", TW_OFFSET_OF(TwTimeZoneInfo, StartRecurrencies),
                  TwRecurrency::StaticClass()->GetSequenceType());
}

bool TwTimeZoneInfo::GetStartAtOrBefore(const DateTime& at, DateTime& out) const {
    if (!StartRecurrencies.IsEmpty()) {
        // Only the first rule is used. StartDate begins its series and gives the time of day: from
        // 31 March 1996 2:00, the last Sunday of March asked at 1 July 2000 gives 26 March 2000
        // 2:00.
        const auto& rule = *static_cast<const TwRecurrency*>(StartRecurrencies.Get(0));
        return rule.GetLastOccurrence(StartDate, at, out);
    }
    // Without a rule, out is set even when the period has not begun, so the result must be checked
    // before out is used.
    out = StartDate;
    return StartDate <= at;
}

void TwTimeZone::RegisterProperties(TwObjectClass& c) {
    TwContainerObject::RegisterProperties(c);
    c.AddProperty(u"Description", TW_OFFSET_OF(TwTimeZone, Description), TwUStringType::Instance());
    c.AddProperty(u"TimeZoneInfos", TW_OFFSET_OF(TwTimeZone, TimeZoneInfos),
                  TwTimeZoneInfo::StaticClass()->GetSequenceType());
}

void TwTimeZone::LocalToUtc(DateTime& value) const {
    // Local time is UTC plus the offset, hence the minus: 12:00 at 3600 becomes 11:00. The offset
    // is looked up with the unshifted local value.
    value = TwZoneShift(value, -TwZoneOffsetAtLocal(InfoSource(TimeZoneInfos), value));
}

void TwTimeZone::UtcToLocal(DateTime& value) const {
    // The lookup must be the one for UTC, as value is not yet on the local clock in which the
    // starts are kept.
    value = TwZoneShift(value, TwZoneOffsetAtUtc(InfoSource(TimeZoneInfos), value));
}
