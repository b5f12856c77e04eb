/*
 * Computes free disk space and a Windows version code from values the caller has already queried.
 */
#include "setuploader/core/loader_checks.h"

namespace kickoff {

uint64_t FreeSpaceBytes(uint32_t freeClusters, uint32_t sectorsPerCluster,
                        uint32_t bytesPerSector) {
    uint64_t clusterBytes = uint64_t{sectorsPerCluster} * bytesPerSector;
    // Saturates instead of wrapping, so a huge drive cannot look full.
    if (clusterBytes != 0 && freeClusters > UINT64_MAX / clusterBytes)
        return UINT64_MAX;
    return clusterBytes * freeClusters;
}

int OsVersionCode(const WindowsVersion& v) {
    // Version 4.10 becomes 410; 3.51 returns before the platform test can replace its code.
    unsigned number = v.major * 100 + v.minor;
    if (number == 351)
        return 3;
    int code = 0;
    if (number == 400 || number == 395)
        code = 1;
    else if (number == 410)
        code = 2;
    if (v.extendedKnown && v.ntPlatform)
        code = v.build < 1382 ? 4 : 5;
    return code;
}

}  // namespace kickoff
