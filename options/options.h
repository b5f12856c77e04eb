// TwOptions: the one process-wide options object of the schedule component: environments,
// global templates, the users list layout, calendar-server entries, the default environment
// and a few global settings. TwOptions::Get makes it on first use, loaded from schedule.cfg in
// the configuration directory or filled with the built-in defaults when that file holds
// nothing; TwOptions::Save writes it back, and nothing else does. The file is the object
// stream of this one record with everything it holds (optionsfile.h).
//
// Everyone works on the live records and keeps pointers into them; there are no copies to
// synchronise. All use runs under the application's user-interface lock.
//
//   TwOptions& options = TwOptions::Get();
//   TwEnvironmentOptions* tasks = options.FindEnvironment(u"tasks");
//   options.FirstWeekDay = 1;       // Monday
//   TwOptions::Save();
#pragma once

#include <optional>

#include "objectmodel/datetypes.h"
#include "objectmodel/twoptional.h"
#include "options/browserconfig.h"
#include "options/calendarserverpath.h"
#include "options/environment.h"
#include "options/templates.h"

class TwOptions : public TwObject {
    TW_RECORD_CLASS(TwOptions)
  public:
    static constexpr uint32_t kVersion = 12;
    static void RegisterProperties(TwObjectClass& c);

    // The singleton, made and loaded on the first call; never null, never freed.
    static TwOptions& Get();
    // Writes the singleton to schedule.cfg; nothing when it does not exist yet.
    static void Save();

    TwOptions() = default;

    // The last member of Environments with this Uid; null when none. Never DefaultEnvironment.
    TwEnvironmentOptions* FindEnvironment(const ZepString& uid);
    // The last member of CalendarServers with this Uid; null when none.
    TwCalendarServerPath* FindCalendarServer(const ZepString& uid);
    // Removes every entry with this Uid; answers 0. Does not save.
    int RemoveCalendarServer(const ZepString& uid);

    // A new environment of its type appended to Environments, with the standard styles
    // selected and the given server and calendar (absent: left empty). With `dialog` the
    // folder dialog runs for it first; when the user cancels, it is removed again and the
    // result is null. Neither saves.
    TwEnvironmentOptions* AddEventEnvironment(bool dialog,
                                              const std::optional<ZepString>& serverUid = {},
                                              const std::optional<ZepString>& calendarUid = {});
    TwEnvironmentOptions* AddTaskEnvironment(bool dialog,
                                             const std::optional<ZepString>& serverUid = {},
                                             const std::optional<ZepString>& calendarUid = {});

    // The built-in defaults (an empty options file) and their building blocks.
    void ApplyBuiltInDefaults();
    void AddDefaultTemplates();
    // Selects, in the environment's own style lists, the last style named like the standard
    // style (string resource 505) as its running task and event style.
    static void SelectDefaultStyles(TwEnvironmentOptions& environment);

    TwSequence Environments{TwEnvironmentOptions::StaticClass()};
    TwTemplates Templates;
    ZepString DefaultEnvironmentUid;
    ZepString ServiceName;
    TwBool WarnReminders = 1;
    uint16_t FirstWeekDay = 1;  // 1 = Monday .. 7 = Sunday
    ZepString TimeZoneUid;
    uint16_t WeekCountStart = 1;  // the locale's rule for week 1, passed on unchanged
    TwOptional ScheduleFinish{TwDateTimeType::Instance()};  // reminders dealt with up to here
    TwUsersBrowserConfig UsersBrowserConfig;
    TwSequence CalendarServers{TwCalendarServerPath::StaticClass()};
    TwEnvironmentOptions DefaultEnvironment;  // windows opened without a named environment

  private:
    TwEnvironmentOptions* AddEnvironment(const ZepString& type, bool dialog,
                                         const std::optional<ZepString>& serverUid,
                                         const std::optional<ZepString>& calendarUid);
};

// The same as TwOptions::Get.
TwOptions& TwGetOptions();

// The event or task folder dialog for a new environment, built by the dialogs of the
// component; answers 1 when the user confirmed it. Until one is installed, asking for the
// dialog counts as a cancel.
using TwFolderDialogRunner = int (*)(TwEnvironmentOptions& environment, TwOptions& options,
                                     bool taskFolder);
// Installs `runner` (null: none) and answers the previous one.
TwFolderDialogRunner TwSetFolderDialogRunner(TwFolderDialogRunner runner);
