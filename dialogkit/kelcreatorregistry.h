// KelCreatorRegistry: which function builds the control for a 16-bit resource type. Filled
// once at module start, read while dialogs are built, emptied at module end. A later
// registration for a type wins over an earlier one.
//
//   KelCreatorRegistry::Register(410, &KelEditControl::Create);
//   auto control = KelCreatorRegistry::Create(parent, list, owner, id, true);
#pragma once

#include <cstdint>
#include <memory>

#include "platform/base/resourceid.h"

class KelActionHandler;
class KelControl;
class KelControlList;

using KelCreator = std::unique_ptr<KelControl> (*)(KelControl* parent, KelControlList* list,
                                                   KelActionHandler* owner, const ResourceId& id,
                                                   bool read);

class KelCreatorRegistry {
  public:
    static void Register(uint16_t resourceType, KelCreator creator);
    // The control built by the creator of the id's class (or, without a class, of the type the
    // id was made with); null when no creator is registered for it.
    static std::unique_ptr<KelControl> Create(KelControl* parent, KelControlList* list,
                                              KelActionHandler* owner, const ResourceId& id,
                                              bool read);
    // Module end: forgets every creator.
    static void Clear();
    static size_t Count();
};
