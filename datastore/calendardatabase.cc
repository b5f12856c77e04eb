/*
 * Opens the calendar file and hands out its containers, creating most of them on first request.
 * Resources and time zones are opened in the constructor, because the check for a first fill and
 * each lookup by calendar need the resources. GetContainer first serves the shared names, then
 * requires a resource with the calendar's Uid, and then looks for the base name in lists_. Without
 * an opened file the same paths work on containers that have no storage behind them.
 */
#include "datastore/calendardatabase.h"

#include "datastore/preparestorage.h"
#include "objectmodel/items/event.h"
#include "objectmodel/items/groupstemplates.h"
#include "objectmodel/items/resource.h"
#include "objectmodel/items/task.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/recurrence/twtimezone.h"
#include "objectmodel/storagecontainer.h"

TwCalendarDatabase::TwCalendarDatabase(std::shared_ptr<StorageFile> data,
                                       std::unique_ptr<TwDefaultCalendarLocator> locator)
    : storage_(std::move(data)), locator_(std::move(locator)) {
    // Each entry ties a base name to the class of its objects; events and event templates share
    // one class. The name is also the end of the sub-storage's name, so changing it would lose
    // sight of stored data.
    lists_.push_back({u"Events", TwEvent::StaticClass(), {}});
    lists_.push_back({u"Tasks", TwTask::StaticClass(), {}});
    lists_.push_back({u"Templates", TwTemplate::StaticClass(), {}});
    lists_.push_back({u"EventTemplates", TwEvent::StaticClass(), {}});
    lists_.push_back({u"TaskTemplates", TwTask::StaticClass(), {}});

    resources_ = OpenContainer(u"Resources", TwResource::StaticClass());
    timeZones_ = OpenContainer(u"TimeZones", TwTimeZone::StaticClass());
    const ZepString uid(kBootstrapUid);
    if (resources_->GetCount() == 0) {
        // Stored without rights: a file left with it by an interrupted first fill gives the
        // resource, which has no password, no rights of its own.
        TwSequence values(TwPropertyValue::StaticClass());
        const TwBool no = 0;
        TwAddPropertyValue(values, u"Uid", TwAny(&uid, TwUStringType::Instance()));
        TwAddPropertyValue(values, u"IsAdministrator", TwAny(&no, TwBoolType::Instance()));
        TwAddPropertyValue(values, u"MayRemoveForeignItems", TwAny(&no, TwBoolType::Instance()));
        resources_->PrepareValues(values);
        // A container without storage refuses this, which is why the lookup that follows tests for
        // null before it grants the rights in memory.
        resources_->Insert(values);
        // Only for this process: the first data view fills the calendar with these rights
        // and then removes the resource.
        if (auto* admin = static_cast<TwResource*>(resources_->FindByUid(uid)))
            admin->IsSuperAdministrator = 1;
    }
}

// Defined here because the header only declares TwStorageContainer, and the owning pointers need
// the complete class to delete it.
TwCalendarDatabase::~TwCalendarDatabase() = default;

std::unique_ptr<TwStorageContainer> TwCalendarDatabase::OpenContainer(
    const ZepString& subStorage, const TwObjectClass* objectClass) {
    std::shared_ptr<StorageFile> storage;
    if (storage_) {
        int error = 0;
        storage = storage_->OpenStorage(subStorage.ToUtf8(), kStorageReadWrite, error);
    }
    // A storage that cannot be opened gives an empty container that refuses changes.
    return std::make_unique<TwStorageContainer>(std::move(storage), objectClass);
}

TwStorageContainer* TwCalendarDatabase::GetContainer(const ZepString& baseName,
                                                     const ZepString& calendarUid) {
    if (calendarUid.IsEmpty()) {
        if (baseName == u"Resources")
            return resources_.get();
        // Opened on the first request and kept, so later callers get the same container.
        if (baseName == u"Groups") {
            if (!groups_)
                groups_ = OpenContainer(u"Groups", TwGroup::StaticClass());
            return groups_.get();
        }
        if (baseName == u"TimeZones")
            return timeZones_.get();
    }
    // A removed resource still names its calendar until the file is opened again.
    if (!resources_->FindByUid(calendarUid))
        return nullptr;
    // For calendar "u1" the name "Tasks" leads to the sub-storage "u1Tasks". A shared name given
    // with a calendar Uid matches no entry here and ends in null.
    for (CalendarList& list : lists_) {
        if (baseName == list.baseName)
            return GetCalendarContainer(list, calendarUid);
    }
    // "Attachments" and every other name: no container.
    return nullptr;
}

TwStorageContainer* TwCalendarDatabase::GetCalendarContainer(CalendarList& list,
                                                             const ZepString& calendarUid) {
    CalendarEntry* entry = nullptr;
    for (size_t i = list.entries.size(); i-- > 0;) {
        if (list.entries[i].calendarUid == calendarUid) {
            entry = &list.entries[i];
            break;
        }
    }
    // Adding an entry can move the others in the vector, so the entry pointer is used only within
    // this call. The containers themselves stay where they are, and pointers handed out earlier
    // remain valid.
    if (!entry)
        entry = &list.entries.emplace_back(CalendarEntry{calendarUid, nullptr});
    if (!entry->container)
        entry->container = OpenContainer(calendarUid + ZepString(list.baseName), list.objectClass);
    return entry->container.get();
}

TwRef<TwCalendarDatabase> TwOpenCalendarDatabase(
    const ZepString& path, std::unique_ptr<TwDefaultCalendarLocator> locator) {
    std::shared_ptr<StorageFile> data;
    if (std::shared_ptr<StorageFile> file = TwPrepareStorageFile(path);
        file && file->Error() == kStorageOk) {
        int error = 0;
        data = file->OpenStorage("data", kStorageReadWrite, error);
    }
    // If the file or its sub-storage could not be opened, data is still null here and the
    // constructor works with that.
    return TwMakeRef<TwCalendarDatabase>(std::move(data), std::move(locator));
}
