// The conduit's two runs behind its exported entry points: one synchronisation of a handheld
// (the preferences, then the date book, the address book and the to-do list as the
// preferences ask) and the configuration through the desktop's dialog. Neither lets an
// exception out; both leave the process-wide service manager empty again.
//
//   int32_t rc = RunOpenConduit(syncProperties);        // 0, or the sync manager's code
//   int32_t rc = RunConfigureConduit(preferenceBlock);  // 1 when the desktop is not reached
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The preference block of ConfigureConduit.
inline constexpr size_t kPrefBlockKindOffset = 516;
inline constexpr size_t kPrefBlockSyncTypeOffset = 520;
inline constexpr size_t kPrefBlockSize = 524;

int32_t RunOpenConduit(std::span<const uint8_t> syncProperties);
int32_t RunConfigureConduit(std::span<uint8_t> preferenceBlock);

// Registers the record and remote types of the conduit once per process.
void RegisterConduitTypes();
