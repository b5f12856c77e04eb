/*
 * Turns a resource id into a parentless control tree through the creator registry, and finds the
 * help id belonging to such a root.
 */
#include "dialogkit/kelhostroot.h"

#include <string>

#include "dialogkit/kelcontrol.h"
#include "dialogkit/kelcreatorregistry.h"
#include "dialogkit/twhelpidregistry.h"
#include "platform/base/resourcerecord.h"

std::unique_ptr<KelControl> KelBuildRoot(KelControlList& list, KelActionHandler* owner,
                                         ResourceId id, uint16_t defaultClass) {
    // The id was passed by value, so the default class does not reach the caller's copy.
    id.DefaultClass(defaultClass);
    auto root = KelCreatorRegistry::Create(nullptr, &list, owner, id, true);
    // Callers can rely on a non-null root.
    if (!root)
        throw ResourceError("no control class builds resource type " +
                            std::to_string(id.EffectiveType()));
    return root;
}

uint16_t KelRootHelpId(const KelControl& root) {
    ZepString key = root.GetHelpKey();
    return key.IsEmpty() ? 0 : TwHelpIdRegistry::Instance().Lookup(key);
}
