// PrefsDatabase: the conduit's own preferences, kept twice: SyncPrefs.dat in the conduit's
// directory (written by the configuration dialog) and the single record of the handheld
// database TidelinkDB (so they can be changed on the handheld). The engine synchronises the
// two at the start of every run (flags 7: always slow, no conflict lines, one record); its
// first PC item afterwards is the preferences the run uses.
//
//   PrefsDatabase prefs;
//   prefs.Synchronise(session);
//   if (prefs.PcItems().empty()) throw TwPilotNotConfiguredException{};
#pragma once

#include "conduit/conduitdatabase.h"

inline constexpr uint32_t kPrefsCreator = 0x46424147;  // "FBAG"

class PrefsDatabase : public ConduitDatabase {
  public:
    static constexpr uint16_t kFlags = kDbAlwaysSlow | kDbNoConflictLog | kDbSingleRecord;

    PrefsDatabase() : ConduitDatabase(kFlags) {}

    // The file the preferences are kept in on the PC.
    std::filesystem::path PrefsFile() const;
    // The first PC item: the preferences in use; null when there are none.
    TwSyncPrefs* Preferences();
    // SyncPrefs.dat, written the way StoreItem writes it (created or replaced).
    void WritePrefsFile(TwObject& image, uint16_t changeType, bool echo);

  protected:
    void StoreItem(TwObject& image, uint16_t changeType, bool echo) override {
        WritePrefsFile(image, changeType, echo);
    }
    const TwObjectClass* ItemClass() const override { return TwSyncPrefs::StaticClass(); }
    bool PackRecord(TwObject& image, RecordBuffer& record) override;
    bool UnpackRecord(const RecordBuffer& record, TwObject& image, bool isNew) override;
    std::string DatabaseName() const override { return "TidelinkDB"; }
    uint32_t CreatorId() const override { return kPrefsCreator; }
    std::string ItemTitle(const TwObject&) const override { return {}; }
    void LoadItems(TwSequence& out) override { ReadPrefsFile(out); }

  private:
    void ReadPrefsFile(TwSequence& out);
};

// Reads one TwSyncPrefs in the full object form over `prefs`; false when the file is missing
// or does not hold one (the values read before the fault stay).
bool ReadPrefsFrom(const std::filesystem::path& path, TwSyncPrefs& prefs);
bool WritePrefsTo(const std::filesystem::path& path, const TwSyncPrefs& prefs);
