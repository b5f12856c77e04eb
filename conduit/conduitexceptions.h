// The conduit's four failures. Each is a plain value thrown where the failure is found and
// caught once, by the entry point of the run, which turns it into one line of the sync log.
//
//   if (rc != 0) throw TwSyncErrorException{rc};   // a sync-manager operation failed
#pragma once

#include <cstdint>

// No data view of the schedule service could be obtained.
struct TwServerException {
    uint8_t managerReached = 0;  // whether the service manager was reached
};

// A sync-manager operation the conduit checks answered non-zero.
struct TwSyncErrorException {
    int32_t code = 0;
};

// A handheld of a version the conduit does not support.
struct TwPilotWrongVersionException {
    uint8_t reserved = 0;
};

// No preferences exist once the preferences database is synchronised.
struct TwPilotNotConfiguredException {
    uint8_t reserved = 0;
};
