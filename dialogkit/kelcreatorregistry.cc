/*
 * Looks up the function that builds a control by resource type, in one vector shared by the whole
 * process. Register appends without checking for duplicates, and Create searches from the back, so
 * the newest entry for a type hides older ones, which still count in Count.
 */
#include "dialogkit/kelcreatorregistry.h"

#include <vector>

#include "dialogkit/kelcontrol.h"

namespace {

struct Entry {
    uint16_t type;
    KelCreator creator;
};

std::vector<Entry>& Entries() {
    // Made on first use, so a registration during static initialisation finds it ready whatever
    // the order of the source files.
    static std::vector<Entry> entries;
    return entries;
}

}  // namespace

void KelCreatorRegistry::Register(uint16_t resourceType, KelCreator creator) {
    auto& entries = Entries();
    // Asks for room for five more when full: 5 entries of 5 lead to a request for 10.
    if (entries.capacity() == entries.size())
        entries.reserve(entries.size() + 5);
    entries.push_back({resourceType, creator});
}

std::unique_ptr<KelControl> KelCreatorRegistry::Create(KelControl* parent, KelControlList* list,
                                                       KelActionHandler* owner,
                                                       const ResourceId& id, bool read) {
    const uint16_t key = id.EffectiveType();
    const auto& entries = Entries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->type == key)
            return it->creator(parent, list, owner, id, read);
    }
    return nullptr;
}

void KelCreatorRegistry::Clear() {
    Entries().clear();
    Entries().shrink_to_fit();
}

size_t KelCreatorRegistry::Count() {
    return Entries().size();
}
