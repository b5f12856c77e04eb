/*
 * Text lookups share one lazily opened module, owned here and lent out as a raw pointer.
 */
#include "datastore/moduleresources.h"

#include <memory>
#include <string>

namespace {

constexpr uint16_t kModuleNumber = 505;

}  // namespace

const ResourceManager* TwModuleResources() {
    // Initialised once, even with concurrent first calls; a null result is kept too, so later
    // calls don't retry.
    static const std::unique_ptr<ResourceManager> module =
        ResourceManager::OpenModule("tw" + std::to_string(kModuleNumber));
    return module.get();
}

ZepString TwModuleString(uint16_t number) {
    const ResourceManager* module = TwModuleResources();
    return module ? module->GetString(number) : ZepString(kResourceNotFound);
}
