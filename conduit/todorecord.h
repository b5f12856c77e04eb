// The to-do list's record (database ToDoDB, creator "todo") and its conversions with the
// to-do image TwTaskInfo, plus the category map between the PC categories of a task and the
// handheld category of its record. Big-endian: the due date (0xFFFF none), a byte of the
// completed bit (0x80) and the priority, the description (the title) and the note (always
// present), both zero-terminated. The record's category field is the handheld category.
//
// The map is the preferences' TodoCategoryMap: TwSyncCategoryMapping entries of a PC category
// name and a handheld category index; several names may map to one index.
//
//   PackToDo(task, record, prefs.TodoCategoryMap);
//   RepairCategoryMap(map, db.HandheldCategories(), db.LastSyncedCategories());
#pragma once

#include "conduit/iteminfo.h"
#include "conduit/recordbuffer.h"
#include "objectmodel/twsequence.h"

// The index of the first map entry (in map order) naming one of the task's categories (each
// entry tried against the names from the last to the first); 0 when none does.
uint16_t HandheldCategoryOf(const ZepString& categories, const TwSequence& map);

// Writes the record and its id, attributes and category; the category also goes to the
// image's CategoryId. False when the due date lies outside the handheld's years.
bool PackToDo(TwTaskInfo& image, RecordBuffer& record, const TwSequence& map);
// False for a record that is not a to-do (short, unterminated texts, an impossible date).
bool UnpackToDo(const RecordBuffer& record, TwTaskInfo& image, bool isNew, const TwSequence& map);

// Before handheld records are applied: map entries whose handheld category is gone come back
// on the handheld when it was there last time and there is room, else leave the map; the
// last-synced categories then become the handheld's.
void RepairCategoryMap(TwSequence& map, TwSequence& handheldCategories,
                       TwSequence& lastSyncedCategories);
