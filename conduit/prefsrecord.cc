/*
 * Turns the sync preferences into a flat record and back: a fixed part of kPrefsFixedSize bytes,
 * then a name and a category byte per mapping. Packing lays down the defaults, overwrites the
 * flags and the count, and appends the mappings through a RecordWriter; the record's size is set
 * only once all of them have fitted. Unpacking collects the mappings in a local sequence and
 * touches the preferences after the last check, so a damaged record leaves them as they were.
 */
#include "conduit/prefsrecord.h"

#include <algorithm>

#include "conduit/recordbytes.h"
#include "platform/obj/textencoding.h"

namespace {

constexpr size_t kSyncActionAt = 1;
constexpr size_t kSyncTasksAt = 2;
constexpr size_t kSyncEventsAt = 3;
constexpr size_t kSyncAddressBookAt = 5;
constexpr size_t kTextFieldsAt[] = {8, 89, 170};
constexpr size_t kMappingCountAt = 379;

uint8_t Flag(TwBool value) {
    return value ? 1 : 0;
}

}  // namespace

void PrefsRecordDefaults(std::span<uint8_t> data) {
    std::fill_n(data.begin(), kPrefsFixedSize, uint8_t{0});
    for (size_t at : {kSyncActionAt, kSyncTasksAt, kSyncEventsAt, kSyncAddressBookAt})
        data[at] = 1;
    for (size_t at : kTextFieldsAt)
        data[at] = 0;
    data[kMappingCountAt] = 0;
}

bool PackPrefsRecord(const TwSyncPrefs& prefs, RecordBuffer& record) {
    std::span<uint8_t> data = record.Block();
    PrefsRecordDefaults(data);
    data[kSyncActionAt] = static_cast<uint8_t>(prefs.SyncAction);
    data[kSyncTasksAt] = Flag(prefs.SyncTasks);
    data[kSyncEventsAt] = Flag(prefs.SyncEvents);
    data[kSyncAddressBookAt] = Flag(prefs.SyncAddressBook);
    const TwSequence& map = prefs.TodoCategoryMap;
    data[kMappingCountAt] = static_cast<uint8_t>(map.GetLength());
    // The writer starts behind the fixed part, so its Size counts mapping bytes only: one mapping
    // named "Work" takes 4 + 1 + 1 = 6 bytes and the record becomes 386.
    RecordWriter w(data.subspan(kPrefsFixedSize));
    for (size_t i = 0; i < map.GetLength(); ++i) {
        const auto& m = map.At<TwSyncCategoryMapping>(i);
        w.PutText(m.Category.ToNarrow(kTextEncodingWindows1252));
        w.Put8(static_cast<uint8_t>(m.Uid));
    }
    if (!w.Ok())
        return false;
    record.SetSize(static_cast<uint32_t>(kPrefsFixedSize + w.Size()));
    return true;
}

bool UnpackPrefsRecord(const RecordBuffer& record, TwSyncPrefs& prefs, bool) {
    const std::span<const uint8_t> data = record.Data();
    if (data.size() < kPrefsFixedSize)
        return false;
    const auto count = static_cast<int8_t>(data[kMappingCountAt]);
    RecordReader r(data.subspan(kPrefsFixedSize));
    TwSequence map(TwSyncCategoryMapping::StaticClass());
    for (int i = 0; i < count; ++i) {
        auto* m = static_cast<TwSyncCategoryMapping*>(map.InsertNew(map.GetLength()));
        m->Category = ZepString(r.GetText(), kTextEncodingWindows1252);
        m->Uid = r.Get8();
    }
    if (!r.Ok())
        return false;
    prefs.RecId = record.RecordId();
    // The byte is widened with its sign: 1 stays 1, 0xFF becomes 0xFFFF.
    prefs.SyncAction = static_cast<uint16_t>(static_cast<int8_t>(data[kSyncActionAt]));
    prefs.SyncTasks = data[kSyncTasksAt] != 0;
    prefs.SyncAddressBook = data[kSyncAddressBookAt] != 0;
    prefs.SyncEvents = data[kSyncEventsAt] != 0;
    prefs.TodoCategoryMap.Assign(map);
    return true;
}
