/*
 * Decides on the serving side whether a client's change goes on, and with which values. The Uid
 * checks look only at the text, while TwGuardResourceChange looks up the acting user and the
 * target in the database's resources. It answers in two ways: false refuses the whole change, and
 * true lets it continue with the forbidden entries taken out of `values`. Callers must therefore
 * pass on the sequence as it is after the call.
 */
#include "datastore/updateguard.h"

#include <memory>

#include "datastore/calendardatabase.h"
#include "objectmodel/items/resource.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/storagecontainer.h"

namespace {

// Null when the entry holds something other than a string; callers test for that before using the
// text.
const ZepString* TextOf(const TwPropertyValue& entry) {
    return entry.Value.As<ZepString>(TwUStringType::Instance());
}

// Whether the entry's value is a set flag.
bool IsSet(const TwPropertyValue& entry) {
    // A value of another type counts as not set, so it cannot pass as switching a flag on.
    if (const auto* b = entry.Value.As<TwBool>(TwBoolType::Instance()))
        return *b != 0;
    return false;
}

bool IsAdministratorFlag(const ZepString& name) {
    return name == u"IsAdministrator" || name == u"IsSuperAdministrator";
}

// The administrators that are not removed, the bootstrap resource left out.
size_t CountAdministrators(TwCalendarDatabase& database) {
    size_t count = 0;
    std::unique_ptr<TwContainerCursor> cursor = database.GetResources().OpenCursor(nullptr);
    while (cursor && cursor->HasMore()) {
        const auto* user = dynamic_cast<const TwResource*>(cursor->Next());
        // With one administrator besides the bootstrap resource the count is 1 and that one is
        // protected; with two it is 2 and either may be removed by the other.
        if (TwIsAdministratorResource(user) && user->Uid != TwCalendarDatabase::kBootstrapUid)
            ++count;
    }
    return count;
}

// Whether a resource other than `self` (not removed) has the login `login`.
bool LoginTaken(TwCalendarDatabase& database, const ZepString& login, const TwResource* self) {
    std::unique_ptr<TwContainerCursor> cursor = database.GetResources().OpenCursor(nullptr);
    while (cursor && cursor->HasMore()) {
        const auto* user = dynamic_cast<const TwResource*>(cursor->Next());
        // For an insert `self` is null, so no resource is skipped. For a modify it skips the
        // target, which may keep its own login.
        if (user && user != self && !user->Removed && user->Login == login)
            return true;
    }
    return false;
}

}  // namespace

bool TwIsAcceptableUid(const ZepString& uid) {
    for (size_t i = 0; i < uid.Length(); ++i) {
        const char16_t c = uid[i];
        // Refuses 0x00-0x1F and 0x7F-0x9F; a space (0x20) and 0xA0 pass. An empty Uid passes too,
        // since the loop finds nothing.
        if (c == u'\\' || c == u'|' || c < 0x20 || (c >= 0x7F && c < 0xA0))
            return false;
    }
    return true;
}

bool TwIsAcceptableNewUid(const TwSequence& values) {
    // Searched from the end: if Uid occurs more than once, the last entry decides.
    for (size_t i = values.GetLength(); i-- > 0;) {
        const auto& entry = values.At<TwPropertyValue>(i);
        if (entry.PropertyName == u"Uid") {
            const ZepString* uid = TextOf(entry);
            return !uid || TwIsAcceptableUid(*uid);
        }
    }
    return true;
}

bool TwIsAdministratorResource(const TwResource* resource) {
    return resource && !resource->Removed &&
           (resource->IsAdministrator || resource->IsSuperAdministrator);
}

bool TwGuardResourceChange(TwCalendarDatabase& database, const ZepString& userUid, uint16_t type,
                           const TwResource* target, TwSequence& values) {
    // An unknown user gives null here, and so counts as no administrator.
    const auto* user = dynamic_cast<const TwResource*>(database.GetResources().FindByUid(userUid));
    const bool administrator = TwIsAdministratorResource(user);
    const bool own = target && target->Uid == userUid;
    // The resources are counted only when the target is an administrator itself; other changes
    // skip the walk.
    const bool lastAdministrator =
        TwIsAdministratorResource(target) && CountAdministrators(database) <= 1;
    switch (type) {
        case kTwUpdateRemove:
            return administrator && !own && !lastAdministrator;
        case kTwUpdateInsert:
            if (!administrator)
                return false;
            break;
        // Any user gets past this point with a modify; the loop below only filters the entries.
        case kTwUpdateModify:
            break;
        default:
            return false;
    }
    // Runs backwards, because removing entry i shifts the later ones, which have been handled
    // already.
    for (size_t i = values.GetLength(); i-- > 0;) {
        const auto& entry = values.At<TwPropertyValue>(i);
        const ZepString& name = entry.PropertyName;
        bool drop = false;
        if (IsAdministratorFlag(name) || name == u"MayRemoveForeignItems") {
            // The last test matters when the acting administrator is the bootstrap resource, which
            // the count leaves out: it may set a flag of the only other administrator but not
            // clear it.
            drop = !administrator || own || (lastAdministrator && !IsSet(entry));
        } else if (name == u"Login" || name == u"Password") {
            // A user still sets the own password; the layer hashes it.
            drop = !administrator && !(own && name == u"Password");
            if (!drop && name == u"Login") {
                const ZepString* login = TextOf(entry);
                if (login && !login->IsEmpty() && LoginTaken(database, *login, target)) {
                    // A new user without its login would be of no use, so the insert is refused as
                    // a whole. A modify loses just this entry and keeps its other changes.
                    if (type == kTwUpdateInsert)
                        return false;
                    drop = true;
                }
            }
        }
        if (drop)
            values.Remove(i);
    }
    return true;
}
