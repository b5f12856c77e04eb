// TwAlarmContext: what the alarm actions need around them: the scheduler (snoozing), the
// desktop (opening an item form in a new frame), the configuration folder, the resource
// module, the mail folders, the internet library and the labels of the event properties.
// The calendar connection provides it; tests give their own.
#pragma once

#include <filesystem>
#include <optional>

#include "datastore/twinternetlibrary.h"
#include "platform/base/datetime.h"
#include "platform/obj/zepstring.h"

class MailFolders;
class ResourceManager;

class TwAlarmContext {
  public:
    virtual ~TwAlarmContext() = default;
    // A window alarm for the event `uid` at `time` (the scheduler ignores one in the past).
    virtual void AddSnooze(const ZepString& uid, const DateTime& time) = 0;
    // Loads the component URL into a new frame ("_blank") through the desktop's loader.
    virtual void OpenInNewFrame(const ZepString& url) = 0;
    virtual std::filesystem::path GetConfigDirectory() const = 0;
    // The module's resources (texts, dialog 312); never null.
    virtual ResourceManager& GetResources() = 0;
    // Null when the suite has no mail settings.
    virtual MailFolders* GetMailFolders() = 0;
    virtual TwInternetLibrary& GetInternetLibrary() { return TwInternetLibrary::Instance(); }
    // The label of an event property; nullopt when the event property list does not exist.
    virtual std::optional<ZepString> GetEventLabel(const ZepString& property) = 0;
};
