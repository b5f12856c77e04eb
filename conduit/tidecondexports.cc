// libtidecond.so's exported entry points, called by the handheld's sync manager. Plain C
// functions; no exception leaves them.
#include <cstdint>
#include <cstring>
#include <span>

#include "conduit/conduitrun.h"
#include "conduit/syncsession.h"

namespace {

constexpr char kConduitName[] = "Tidelink";
constexpr uint32_t kConduitVersion = 0x0101;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t OpenConduit(void* /*progress*/,
                                                           const uint8_t* syncProperties) {
    if (!syncProperties)
        return 0;
    try {
        return RunOpenConduit(std::span(syncProperties, SyncSession::kPropertiesSize));
    } catch (...) {
        return 0;
    }
}

__attribute__((visibility("default"))) int32_t ConfigureConduit(uint8_t* preferenceBlock) {
    if (!preferenceBlock)
        return 0;
    try {
        return RunConfigureConduit(std::span(preferenceBlock, kPrefBlockSize));
    } catch (...) {
        return 0;
    }
}

// The buffer must hold the name and its terminating zero (9 bytes).
__attribute__((visibility("default"))) int32_t GetConduitName(char* name) {
    if (name)
        std::memcpy(name, kConduitName, sizeof kConduitName);
    return 0;
}

__attribute__((visibility("default"))) uint32_t GetConduitVersion() {
    return kConduitVersion;
}

}  // extern "C"
