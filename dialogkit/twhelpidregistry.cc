#include "dialogkit/twhelpidregistry.h"

TwHelpIdRegistry& TwHelpIdRegistry::Instance() {
    static TwHelpIdRegistry registry;
    return registry;
}

uint16_t TwHelpIdRegistry::Lookup(const ZepString& key) const {
    auto it = ids_.find(key);
    return it == ids_.end() ? 0 : it->second;
}
