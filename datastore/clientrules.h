// TwClientRules: the rules of the Client.Rights layer. Items keep their dates in their own
// time zone (TimeZoneUid); a viewer sees and edits them in the view's zone (universal time
// while the view has none). Reading converts every date-time value from the item's zone to
// the view zone; a change converts the other way, records the zone the item's dates are now
// written in and, unless the change names an owner, makes the calendar the item's owner. A
// change of an item's zone moves its dates as the viewer sees them, so it is told as a change
// of every date-time value too.
//
// Within a run of reads (TwContainer::BeginReads) the conversions of each item zone to the view
// zone are made once and keep the zones' walked periods, with exactly the zones' own answers;
// a change of the view zone or of any stored zone forgets them.
//
//   TwRulesLayer client(rights, std::make_unique<TwClientRules>(timeZones, calendarUid));
//   client.GetRules().SetTimeZone(viewerZone);
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "datastore/occurrencezones.h"
#include "datastore/ruleslayer.h"
#include "objectmodel/layerlistener.h"
#include "platform/obj/zepstring.h"

class TwStorageContainer;

class TwClientRules final : public TwLayerRules, private TwLayerListener {
  public:
    // Registers with `timeZones`, which must outlive the rules.
    TwClientRules(TwStorageContainer& timeZones, ZepString calendarUid);
    ~TwClientRules() override;
    TwClientRules(const TwClientRules&) = delete;
    TwClientRules& operator=(const TwClientRules&) = delete;

    void BeforeChange(TwObject* object, TwSequence& values) override;
    void BeforeGetValues(const TwObject*, TwSequence&) override {}
    bool KeepsNames(const TwObject*, const TwSequence&) override { return true; }
    // A date read is converted, never blanked.
    bool KeepsShown(const TwObject*, const TwSequence&) override { return true; }
    void AfterGetValues(const TwObject* object, TwSequence& values,
                        const TwSequence* names) override;
    void AfterChanged(const TwObject* object, TwSequence& changed) override;
    void SetTimeZone(const TwTimeZone* zone) override;
    void BeginReads() override;
    void EndReads() override;

  private:
    const TwTimeZone* FindZone(const ZepString& uid) const;
    // FindZone, remembered while a run of reads lasts.
    const TwTimeZone* FindReadZone(const ZepString& uid);
    // A stored date of an item in `zone` as the viewer sees it.
    void ToView(const TwTimeZone* zone, DateTime& t);
    // ToView within a run, by the conversion kept for `zone`.
    void ConvertInRun(const TwTimeZone* zone, DateTime& t);
    void Forget();

    // Any change of a stored zone.
    void Changed(TwObject*, const TwSequence&, const TwSequence&) override { Forget(); }
    void Inserted(TwObject*) override { Forget(); }
    void Removed(TwObject*) override { Forget(); }

    TwStorageContainer& timeZones_;
    ZepString calendarUid_;
    const TwTimeZone* viewZone_ = nullptr;
    // While a run of reads lasts: the zones found and the conversion from each item zone met
    // to the view zone.
    int runs_ = 0;
    std::vector<std::pair<ZepString, const TwTimeZone*>> found_;
    TwOccurrenceZones::Walks walks_;
    std::vector<std::pair<const TwTimeZone*, std::unique_ptr<TwOccurrenceZones>>> toView_;
    // The last dates converted in the run: an item's dates are often read twice in a row (the
    // conditions of a query, then what it reports).
    struct Converted {
        const TwTimeZone* zone = nullptr;
        DateTime stored;
        DateTime shown;
    };
    std::array<Converted, 4> recent_;
    size_t recentCount_ = 0;
    size_t recentNext_ = 0;
};
