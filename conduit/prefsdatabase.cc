/*
 * Presents a single preferences file to the synchronisation engine as a database of at most one PC
 * item. Loading turns the file into one inserted item, storing writes an image back to it, and the
 * pack and unpack hooks cast the image and hand it to the record functions. ReadPrefsFrom and
 * WritePrefsTo also work without a database, on any path.
 */
#include "conduit/prefsdatabase.h"

#include "conduit/conduitexceptions.h"
#include "conduit/conduitlog.h"
#include "conduit/imagefiles.h"
#include "conduit/prefsrecord.h"
#include "objectmodel/classstamp.h"
#include "objectmodel/propertyrecords.h"
#include "platform/base/filereplace.h"
#include "platform/base/memorystream.h"

bool ReadPrefsFrom(const std::filesystem::path& path, TwSyncPrefs& prefs) {
    std::vector<uint8_t> bytes;
    if (!std::filesystem::exists(path) || !ReadWholeFile(path, bytes))
        return false;
    MemoryStream stream(bytes);
    stream.SetVersion(kTwStreamVersion);
    return prefs.ReadFrom(stream);
}

bool WritePrefsTo(const std::filesystem::path& path, const TwSyncPrefs& prefs) {
    MemoryStream stream;
    stream.SetVersion(kTwStreamVersion);
    return prefs.WriteTo(stream) && ReplaceFileContents(path, stream.Bytes());
}

std::filesystem::path PrefsDatabase::PrefsFile() const {
    return Session().Directory() / "SyncPrefs.dat";
}

TwSyncPrefs* PrefsDatabase::Preferences() {
    // The list keeps ownership; the pointer is good only while the item stays in it.
    return PcItems().empty() ? nullptr : static_cast<TwSyncPrefs*>(PcItems().front().get());
}

void PrefsDatabase::ReadPrefsFile(TwSequence& out) {
    // A missing file adds no item and no log line, unlike a damaged one.
    if (!std::filesystem::exists(PrefsFile()))
        return;
    TwSyncPrefs prefs;
    if (!ReadPrefsFrom(PrefsFile(), prefs)) {
        LogEntry("SyncPrefs.dat is damaged; the handheld's preferences are used.", kLogPlainText);
        return;
    }
    // The file's values are handed over as an insertion on every load, whether or not they changed
    // since the last run.
    auto* update = static_cast<TwPropertySetUpdate*>(out.InsertNew(out.GetLength()));
    prefs.GetValues(update->Values);
    update->Type = kChangeInsert;
}

void PrefsDatabase::WritePrefsFile(TwObject& image, uint16_t changeType, bool) {
    // Other change types, a deletion among them, leave the file alone.
    if (changeType != kChangeInsert && changeType != kChangeModify)
        return;
    if (!WritePrefsTo(PrefsFile(), static_cast<const TwSyncPrefs&>(image))) {
        LogEntry("SyncPrefs.dat could not be written.", kLogPlainText);
        // Ends the whole run, whose result is then kSyncErrFile.
        throw TwSyncErrorException{kSyncErrFile};
    }
    // Only after the file is written does a clone join the PC items; placed first, it is what
    // Preferences returns.
    if (changeType == kChangeInsert)
        InsertPcItemFirst(CloneImage(image));
}

bool PrefsDatabase::PackRecord(TwObject& image, RecordBuffer& record) {
    return PackPrefsRecord(static_cast<const TwSyncPrefs&>(image), record);
}

bool PrefsDatabase::UnpackRecord(const RecordBuffer& record, TwObject& image, bool isNew) {
    return UnpackPrefsRecord(record, static_cast<TwSyncPrefs&>(image), isNew);
}
