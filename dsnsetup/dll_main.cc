// Entry point of dsnconfig.dll: keeps the module handle the dialog is loaded from.
#include <windows.h>

#include "dsnsetup/setup_state.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        dsnsetup::SetSetupModule(module);
        DisableThreadLibraryCalls(module);
    }
    return TRUE;
}
