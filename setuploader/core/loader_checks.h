// Small decisions of the setup loader kept free of Windows calls: the free-space check, the
// engine's result and the Windows version code that selects the restart path.
#pragma once

#include <cstdint>

namespace kickoff {

// Least free space on the temporary drive, in bytes.
inline constexpr uint64_t kMinFreeSpace = 18'000'000;

// free clusters x sectors per cluster x bytes per sector, without overflow.
uint64_t FreeSpaceBytes(uint32_t freeClusters, uint32_t sectorsPerCluster, uint32_t bytesPerSector);

inline bool EnoughFreeSpace(uint64_t bytes) {
    return bytes >= kMinFreeSpace;
}

// Only the engine's 0 is success.
inline bool UnpackSucceeded(int engineResult) {
    return engineResult == 0;
}

struct WindowsVersion {
    unsigned major = 0;
    unsigned minor = 0;
    bool extendedKnown = false;  // the extended version query succeeded
    bool ntPlatform = false;
    unsigned build = 0;
};

// 3 for 3.51; 1 for 4.00 and 3.95; 2 for 4.10; else 0; then 4 (build < 1382) or 5 on the NT
// platform. 3, 4 and 5 are the NT family.
int OsVersionCode(const WindowsVersion& version);

inline bool IsNtFamily(int code) {
    return code >= 3 && code <= 5;
}

}  // namespace kickoff
