// What the dialog hosts share: building the root of a tree from a resource id, and the help id
// of a root.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/base/resourceid.h"

class KelActionHandler;
class KelControl;
class KelControlList;

// The root built by the creator of the id's class (`defaultClass` when the id names none), with
// no parent; throws ResourceError when no creator builds one.
std::unique_ptr<KelControl> KelBuildRoot(KelControlList& list, KelActionHandler* owner,
                                         ResourceId id, uint16_t defaultClass);
// The registry's id for the root's help key; 0 for an empty key.
uint16_t KelRootHelpId(const KelControl& root);
