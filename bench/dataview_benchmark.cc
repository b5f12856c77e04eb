// The server-side data view at calendar size, in process. A calendar of 10,000 or 100,000
// events of one user, a tenth of them recurring (daily, weekly, monthly), spread over two
// years, stored in a zone one hour east of the viewer's.
//  - BM_MonthQuery: the answer of a one-month time-range query on
//    Recurring.Client.Rights.Events through ScheduleDataView::query (goal: under 10 ms for
//    100,000 events; a CalDAV server takes 100 ms to 1 s for the same query over 1,000).
//    Counters: entries; direct_us / ratio_direct, the same query built straight on the chain
//    without the view, measured in the same run (the view's own cost).
//  - BM_FanOut: one change of an event's title through updateContainer while 100 live
//    queries (Rights.Events, each with a condition of its own) are open; counters:
//    alone_us / ratio_alone, the same change with no live query open.
//
//   cmake --preset release && cmake --build --preset release --target dataview_benchmark
//   build/release/bench/dataview_benchmark
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/benchsupport.h"
#include "bench/calendarsupport.h"
#include "datastore/calendardatabase.h"
#include "datastore/querybuilder.h"
#include "datastore/recurringlayer.h"
#include "datastore/scheduledataview.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/items/event.h"
#include "objectmodel/items/registration.h"
#include "objectmodel/recordregistration.h"
#include "objectmodel/recurrence/registration.h"
#include "objectmodel/recurrence/twrecurrency.h"
#include "objectmodel/recurrence/twtimezone.h"
#include "objectmodel/registration.h"
#include "objectmodel/storagecontainer.h"
#include "platform/base/storagefile.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using benchsupport::AddCondition;
using benchsupport::AddZone;
using benchsupport::Moment;
using benchsupport::Period;
using benchsupport::RuleFor;
using benchsupport::Text;
struct Calendar {
    explicit Calendar(int events) {
        TwRegisterBaseTypes();
        TwRegisterRecordClasses();
        TwRegisterRecurrenceClasses();
        TwRegisterItemClasses();
        dir = fs::temp_directory_path() /
              ("dataview-bench-" + std::to_string(::getpid()) + "-" + std::to_string(events));
        fs::remove_all(dir);
        fs::create_directories(dir);
        db = TwOpenCalendarDatabase(ZepString::FromUtf8((dir / "schedule.cal").string()), nullptr);
        benchsupport::AddUser(*db.Get(), u"ann");
        AddZone(*db.Get(), u"viewer", 0);
        AddZone(*db.Get(), u"east", 3600);
        TwStorageContainer* stored = db->GetContainer(u"Events", u"ann");
        StorageBatch batch(*db->GetStorage());
        for (int i = 0; i < events; ++i) {
            const DateTime start{CalDate(2026, 1, 1) + (i * 7) % 730, ClockTime(8 + i % 10, 0)};
            const TwRecurrency rule = RuleFor(i / 10);
            TwSequence values = benchsupport::EventFields(
                ZepString::FromUtf8("e" + std::to_string(i)), start, i % 10 == 0 ? &rule : nullptr);
            stored->PrepareValues(values);
            stored->Insert(values);
        }
        batch.Commit();
        view = ScheduleDataView::Create(db);
        view->LoginTrusted(u"ann");
        view->setTimeZone(u"viewer");
        chains = std::make_unique<TwChainList>(*db.Get(), u"ann", TwRecurringLayers());
        chains->SetTimeZone(static_cast<TwTimeZone*>(db->GetTimeZones().FindByUid(u"viewer")));
    }
    ~Calendar() {
        chains.reset();
        view = nullptr;
        db = nullptr;
        fs::remove_all(dir);
    }
    fs::path dir;
    TwRef<TwCalendarDatabase> db;
    ZepRef<ScheduleDataView> view;
    std::unique_ptr<TwChainList> chains;
};

std::map<int, std::unique_ptr<Calendar>>& Calendars() {
    static std::map<int, std::unique_ptr<Calendar>> calendars;
    return calendars;
}

Calendar& CalendarOf(int events) {
    std::unique_ptr<Calendar>& c = Calendars()[events];
    if (!c)
        c = std::make_unique<Calendar>(events);
    return *c;
}

TwSequence Names() {
    TwSequence names(TwPropertyName::StaticClass());
    for (const char16_t* n : {u"Title", u"StartDate", u"EndDate", u"AccessMode"})
        static_cast<TwPropertyName*>(names.InsertNew(names.GetLength()))->PropertyName = n;
    return names;
}

TwPropertySetQuery Month() {
    return Period(DateTime{CalDate(2026, 6, 1), ClockTime(0, 0)},
                  DateTime{CalDate(2026, 7, 1), ClockTime(0, 0)});
}

void BM_MonthQuery(benchmark::State& state) {
    Calendar& cal = CalendarOf(static_cast<int>(state.range(0)));
    const TwPropertySetQuery query = Month();
    const TwSequence names = Names();
    size_t entries = 0;
    const auto t0 = Clock::now();
    int64_t runs = 0;
    for (auto _ : state) {
        TwSequence answer =
            cal.view->query(u"Recurring.Client.Rights.Events", u"ann", query, names);
        entries = answer.GetLength();
        benchmark::DoNotOptimize(entries);
        ++runs;
    }
    const double mine =
        std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / double(runs);
    const auto t1 = Clock::now();
    constexpr int kDirectRuns = 5;
    for (int i = 0; i < kDirectRuns; ++i) {
        ZepString chain;
        TwRightsContainer& c =
            cal.chains->Resolve(u"Recurring.Client.Rights.Events", u"ann", chain);
        std::unique_ptr<TwServerQueryBase> q = TwCreateQuery(c, chain, query, names);
        TwSequence answer(TwPropertySetUpdate::StaticClass());
        q->RunQuery(answer);
        benchmark::DoNotOptimize(answer.GetLength());
    }
    const double direct =
        std::chrono::duration<double, std::micro>(Clock::now() - t1).count() / kDirectRuns;
    state.counters["entries"] = double(entries);
    state.counters["direct_us"] = direct;
    state.counters["ratio_direct"] = mine / direct;
    state.counters["goal_ratio"] = mine / 10'000.0;  // against the 10 ms goal
}
BENCHMARK(BM_MonthQuery)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Changes one event's title, alternating between two titles.
void Change(Calendar& cal, int i) {
    TwSequence updates(TwPropertySetUpdate::StaticClass());
    auto* u = static_cast<TwPropertySetUpdate*>(updates.InsertNew(0));
    u->Type = kTwUpdateModify;
    u->Uid = u"e7";
    const ZepString title = i % 2 ? ZepString(u"odd") : ZepString(u"even");
    TwAddPropertyValue(u->Values, u"Title", Text(title));
    cal.view->updateContainer(u"Client.Rights.Events", u"ann", updates);
}

void BM_FanOut(benchmark::State& state) {
    Calendar& cal = CalendarOf(10'000);
    constexpr int kChanges = 200;
    const auto t0 = Clock::now();
    for (int i = 0; i < kChanges; ++i)
        Change(cal, i);
    const double alone =
        std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / kChanges;

    ZepRef<benchsupport::CountingListener> counter = ZepRef<benchsupport::CountingListener>::Make();
    std::vector<int32_t> ids;
    for (int i = 0; i < 100; ++i) {
        // Each query follows a few events of its own and the changed one.
        TwPropertySetQuery q;
        q.Type = 0;  // any condition
        AddCondition(q, u"Uid", kTwOpEqual,
                     Text(ZepString::FromUtf8("e" + std::to_string(i * 97))));
        AddCondition(q, u"Uid", kTwOpEqual, Text(u"e7"));
        ids.push_back(cal.view->createQuery(u"Rights.Events", u"ann", q, Names(), counter));
    }
    int i = 0;
    const auto t1 = Clock::now();
    int64_t runs = 0;
    for (auto _ : state) {
        Change(cal, i++);
        ++runs;
    }
    const double mine =
        std::chrono::duration<double, std::micro>(Clock::now() - t1).count() / double(runs);
    for (int32_t id : ids)
        cal.view->releaseQuery(id);
    state.counters["updates_per_change"] = double(counter->entries) / double(runs + 1);
    state.counters["alone_us"] = alone;
    state.counters["ratio_alone"] = mine / alone;
}
BENCHMARK(BM_FanOut)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Calendars().clear();  // before the registered classes go
    return 0;
}
