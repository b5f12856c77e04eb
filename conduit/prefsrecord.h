// The handheld's copy of the conduit preferences: the single record of the database
// TidelinkDB. Single bytes only: 0, SyncAction, SyncTasks, SyncEvents, 0, SyncAddressBook,
// two zero bytes, three text fields the conduit writes empty (at 8, 89 and 170), the number of
// category mappings at 379, then per mapping its category name (8-bit, zero-terminated) and
// the low byte of its handheld category.
//
//   PackPrefsRecord(prefs, record);     // the id, attributes and category stay as they are
//   UnpackPrefsRecord(record, prefs, false);
#pragma once

#include <span>

#include "conduit/recordbuffer.h"
#include "objectmodel/items/syncrecords.h"

inline constexpr size_t kPrefsFixedSize = 380;

// The defaults of the fixed part into the first 380 bytes of `data`.
void PrefsRecordDefaults(std::span<uint8_t> data);

// False when the mappings do not fit a record.
bool PackPrefsRecord(const TwSyncPrefs& prefs, RecordBuffer& record);
// False for a record shorter than its fixed part or whose mappings run past its end. The
// server entry, the calendar and the private flag are the PC's and stay as they are.
bool UnpackPrefsRecord(const RecordBuffer& record, TwSyncPrefs& prefs, bool isNew);
