/*
 * Applies the rights of the current user to rows of the Resources and TimeZones containers in both
 * directions. CheckChange edits the values on their way down to storage, and FilterValues edits
 * them on their way up to the reader. Neither returns a verdict: a refused change is simply left
 * with fewer values or none. The two meet at the password, since the mask that FilterValues puts
 * in must be recognised by CheckChange when a client sends the row back.
 */
#include "datastore/userrules.h"

#include "datastore/passwordhash.h"
#include "objectmodel/items/resource.h"
#include "objectmodel/propertyrecords.h"

namespace {

constexpr uint16_t kMayChange = kTwAccessSeesTimes | kTwAccessSeesAll | kTwAccessFull;  // 0x133
constexpr uint16_t kMaySee = kTwAccessSeesTimes | kTwAccessSeesAll;                     // 0x30

bool IsOneOf(const ZepString& name, std::initializer_list<const char16_t*> names) {
    for (const char16_t* n : names) {
        if (name == n)
            return true;
    }
    return false;
}

}  // namespace

// False for null and for objects that are not resources, so callers may pass either.
bool TwUserRules::IsOwn(const TwObject* object) const {
    const auto* resource = dynamic_cast<const TwResource*>(object);
    return resource && resource->Uid == GetUserUid();
}

uint16_t TwUserRules::AccessMode(const TwObject* object) {
    return IsAdministrator() || IsOwn(object) ? kMayChange : kMaySee;
}

void TwUserRules::CheckChange(TwObject* object, TwSequence& values) {
    const bool administrator = IsAdministrator();
    // A null object, as for a row not stored yet, gets past this test; the entry rules below still
    // apply to it.
    if (object && !IsOwn(object) && !administrator) {
        values.Clear();
        return;
    }
    // Backwards, so that removals do not move entries still to be checked.
    for (size_t i = values.GetLength(); i-- > 0;) {
        auto& entry = values.At<TwPropertyValue>(i);
        if (!administrator &&
            IsOneOf(entry.PropertyName,
                    {u"IsAdministrator", u"IsSuperAdministrator", u"MayRemoveForeignItems"})) {
            values.Remove(i);
        } else if (!administrator && entry.PropertyIndex == 0) {
            // The key names the user's calendar and the rights others grant it: a user who
            // took the Uid of a removed user would take that calendar over.
            values.Remove(i);
        } else if (entry.PropertyName == u"Password") {
            // Three outcomes: a non-string value or the mask is removed, an empty string passes
            // unhashed, and other text is replaced by its hash.
            const auto* password = entry.Value.As<ZepString>(TwUStringType::Instance());
            if (!password || *password == kTwPasswordMask) {
                values.Remove(i);  // the mask sent back: the password stays
            } else if (!password->IsEmpty()) {
                ZepString hash = TwHashPassword(*password);
                if (hash.IsEmpty())
                    values.Remove(i);  // never store the password itself
                else
                    entry.Value = TwAny(&hash, TwUStringType::Instance());
            }
        }
    }
}

void TwUserRules::FilterValues(const TwObject* object, TwSequence& values) {
    // Without an object there is no owner, so a user who is no administrator is restricted.
    const bool restricted = !IsOwn(object) && !IsAdministrator();
    for (size_t i = values.GetLength(); i-- > 0;) {
        auto& entry = values.At<TwPropertyValue>(i);
        // Tested before the restriction, so other users' rows also show the mask or an empty text
        // here.
        if (entry.PropertyName == u"Password") {
            const auto* password = entry.Value.As<ZepString>(TwUStringType::Instance());
            // Whether a password is set, never the password or its hash.
            const ZepString shown =
                password && !password->IsEmpty() ? ZepString(kTwPasswordMask) : ZepString();
            entry.Value = TwAny(&shown, TwUStringType::Instance());
        } else if (restricted && !IsOneOf(entry.PropertyName, {u"Login", u"Name", u"TimeModifiers",
                                                               u"Uid", u"AccessMode"})) {
            // The value is emptied but the entry stays, so the number and order of entries do not
            // change for the reader.
            entry.Value = TwAny();
        }
    }
}

uint16_t TwTimeZoneRules::AccessMode(const TwObject*) {
    return IsAdministrator() ? kMayChange : kMaySee;
}

void TwTimeZoneRules::CheckChange(TwObject*, TwSequence& values) {
    // Leaves other users' changes without a single entry; administrators' values pass untouched.
    if (!IsAdministrator())
        values.Clear();
}
