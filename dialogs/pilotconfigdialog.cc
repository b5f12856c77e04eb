#include "dialogs/pilotconfigdialog.h"

#include <condition_variable>
#include <functional>
#include <mutex>

#include "datastore/scheduledataview.h"
#include "objectmodel/propertyrecords.h"
#include "options/calendarserverpath.h"
#include "options/options.h"
#include "platform/obj/zepservicemanager.h"
#include "platform/win/uiapplication.h"

namespace {

constexpr char16_t kScheduleManager[] = u"quendral.uvo.schedule.ScheduleManager";

std::vector<TwPilotServerEntry> OptionServers() {
    std::vector<TwPilotServerEntry> out;
    const TwSequence& servers = TwOptions::Get().CalendarServers;
    for (size_t i = 0; i < servers.GetLength(); ++i) {
        const auto& entry = servers.At<TwCalendarServerPath>(i);
        out.push_back({entry.Uid, entry.Name});
    }
    return out;
}

// A data view of the entry from the schedule manager, logged in as the entry's user.
TwPilotDataView ManagerDataView(const ZepString& serverUid) {
    ZepRef<ZepServiceManager> manager = pobj::GlobalServiceManager();
    ZepRef<ZepInterface> instance = manager ? manager->CreateInstance(kScheduleManager) : nullptr;
    ZepRef<XRemoteScheduleDataViewManager> views = ZepQuery<XRemoteScheduleDataViewManager>(
        instance.Get(), XRemoteScheduleDataViewManager::InterfaceNumber());
    TwPilotDataView out;
    if (!views)
        return out;
    try {
        out.view = views->getDataView(serverUid);
    } catch (...) {
        return {};  // refused or unreachable: the dialog keeps its lists
    }
    if (auto* local = dynamic_cast<ScheduleDataView*>(out.view.Get()))
        out.userUid = local->GetUserUid();
    return out;
}

}  // namespace

PilotConfigDialog::PilotConfigDialog() : views_(ManagerDataView), fromOptions_(true) {}

PilotConfigDialog::PilotConfigDialog(std::vector<TwPilotServerEntry> servers,
                                     TwPilotDataViewSource views)
    : servers_(std::move(servers)), views_(std::move(views)), fromOptions_(false) {}

bool PilotConfigDialog::execute(TwSequence& values, const TwAny& handheldCategories) {
    TwSyncPrefs prefs;  // every switch on, both ways, no server entry, calendar or map
    TwSequence categories(TwSyncHHCategory::StaticClass());
    const TwType* wanted = TwSyncHHCategory::StaticClass()->GetSequenceType();
    if (const auto* given = handheldCategories.As<TwSequence>(wanted))
        categories.Assign(*given);

    TwSequence applied(TwPropertyValue::StaticClass());
    applied.Assign(values);
    TwPropertyName::ResetIndexes(applied);
    TwSyncPrefs::StaticClass()->ResolvePropertyValues(applied);
    prefs.ApplyValues(applied);

    int16_t result = 0;
    auto run = [&] {
        TwPilotMappingDialog dialog(prefs, categories, fromOptions_ ? OptionServers() : servers_,
                                    views_);
        result = dialog.Execute();
    };
    UiApplication& app = UiApplication::Instance();
    if (app.IsUiThread()) {
        run();
    } else {
        // A remote call arrives on a connection's thread: the dialog's windows belong to the
        // user-interface thread, which runs it while this thread waits without the lock.
        struct Job {
            std::function<void()> work;
            std::mutex mutex;
            std::condition_variable done;
            bool finished = false;
            long Run(void*) {
                try {
                    work();
                } catch (...) {
                }
                std::lock_guard lock(mutex);
                finished = true;
                done.notify_one();
                return 0;
            }
        } job;
        job.work = run;
        app.PostUserEvent(CallbackLink::To<Job, &Job::Run>(&job), nullptr);
        const uint32_t levels = app.ReleaseAllUiLock();
        {
            std::unique_lock lock(job.mutex);
            job.done.wait(lock, [&] { return job.finished; });
        }
        app.ReacquireUiLock(levels);
    }
    if (result != 1)
        return false;
    values.Clear();
    prefs.GetValues(values);
    return true;
}
