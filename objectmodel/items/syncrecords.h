// The records of handheld synchronisation: the preferences of one handheld user
// (TwSyncPrefs), the map of desktop task categories to handheld to-do categories
// (TwSyncCategoryMapping), the handheld's own to-do categories (TwSyncHHCategory, gathered in
// TwSyncPilotInfo) and the per-record synchronisation data (TwSyncMetaInfo), the base of the
// preferences and of the conduit's record images.
//
// The conduit keeps these in its own files in the full object-stream form and the
// configuration dialog edits the preferences as a list of property values, so names,
// Versions, property order and types are a file format shared by both sides.
//
//   TwSyncPrefs prefs;                       // events, tasks and addresses, both ways
//   prefs.SyncAction = kTwSyncDesktopOverwrites;
#pragma once

#include <cstdint>

#include "objectmodel/numerictypes.h"
#include "objectmodel/twrecordclass.h"
#include "objectmodel/twsequence.h"

// TwSyncPrefs::SyncAction.
inline constexpr uint16_t kTwSyncBothWays = 1;
inline constexpr uint16_t kTwSyncHandheldOverwrites = 2;
inline constexpr uint16_t kTwSyncDesktopOverwrites = 3;

// A desktop task category and the handheld to-do category it maps to.
class TwSyncCategoryMapping : public TwObject {
    TW_RECORD_CLASS(TwSyncCategoryMapping)
  public:
    static void RegisterProperties(TwObjectClass& c);

    uint16_t Uid = 0;  // the handheld category
    ZepString Category;
};

// One category of the handheld's to-do application. Every producer sets HHUid; it starts at 0.
class TwSyncHHCategory : public TwObject {
    TW_RECORD_CLASS(TwSyncHHCategory)
  public:
    static void RegisterProperties(TwObjectClass& c);

    ZepString Category;
    uint16_t Uid = 0;
    uint16_t HHUid = 0;
};

// What the conduit knows of the handheld.
class TwSyncPilotInfo : public TwObject {
    TW_RECORD_CLASS(TwSyncPilotInfo)
  public:
    static void RegisterProperties(TwObjectClass& c);

    TwSequence HHTodoCategories{TwSyncHHCategory::StaticClass()};
};

// Synchronisation data of one record. RecState codes are the conduit's.
class TwSyncMetaInfo : public TwObject {
    TW_RECORD_CLASS(TwSyncMetaInfo)
  public:
    static void RegisterProperties(TwObjectClass& c);

    uint16_t RecState = 0;
    uint32_t RecId = 0;  // the handheld record id
    ZepString Uid;       // the desktop object's Uid
    TwBool Archived = 0;
};

class TwSyncPrefs : public TwSyncMetaInfo {
    TW_RECORD_CLASS(TwSyncPrefs)
  public:
    static constexpr uint32_t kVersion = 1997052702;
    static void RegisterProperties(TwObjectClass& c);

    TwBool SyncEvents = 1;       // the date book with the calendar's events
    TwBool SyncTasks = 1;        // the to-do list with the tasks
    TwBool SyncAddressBook = 1;  // the address book with the address table
    TwBool DontSyncPrivate = 0;
    ZepString ServerPathUid;  // the calendar-server entry to connect to
    ZepString CalendarUid;    // the calendar to synchronise
    uint16_t SyncAction = kTwSyncBothWays;
    TwSequence TodoCategoryMap{TwSyncCategoryMapping::StaticClass()};
};
