// A one-month time-range query on Recurring.Client.Rights.Events through the remote interface
// over loopback, against libtidecore.so loaded in this process as the desktop host loads it
// and reached through the host's remote service access as another process reaches it. Two
// calendars: 10,000 and 100,000 stored events spread over twenty years, a tenth of them
// recurring weekly for ten weeks; the month is June 2000. Goal: under 30 ms at 100,000 (a CalDAV
// server takes 100 ms to 1 s for the same query over 1,000 events). Counters: entries answered,
// goal_ms and ratio_goal (measured / goal).
//
//   cmake --preset release && cmake --build --preset release --target service_benchmark
//   build/release/bench/service_benchmark
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/benchsupport.h"
#include "bench/calendarsupport.h"
#include "datastore/calendardatabase.h"
#include "datastore/scheduledataview.h"
#include "datastore/tests/tidecorehost.h"
#include "objectmodel/items/event.h"
#include "objectmodel/items/registration.h"
#include "objectmodel/recordregistration.h"
#include "objectmodel/recurrence/registration.h"
#include "objectmodel/recurrence/twrecurrency.h"
#include "objectmodel/recurrence/twtimezone.h"
#include "objectmodel/registration.h"
#include "objectmodel/storagecontainer.h"
#include "objectmodel/stringtypes.h"
#include "platform/base/storagefile.h"
#include "remote/remoteaccess.h"
#include "remote/remoteregistration.h"

namespace {

using benchsupport::Moment;
using benchsupport::Period;
using benchsupport::Text;

// Divisor for ratio_goal: a mean of 45 ms reports 1.5, and a value below 1 meets the goal.
constexpr double kGoalMs = 30;
constexpr int64_t kDays = 7300;  // the events are spread over twenty years from 1990

// The values of stored event `i` of `user`.
TwSequence EventValues(int i, const ZepString& user) {
    TwSequence values(TwPropertyValue::StaticClass());
    // 7919 shares no factor with 7300, so neighbouring indexes land far apart, yet 7300
    // consecutive ones hit each day once. Event 1 falls on day 619, 12 September 1991, at 9:00.
    // With 100,000 events a day holds 13 or 14 of them.
    const DateTime start{CalDate(1990, 1, 1) + static_cast<int32_t>((i * 7919L) % kDays),
                         ClockTime(8 + i % 10, 0)};
    // Starts run from 8:00 to 17:00, so an event of one hour ends by 18:00 on the same day.
    const DateTime end = DateTime::FromTotalSeconds(start.TotalSeconds() + 3600);
    TwAddPropertyValue(values, u"Uid", Text(ZepString::FromUtf8("e" + std::to_string(i))));
    TwAddPropertyValue(values, u"OwnerUid", Text(user));
    TwAddPropertyValue(values, u"TimeZoneUid", Text(u"cet"));
    TwAddPropertyValue(values, u"Title", Text(u"event"));
    TwAddPropertyValue(values, u"StartDate", Moment(start));
    TwAddPropertyValue(values, u"EndDate", Moment(end));
    if (i % 10 == 0) {
        TwRecurrency rule;
        rule.Type = kTwRecurWeekly;
        *static_cast<uint16_t*>(rule.WeekDays.InsertNew(0)) = static_cast<uint16_t>(1 + i % 5);
        // Counted from the event's own start: event 0 starts on 1 January 1990 and its rule ends
        // on 12 March 1990. A series that begins before June 2000 can therefore still have
        // occurrences in the queried month.
        const CalDate until = start.date + 70;  // ten weeks
        rule.EndDate.Set(&until);
        // The property takes a sequence even for one rule, so the rule goes into a sequence and
        // that into a TwAny of the matching sequence type.
        TwSequence rules(TwEvent::RecurrencyClass());
        rules.InsertCopy(0, &rule);
        TwAddPropertyValue(values, u"Recurrencies",
                           TwAny(&rules, TwEvent::RecurrencyClass()->GetSequenceType()));
    }
    return values;
}

// The same calendar in this process, with a data view of its own.
struct LocalCalendar {
    // Stores the events straight into the database's container, not through a view as
    // Service::Calendar does, and opens the view last. A caller that times queries must build the
    // object before it starts its clock, since the constructor does the whole fill.
    explicit LocalCalendar(int count) {
        dir = std::filesystem::temp_directory_path() /
              ("service-bench-" + std::to_string(getpid()) + "-" + std::to_string(count));
        // The name holds the process id and the count, which keeps parallel runs and the two sizes
        // apart. Anything an earlier process left under the same name is removed, so the calendar
        // starts without old events.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        db = TwOpenCalendarDatabase(ZepString::FromUtf8((dir / "schedule.cal").string()), nullptr);
        benchsupport::AddUser(*db.Get(), u"ann");
        // Both zones are named later: the events carry cet and the view uses utc. Each gets one
        // period from 1900 with a fixed offset, 3600 or 0 seconds, so there is no summer time even
        // for the June query.
        for (const char16_t* zone : {u"utc", u"cet"}) {
            TwTimeZoneInfo period;
            period.StartDate = DateTime{CalDate(1900, 1, 1), ClockTime(0, 0)};
            period.Offset =
                TwDuration::FromSignedSeconds(zone == std::u16string_view(u"cet") ? 3600 : 0);
            TwSequence periods(TwTimeZoneInfo::StaticClass());
            periods.InsertCopy(0, &period);
            TwSequence values(TwPropertyValue::StaticClass());
            TwAddPropertyValue(values, u"Uid", Text(zone));
            TwAddPropertyValue(values, u"TimeZoneInfos",
                               TwAny(&periods, periods.GetElementType()->GetSequenceType()));
            db->GetTimeZones().PrepareValues(values);
            db->GetTimeZones().Insert(values);
        }
        TwStorageContainer* stored = db->GetContainer(u"Events", u"ann");
        db->GetStorage()->BeginBatch();
        for (int i = 0; i < count; ++i) {
            TwSequence values = EventValues(i, u"ann");
            stored->PrepareValues(values);
            stored->Insert(values);
        }
        db->GetStorage()->CommitBatch();
        view = ScheduleDataView::Create(db);
        view->LoginTrusted(u"ann");
        view->setTimeZone(u"utc");
    }
    // This body runs before the members are destroyed, so the references are dropped by hand:
    // first the view, then the database it was created on, and only then the directory that holds
    // the file.
    ~LocalCalendar() {
        view = nullptr;
        db = nullptr;
        std::filesystem::remove_all(dir);
    }

    std::filesystem::path dir;
    TwRef<TwCalendarDatabase> db;
    ZepRef<ScheduleDataView> view;
};

// A failed connection is not fatal here: `manager` stays null and Calendar then returns null.
// Members are destroyed in reverse order, so the manager goes before the bridge and the host goes
// last.
struct Service {
    Service() {
        TwRegisterBaseTypes();
        TwRegisterRecordClasses();
        TwRegisterRecurrenceClasses();
        TwRegisterItemClasses();
        TwRegisterRemoteTypes();
        host = std::make_unique<TidecoreHost>(TIDE_DEFCAL_FIXTURE, "bench");
        bridge = ZepBridge::Connect(host->Url(), nullptr);
        if (bridge) {
            manager = TwResolveRemote<XRemoteScheduleDataViewManager>(
                *bridge,
                DeskQualifiedServiceName(host->Token(), "quendral.uvo.schedule.ScheduleManager"));
        }
    }
    ~Service() {
        if (bridge)
            bridge->Close();
    }

    // A view of `user` whose calendar holds `count` events.
    ZepRef<XRemoteScheduleDataView> Calendar(const ZepString& user, const ZepString& password,
                                             int count) {
        ZepRef<XRemoteScheduleDataView> view = manager ? manager->getDataView(u"") : nullptr;
        if (!view)
            return nullptr;
        view->login(user, password);
        view->setTimeZone(u"utc");
        constexpr int kBatch = 1000;
        // Events travel in calls of at most 1000 updates: 100,000 events take 100 calls, and 2500
        // would take three, the last with 500.
        for (int first = 0; first < count; first += kBatch) {
            TwSequence updates(TwPropertySetUpdate::StaticClass());
            for (int i = first; i < count && i < first + kBatch; ++i) {
                auto* u = static_cast<TwPropertySetUpdate*>(updates.InsertNew(updates.GetLength()));
                // The uid of the new event travels among its values. LocalCalendar uses the same
                // EventValues, so both calendars hold equal events apart from their owner.
                u->Type = kTwUpdateInsert;
                u->Values = EventValues(i, user);
            }
            view->updateContainer(u"Rights.Events", user, updates);
        }
        return view;
    }

    std::unique_ptr<TidecoreHost> host;
    std::shared_ptr<ZepBridge> bridge;
    ZepRef<XRemoteScheduleDataViewManager> manager;
};

Service& TheService() {
    // Built at the first call, so the host starts when a benchmark first needs it and then serves
    // both calendar sizes.
    static Service service;
    return service;
}

TwPropertySetQuery Month() {
    const DateTime from{CalDate(2000, 6, 1), ClockTime(0, 0)};
    const DateTime to{CalDate(2000, 7, 1), ClockTime(0, 0)};
    return Period(from, to);
}

void BM_MonthOverLoopback(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool large = count > 10000;
    // The benchmark library may call this function several times per size while it looks for an
    // iteration count. The static views keep the remote calendars filled between calls; without
    // them each call would insert the events again. Index 0 is the calendar of 10,000 events,
    // index 1 that of 100,000.
    static ZepRef<XRemoteScheduleDataView> views[2];
    ZepRef<XRemoteScheduleDataView>& view = views[large];
    if (!view) {
        view = large ? TheService().Calendar(u"ben", u"ben-secret", count)
                     : TheService().Calendar(u"anna", u"anna-secret", count);
    }
    if (!view) {
        state.SkipWithError("the library did not start or answer");
        return;
    }
    const ZepString calendar = large ? u"ben" : u"anna";
    const TwPropertySetQuery query = Month();
    TwSequence names(TwPropertyName::StaticClass());
    for (const char16_t* n : {u"Title", u"StartDate", u"EndDate", u"AccessMode"})
        static_cast<TwPropertyName*>(names.InsertNew(names.GetLength()))->PropertyName = n;
    size_t entries = 0;
    // A clock of its own beside the library's, because the ratio counters need the mean in
    // milliseconds inside this function.
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        TwSequence answer = view->query(u"Recurring.Client.Rights.Events", calendar, query, names);
        entries = answer.GetLength();
        benchmark::DoNotOptimize(entries);
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() /
        double(state.iterations());
    // Built after the remote time has been read and before the local clock starts, so filling it
    // counts in neither mean.
    LocalCalendar local(count);
    size_t localEntries = 0;
    constexpr int kRuns = 10;
    const auto l0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRuns; ++i)
        localEntries =
            local.view->query(u"Recurring.Client.Rights.Events", u"ann", query, names).GetLength();
    const double localMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - l0).count() /
        kRuns;
    // Both entry counts are reported, so that a difference in the answers is not mistaken for a
    // difference in speed.
    state.counters["entries"] = double(entries);
    state.counters["inproc_entries"] = double(localEntries);
    state.counters["goal_ms"] = kGoalMs;
    state.counters["ratio_goal"] = ms / kGoalMs;
    state.counters["inproc_ms"] = localMs;
    state.counters["ratio_inproc"] = ms / localMs;
}
BENCHMARK(BM_MonthOverLoopback)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
