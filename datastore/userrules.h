// The access rules of the shared containers Resources (TwUserRules) and TimeZones
// (TwTimeZoneRules). Administrators see and change everything; any other user changes only
// the own resource (never the administrator flags nor its Uid), sees of other users only Login,
// Name, TimeModifiers and Uid, and may only read the time zones.
//
// Passwords: a Password value going down is stored as its hash (passwordhash.h), and one
// coming up is shown as kTwPasswordMask when set, to everyone. The mask sent back unchanged
// leaves the password as it is.
#pragma once

#include "datastore/accesslayer.h"

class TwUserRules final : public TwCommonAccessRules {
  public:
    using TwCommonAccessRules::TwCommonAccessRules;

    uint16_t AccessMode(const TwObject* object) override;
    void CheckChange(TwObject* object, TwSequence& values) override;
    void FilterValues(const TwObject* object, TwSequence& values) override;
    bool MayInsert() override { return IsAdministrator(); }
    bool MayRemove(const TwObject*) override { return IsAdministrator(); }

  private:
    bool IsOwn(const TwObject* object) const;
};

class TwTimeZoneRules final : public TwCommonAccessRules {
  public:
    using TwCommonAccessRules::TwCommonAccessRules;

    uint16_t AccessMode(const TwObject* object) override;
    void CheckChange(TwObject* object, TwSequence& values) override;
    void FilterValues(const TwObject*, TwSequence&) override {}
    bool MayInsert() override { return IsAdministrator(); }
    bool MayRemove(const TwObject*) override { return IsAdministrator(); }
};
