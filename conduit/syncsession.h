// SyncSession: the context of one entry-point call of the conduit: the sync manager's sync
// properties block (sync type, the conduit's directory for the handheld user), the handheld's
// system information, the cached connection to the desktop's schedule service and the
// preferences in use. Built on entry and destroyed on every way out.
//
//   SyncSession session;
//   session.CopyProperties(block);              // OpenConduit's copy of the sync manager's
//   session.SyncType();                         // 0 fast, 1 slow, 2 handheld wins, 3 PC wins
//   session.Directory() / "SyncPrefs.dat";
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/obj/zepobject.h"
#include "platform/obj/zepservicemanager.h"
#include "platform/sync/sync20.h"
#include "remote/interfaces.h"

class TwSyncPrefs;

// The sync type of the properties block.
inline constexpr int32_t kSyncTypeFast = 0;
inline constexpr int32_t kSyncTypeSlow = 1;
inline constexpr int32_t kSyncTypeHandheldOverwrites = 2;
inline constexpr int32_t kSyncTypePcOverwrites = 3;

class SyncSession {
  public:
    static constexpr size_t kPropertiesSize = 1198;
    static constexpr size_t kDirectoryOffset = 4;

    SyncSession();
    SyncSession(const SyncSession&) = delete;
    SyncSession& operator=(const SyncSession&) = delete;

    // Copies the sync manager's block (bytes past its 1198 are ignored, missing ones read 0).
    void CopyProperties(std::span<const uint8_t> block);
    std::span<const uint8_t, kPropertiesSize> Properties() const { return properties_; }

    // The 32-bit sync type at offset 0 (little-endian, as the sync manager writes it).
    int32_t SyncType() const;
    // The zero-terminated directory text at offset 4 (cut at the end of the block).
    std::filesystem::path Directory() const;

    SyncSystemInfo& SystemInfo() { return systemInfo_; }

    ZepRef<ZepServiceManager>& ServiceManager() { return serviceManager_; }
    ZepRef<XRemoteScheduleDataView>& DataView() { return dataView_; }

    // The preferences in use; not owned. Null until the preferences database is synchronised.
    TwSyncPrefs* Preferences() const { return preferences_; }
    void SetPreferences(TwSyncPrefs* preferences) { preferences_ = preferences; }

  private:
    std::array<uint8_t, kPropertiesSize> properties_{};
    std::array<char, 255> productName_{};
    SyncSystemInfo systemInfo_;
    ZepRef<ZepServiceManager> serviceManager_;
    ZepRef<XRemoteScheduleDataView> dataView_;
    TwSyncPrefs* preferences_ = nullptr;
};
