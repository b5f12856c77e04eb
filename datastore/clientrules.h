// TwClientRules: the rules of the Client.Rights layer. Items keep their dates in their own
// time zone (TimeZoneUid); a viewer sees and edits them in the view's zone (universal time
// while the view has none). Reading converts every date-time value from the item's zone to
// the view zone; a change converts the other way, records the zone the item's dates are now
// written in and, unless the change names an owner, makes the calendar the item's owner. A
// change of an item's zone moves its dates as the viewer sees them, so it is told as a change
// of every date-time value too.
//
//   TwRulesLayer client(rights, std::make_unique<TwClientRules>(timeZones, calendarUid));
//   client.GetRules().SetTimeZone(viewerZone);
#pragma once

#include "datastore/ruleslayer.h"
#include "platform/obj/zepstring.h"

class TwStorageContainer;

class TwClientRules final : public TwLayerRules {
  public:
    // `timeZones` must outlive the rules.
    TwClientRules(TwStorageContainer& timeZones, ZepString calendarUid);

    void BeforeChange(TwObject* object, TwSequence& values) override;
    void BeforeGetValues(const TwObject*, TwSequence&) override {}
    bool KeepsNames(const TwObject*, const TwSequence&) override { return true; }
    void AfterGetValues(const TwObject* object, TwSequence& values,
                        const TwSequence* names) override;
    void AfterChanged(const TwObject* object, TwSequence& changed) override;
    void SetTimeZone(const TwTimeZone* zone) override { viewZone_ = zone; }

  private:
    const TwTimeZone* FindZone(const ZepString& uid) const;

    TwStorageContainer& timeZones_;
    ZepString calendarUid_;
    const TwTimeZone* viewZone_ = nullptr;
};
