// ScheduleDatabase: the date book and the to-do list against one calendar of the desktop's
// schedule service. The PC side is the calendar's items as the data view's rights container
// shows them (archived ones left out); every change is one container update followed by a
// read-back, and when the service stored something else than was sent (or refused it) the
// stored state is echoed to the handheld.
//
//   DatebookDatabase datebook(0, prefs.CalendarUid);
//   datebook.Synchronise(session);   // skipped without write access unless the PC overwrites
//   ToDoDatabase todo(0, prefs.CalendarUid, &prefs.TodoCategoryMap);
#pragma once

#include <string>

#include "conduit/conduitdatabase.h"
#include "remote/interfaces.h"

class ScheduleDatabase : public ConduitDatabase {
  public:
    ScheduleDatabase(uint16_t flags, ZepString calendar);
    ~ScheduleDatabase() override;

    // Checks the access mode of the rights container and synchronises when it is 1 or when
    // the PC side overwrites the handheld.
    void Synchronise(SyncSession& session) override;

  protected:
    virtual ZepString RightsContainer() const = 0;

    void StoreItem(TwObject& image, uint16_t changeType, bool echo) override;
    std::string ItemTitle(const TwObject& image) const override;
    void LoadItems(TwSequence& out) override;

    // The property names of the image class, less RecId and State.
    void ServerItemNames(TwSequence& out) const;

  private:
    ZepRef<XRemoteScheduleDataView> dataView_;
    ZepString calendar_;
};

class DatebookDatabase final : public ScheduleDatabase {
  public:
    using ScheduleDatabase::ScheduleDatabase;

  protected:
    ZepString RightsContainer() const override { return u"Client.Rights.Events"; }
    const TwObjectClass* ItemClass() const override;
    bool PackRecord(TwObject& image, RecordBuffer& record) override;
    bool UnpackRecord(const RecordBuffer& record, TwObject& image, bool isNew) override;
    std::string DatabaseName() const override { return "DatebookDB"; }
    uint32_t CreatorId() const override { return 0x64617465; }  // "date"
};

class ToDoDatabase final : public ScheduleDatabase {
  public:
    // `categoryMap` (the preferences' TodoCategoryMap) is not owned; the run may change it.
    ToDoDatabase(uint16_t flags, ZepString calendar, TwSequence* categoryMap)
        : ScheduleDatabase(flags, std::move(calendar)), categoryMap_(categoryMap) {}

  protected:
    ZepString RightsContainer() const override { return u"Client.Rights.Tasks"; }
    void PrepareRecords() override;
    const TwObjectClass* ItemClass() const override;
    bool PackRecord(TwObject& image, RecordBuffer& record) override;
    bool UnpackRecord(const RecordBuffer& record, TwObject& image, bool isNew) override;
    std::string DatabaseName() const override { return "ToDoDB"; }
    uint32_t CreatorId() const override { return 0x746F646F; }  // "todo"
    void CarryOver(TwObject& backup, TwObject& fresh) override;

  private:
    TwSequence* categoryMap_;
};
