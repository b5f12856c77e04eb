/*
 * Defines the identifier bytes of the seven remote interfaces, each with a getter that registers
 * the same identifier on first call and then returns the stored number.
 */
#include <cstring>

#include "remote/interfaces.h"

// The byte array and the UikInit words spell one identifier and must change together: N = 3 gives
// bytes 03 0c 28 e2, little-endian for 0xe2280c03.
#define TW_UIK(I, N)                                                                         \
    extern "C" const uint8_t UIK_##I[16] = {N,    0x0c, 0x28, 0xe2, 0xd6, 0x33, 0xd1, 0x11,  \
                                            0xa0, 0x00, 0xbe, 0xaa, 0x90, 0x55, 0x9d, 0x24}; \
    uint32_t TwGet##I##Uik() {                                                               \
        static const uint32_t number = [] {                                                  \
            ZepUik uik;                                                                      \
            pobj::UikInit(uik, 0xe2280c00u + N, 0x33d6, 0x11d1, 0xaabe00a0u, 0x249d5590u);   \
            return pobj::InterfaceIdInit(uik);                                               \
        }();                                                                                 \
        return number;                                                                       \
    }

// Only N tells these identifiers apart, so a repeated value would give two interfaces the same
// one.
TW_UIK(XRemoteScheduleDataView, 0)
TW_UIK(XScheduleDataView, 1)
TW_UIK(XSynchronizeCallback, 2)
TW_UIK(XQueryListener, 3)
TW_UIK(XPilotConfigDialog, 4)
TW_UIK(XAddressBookFields, 5)
TW_UIK(XRemoteScheduleDataViewManager, 6)
#undef TW_UIK
