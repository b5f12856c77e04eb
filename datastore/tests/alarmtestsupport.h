// Test doubles of the alarm actions' surroundings: an event record with the short event
// properties the window binds to, and a context that records snoozes and opened frames.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "datastore/twalarmcontext.h"
#include "datastore/twalarmevent.h"
#include "objectmodel/registration.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twrecordclass.h"
#include "platform/base/resourcemanager.h"
#include "platform/doc/mailfolders.h"

namespace alarmtest {

class EventRecord : public TwObject, public TwAlarmEvent {
    TW_RECORD_CLASS(EventRecord)
  public:
    static void RegisterProperties(TwObjectClass& c) {
        c.AddProperty(u"Title", TW_OFFSET_OF(EventRecord, Title), TwUStringType::Instance());
        c.AddProperty(u"Description", TW_OFFSET_OF(EventRecord, Description),
                      TwUStringType::Instance());
    }
    ZepString GetId() const override { return id; }
    ZepString GetTitle() const override { return Title; }
    ZepString GetDescription() const override { return Description; }
    DateTime GetStartDate() const override { return start; }
    DateTime GetEndDate() const override { return end; }
    std::vector<TwAlarmReminder> GetReminders() const override { return reminders; }
    std::vector<ZepString> GetParticipantNames() const override { return participants; }
    std::vector<TwAlarmLink> GetLinks() const override { return links; }
    TwObject* GetRecord() override { return this; }

    ZepString Title;
    ZepString Description;
    ZepString id = u"E1";
    DateTime start{CalDate(2026, 12, 24), ClockTime(15, 30)};
    DateTime end{CalDate(2026, 12, 24), ClockTime(17, 0)};
    std::vector<TwAlarmReminder> reminders;
    std::vector<ZepString> participants;
    std::vector<TwAlarmLink> links;
};

inline TW_DEFINE_RECORD_CLASS(EventRecord, u"AlarmTestEventRecord", 1)

    class Context : public TwAlarmContext {
  public:
    // "tw505", or the tests' own module "alarmtest" with the window in stand-in controls.
    explicit Context(const std::string& module)
        : resources(module == "alarmtest" ? ResourceManager::Open(TIDE_ALARM_TEST_MODULE)
                                          : ResourceManager::OpenModule(module)) {}

    void AddSnooze(const ZepString& uid, const DateTime& time) override {
        snoozes.push_back({uid, time});
    }
    void OpenInNewFrame(const ZepString& url) override { opened.push_back(url); }
    std::filesystem::path GetConfigDirectory() const override { return configDirectory; }
    ResourceManager& GetResources() override { return *resources; }
    MailFolders* GetMailFolders() override { return folders.get(); }
    TwInternetLibrary& GetInternetLibrary() override { return *library; }
    std::optional<ZepString> GetEventLabel(const ZepString& property) override {
        if (!hasLabels)
            return std::nullopt;
        return property;  // the labels are the property names
    }

    std::unique_ptr<ResourceManager> resources;
    std::filesystem::path configDirectory;
    std::unique_ptr<MailFolders> folders;
    std::unique_ptr<TwInternetLibrary> library = std::make_unique<TwInternetLibrary>("pnet");
    bool hasLabels = true;
    std::vector<std::pair<ZepString, DateTime>> snoozes;
    std::vector<ZepString> opened;
};

}  // namespace alarmtest
