/*
 * Keeps one pointer to the installed services for the whole program, null until a module sets it.
 */
#include "dialogkit/kelmoduleservices.h"

namespace {

const KelModuleServices*& Installed() {
    static const KelModuleServices* services = nullptr;
    return services;
}

}  // namespace

void KelSetModuleServices(const KelModuleServices* services) {
    Installed() = services;
}

const KelModuleServices* KelGetModuleServices() {
    return Installed();
}
