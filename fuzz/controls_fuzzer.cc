// Feeds outside resource modules to the readers of the dialog framework's control classes:
// every record of the module whose type has a registered creator is built as a control tree
// (containers building their children through the registry), then its help keys and name
// lookups are walked. Reading must succeed or refuse with ResourceError: never crash, hang or
// read past the record.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "dialogkit/kelcontrol.h"
#include "dialogkit/kelcontrollist.h"
#include "dialogkit/kelcreatorregistry.h"
#include "dialogkit/twregisterfactories.h"
#include "objectmodel/registration.h"
#include "platform/base/resourcemanager.h"

namespace {

constexpr uint16_t kTypes[] = {411, 401, 410, 403, 413, 406, 407, 408, 405, 421, 414,
                               415, 417, 422, 423, 424, 425, 428, 427, 429, 431, 430};

void Setup() {
    static const bool done = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        TwRegisterBaseTypes();
        TwRegisterFactories();
        return true;
    }();
    (void)done;
}

void ReadControl(const ResourceId& id) {
    KelControlList list;
    try {
        auto control = KelCreatorRegistry::Create(nullptr, &list, nullptr, id, true);
        if (control) {
            for (size_t i = 0; i < list.Count(); ++i)
                list.At(i)->GetHelpKey();
            control->FindDescendant(u"x");
        }
    } catch (const ResourceError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 70000)
        return 0;
    Setup();
    std::unique_ptr<ResourceManager> module;
    try {
        module = ResourceManager::FromBytes("fuzz", std::vector<uint8_t>(data, data + size));
    } catch (const ResourceError&) {
        return 0;
    }
    for (uint16_t type : kTypes) {
        // Fixed texts and generic controls read records of class 0.
        const uint16_t recordType = type == 401 || type == 428 ? 0 : type;
        for (uint32_t number = 0; number < 1024; ++number) {
            if (module->Has(recordType, static_cast<uint16_t>(number)))
                ReadControl(ResourceId(static_cast<uint16_t>(number), type, module.get()));
        }
    }
    return 0;
}
