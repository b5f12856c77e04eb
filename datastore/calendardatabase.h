// TwCalendarDatabase: the in-memory form of the local calendar file. It owns one stored
// container (TwStorageContainer) per container of the file and hands them out by base name and
// calendar Uid; the layer chains of each data view are built on top of them (rightscontainer.h).
// One database is shared, counted, by every data view on the local store. It and its
// containers are used on one thread at a time, as the layers over them (twcontainer.h), and
// outlive every chain built on them.
//
// Layout below the file's sub-storage "data": "Resources", "TimeZones" and "Groups" (shared),
// and per calendar Uid U the sub-storages U + "Events", "Tasks", "Templates", "EventTemplates",
// "TaskTemplates". A calendar exists when a resource of its Uid does.
//
//   TwRef<TwCalendarDatabase> db = TwOpenCalendarDatabase(u"/home/u/schedule.cal", locator);
//   TwStorageContainer* events = db->GetContainer(u"Events", userUid);   // null: no such user
#pragma once

#include <memory>
#include <vector>

#include "objectmodel/twref.h"
#include "platform/base/storagefile.h"
#include "platform/obj/zepstring.h"

class TwObjectClass;
class TwStorageContainer;

// Finds the file with the contents of a new calendar (defcal.txt in the configuration folder).
class TwDefaultCalendarLocator {
  public:
    virtual ~TwDefaultCalendarLocator() = default;
    virtual ZepString GetDefaultCalendarPath() const = 0;
};

class TwCalendarDatabase : public TwRefBase {
  public:
    // The Uid of the resource a new, empty file gets so that its first data view can fill it.
    static constexpr const char16_t* kBootstrapUid = u"admin";

    // `data` is the file's sub-storage "data". A file without resources gets the bootstrap
    // resource, stored without administrator rights and made a super administrator in memory
    // only.
    TwCalendarDatabase(std::shared_ptr<StorageFile> data,
                       std::unique_ptr<TwDefaultCalendarLocator> locator);

    // The stored container of `baseName` for `calendarUid`; null for an unknown name, for a
    // calendar Uid that names no resource, for the shared names with a calendar Uid and for
    // the per-calendar names without one. The database keeps ownership.
    TwStorageContainer* GetContainer(const ZepString& baseName, const ZepString& calendarUid);

    TwStorageContainer& GetResources() { return *resources_; }
    TwStorageContainer& GetTimeZones() { return *timeZones_; }
    // Null when the database was made without one.
    const TwDefaultCalendarLocator* GetLocator() const { return locator_.get(); }
    const std::shared_ptr<StorageFile>& GetStorage() const { return storage_; }

  protected:
    ~TwCalendarDatabase() override;

  private:
    struct CalendarEntry {
        ZepString calendarUid;
        std::unique_ptr<TwStorageContainer> container;
    };
    // The containers of one base name, one entry per calendar.
    struct CalendarList {
        const char16_t* baseName;
        const TwObjectClass* objectClass;
        std::vector<CalendarEntry> entries;
    };

    std::unique_ptr<TwStorageContainer> OpenContainer(const ZepString& subStorage,
                                                      const TwObjectClass* objectClass);
    TwStorageContainer* GetCalendarContainer(CalendarList& list, const ZepString& calendarUid);

    std::shared_ptr<StorageFile> storage_;
    std::unique_ptr<TwDefaultCalendarLocator> locator_;
    std::unique_ptr<TwStorageContainer> resources_;
    std::unique_ptr<TwStorageContainer> timeZones_;
    std::unique_ptr<TwStorageContainer> groups_;  // made on first request
    std::vector<CalendarList> lists_;
};

// Opens (or creates) the calendar file at `path` and builds its database. The database is
// built even when the file cannot be opened: its containers are then empty and refuse changes.
TwRef<TwCalendarDatabase> TwOpenCalendarDatabase(const ZepString& path,
                                                 std::unique_ptr<TwDefaultCalendarLocator> locator);
