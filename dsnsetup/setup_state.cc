/*
 * Keeps the state of the current call and the module handle as function-local statics, shared by
 * the whole process.
 */
#include "dsnsetup/setup_state.h"

namespace dsnsetup {
namespace {

HINSTANCE& ModuleSlot() {
    static HINSTANCE module = nullptr;
    return module;
}

}  // namespace

SetupState& CurrentSetupState() {
    static SetupState state;
    return state;
}

HINSTANCE SetupModule() {
    return ModuleSlot();
}

void SetSetupModule(HINSTANCE module) {
    ModuleSlot() = module;
}

}  // namespace dsnsetup
