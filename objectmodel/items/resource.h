// TwResource: a user of a calendar, or another bookable resource, kept in the data store's
// "Resources" container: login data, administrator flags, the rights it grants others on its
// own items (a default set and one set per user), categories, weekly time modifiers and the
// users who may act for it (designates). TwClientResource is the client-side form with the
// access mode the rights layer computed for the current user.
//
// A resource made by its constructor is an administrator that may remove foreign items: stored
// files rely on those class defaults. Code that creates a user takes TwResource::NewUser,
// which grants neither.
//
//   TwResource user = TwResource::NewUser();
//   user.Login = u"ann";
//   uint16_t pub, conf, priv;
//   owner.GetViewRights(user.Uid, pub, conf, priv);
#pragma once

#include <cstdint>

#include "objectmodel/containerobject.h"
#include "objectmodel/items/accessrights.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twsequence.h"
#include "platform/obj/zepsequence.h"

class TwResource : public TwContainerObject {
    TW_RECORD_CLASS(TwResource)
  public:
    static constexpr uint32_t kVersion = 1998093001;
    static void RegisterProperties(TwObjectClass& c);

    // A new user: the class defaults, but neither an administrator nor allowed to remove
    // items owned by others.
    static TwResource NewUser();

    // The view levels this resource grants `user`: the last UserRights entry whose
    // ResourceUid equals `user` exactly, else DefaultRights.
    void GetViewRights(const ZepString& user, uint16_t& viewPublic, uint16_t& viewConfidential,
                       uint16_t& viewPrivate) const;
    // The weekdays (1..7) with a time modifier of Type 1, each once, in descending order, as a
    // platform sequence of unsigned 16-bit values.
    ZepSequence GetTimeModifierWeekDays() const;

    ZepString Type;
    ZepString Name;
    ZepString Password;  // stored scrambled (property flag 1)
    ZepString Login;
    TwBool IsAdministrator = 1;
    TwBool IsSuperAdministrator = 0;
    TwBool MayRemoveForeignItems = 1;
    TwAccessRights DefaultRights;
    TwSequence UserRights{TwAccessRights::StaticClass()};
    TwSequence Categories{TwUStringType::Instance()};
    TwSequence TimeModifiers{TwTimeModifier::StaticClass()};
    TwSequence Designates{TwUStringType::Instance()};  // Uids of users who may act for this one
};

// Releases a sequence made by TwResource::GetTimeModifierWeekDays: it is left empty.
void TwReleaseUInt16Sequence(ZepSequence& sequence);

class TwClientResource : public TwResource {
    TW_RECORD_CLASS(TwClientResource)
  public:
    static void RegisterProperties(TwObjectClass& c);

    uint16_t AccessMode = 0;  // computed by the rights layer for the current user
};
