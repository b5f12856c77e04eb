// Time-range queries at calendar size: 3,000 events of one calendar, a third of them recurring
// (daily, weekly on two days, monthly), stored in a zone one hour east of the viewer's. Each
// benchmark runs the first answer of a query on Recurring.Client.Rights.Events for a period
// (a week, a month, a year), viewed from a zone of one fixed offset (BM_TimeRange) or from one
// with summer time (BM_TimeRangeSummerTime) or from one of a fixed offset two hours ahead of the
// viewer's, one ahead of the stored zone (BM_TimeRangeViewerAhead); BM_TimeRangeStoredSummerTime
// has the same events stored in a zone with summer time instead, viewed from the zone of one
// fixed offset;
// BM_TimeRangeLive is BM_TimeRange as a live query, its answer going to a listener; the
// ...InTurns rows are the year of the first four with every four runs of the query followed by
// four of the bare expansion, each stretch timed alone (the others time all the query's runs,
// then the expansion's); their own time per iteration is that of both. Their counters give,
// measured in the same run,
//  - plain_us / ratio_plain: the Client.Rights query that reads every event once through the
//    same layers (what every answer costs before any expansion);
//  - bare_us / ratio_bare: the expansion of the same rules over the same period straight from
//    the stored events, without layers, ids or values (the floor of the work).
//
//   cmake --preset release && cmake --build --preset release --target queries_benchmark
//   build/release/bench/queries_benchmark
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/benchsupport.h"
#include "bench/calendarsupport.h"
#include "bench/inturns.h"
#include "datastore/calendardatabase.h"
#include "datastore/querybuilder.h"
#include "datastore/recurringlayer.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/items/event.h"
#include "objectmodel/items/registration.h"
#include "objectmodel/items/resource.h"
#include "objectmodel/recordregistration.h"
#include "objectmodel/recurrence/registration.h"
#include "objectmodel/recurrence/twrecurrency.h"
#include "objectmodel/recurrence/twtimezone.h"
#include "objectmodel/registration.h"
#include "objectmodel/storagecontainer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kEvents = 3000;

using benchsupport::AddSummerTimeZone;
using benchsupport::AddZone;
using benchsupport::BareOccurrences;
using benchsupport::Moment;
using benchsupport::Period;
using benchsupport::RuleFor;
using benchsupport::Text;

struct Calendar {
    // The events are stored in "east", one hour east of the viewer's zone, of one fixed offset,
    // or (`summerStored`) in "summereast", the same with summer time.
    explicit Calendar(bool summerStored = false) {
        const char16_t* storedZone = summerStored ? u"summereast" : u"east";
        TwRegisterBaseTypes();
        TwRegisterRecordClasses();
        TwRegisterRecurrenceClasses();
        TwRegisterItemClasses();
        dir = fs::temp_directory_path() / ("queries-bench-" + ZepString(storedZone).ToUtf8() + "-" +
                                           std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        db = TwOpenCalendarDatabase(ZepString::FromUtf8((dir / "schedule.cal").string()), nullptr);
        benchsupport::AddUser(*db.Get(), u"ann");
        viewer = AddZone(*db.Get(), u"viewer", 0);
        summer = AddSummerTimeZone(*db.Get(), u"summer", 0);
        ahead = AddZone(*db.Get(), u"ahead", 7200);
        AddZone(*db.Get(), u"east", 3600);
        if (summerStored)
            AddSummerTimeZone(*db.Get(), u"summereast", 3600);
        TwStorageContainer* events = db->GetContainer(u"Events", u"ann");
        for (int i = 0; i < kEvents; ++i) {
            // Spread over 1998 and 1999; recurring series begin in 1998.
            const DateTime start{CalDate(1998, 1, 1) + (i * 7) % 700, ClockTime(8 + i % 10, 0)};
            const TwRecurrency rule = RuleFor(i / 3);
            TwSequence values = benchsupport::EventFields(
                ZepString::FromUtf8("e" + std::to_string(i)), start, i % 3 == 0 ? &rule : nullptr);
            for (size_t v = 0; v < values.GetLength(); ++v) {
                auto& entry = values.At<TwPropertyValue>(v);
                if (entry.PropertyName == u"TimeZoneUid")
                    entry.Value = Text(storedZone);
            }
            events->PrepareValues(values);
            events->Insert(values);
        }
        stored = events;
        chains = std::make_unique<TwChainList>(*db.Get(), u"ann", TwRecurringLayers());
        chains->SetTimeZone(viewer);
    }
    ~Calendar() {
        chains.reset();
        db = nullptr;
        fs::remove_all(dir);
    }
    // The first answer of a query on `chain`.Events, one-shot or (`live`) to a listener; the
    // number of entries.
    size_t Answer(const char16_t* chain, const TwPropertySetQuery& query, bool live = false) {
        ZepString chainName;
        TwRightsContainer& c = chains->Resolve(ZepString(chain) + u".Events", u"ann", chainName);
        TwSequence names(TwPropertyName::StaticClass());
        for (const char16_t* n : {u"Title", u"StartDate", u"EndDate", u"AccessMode"})
            static_cast<TwPropertyName*>(names.InsertNew(names.GetLength()))->PropertyName = n;
        std::unique_ptr<TwServerQueryBase> q = TwCreateQuery(c, chainName, query, names);
        ZepRef<benchsupport::CountingListener> listener;
        if (live) {
            listener = ZepRef<benchsupport::CountingListener>::Make();
            q->SetListener(listener);
        }
        TwSequence answer(TwPropertySetUpdate::StaticClass());
        q->RunQuery(answer);
        return live ? listener->entries : answer.GetLength();
    }
    // The occurrences of every rule in the period, straight from the stored events.
    size_t Bare(const DateTime& from, const DateTime& to) {
        size_t count = 0;
        std::vector<DateTime> out;
        for (auto cursor = stored->OpenCursor(nullptr); cursor->HasMore();) {
            const auto* e = static_cast<const TwEvent*>(cursor->Next());
            count += BareOccurrences(*e, from, to, out);
        }
        return count;
    }

    fs::path dir;
    TwRef<TwCalendarDatabase> db;
    TwTimeZone* viewer = nullptr;
    TwTimeZone* summer = nullptr;
    TwTimeZone* ahead = nullptr;
    TwStorageContainer* stored = nullptr;
    std::unique_ptr<TwChainList> chains;
};

Calendar& TheCalendar() {
    static Calendar calendar;
    return calendar;
}

Calendar& TheSummerStoredCalendar() {
    static Calendar calendar(true);
    return calendar;
}

template <class F>
double MeanMicroseconds(F work, int runs) {
    const auto t0 = Clock::now();
    for (int i = 0; i < runs; ++i)
        work();
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / runs;
}

enum class Timing {
    // The query's runs, then as many runs of the bare expansion.
    Apart,
    // Stretches of kTurn runs of the query and of the bare expansion in turns (bench/inturns.h);
    // stretches of several runs keep each side's data warm as when timed apart.
    InTurns,
};
constexpr int kTurn = 4;

void RunTimeRange(benchmark::State& state, Calendar& cal, const TwTimeZone* zone, bool live = false,
                  Timing timing = Timing::Apart) {
    cal.chains->SetTimeZone(zone);
    const DateTime from{CalDate(1998, 6, 1), ClockTime(0, 0)};
    const DateTime to{CalDate(1998, 6, 1) + static_cast<int32_t>(state.range(0)), ClockTime(0, 0)};
    const TwPropertySetQuery query = Period(from, to);
    size_t entries = 0;
    size_t bareEntries = 0;
    const auto answer = [&] {
        entries = cal.Answer(u"Recurring.Client.Rights", query, live);
        benchmark::DoNotOptimize(entries);
    };
    // The Client.Rights query that reads every event once, timed after the query's runs.
    size_t plainEntries = 0;
    const auto timePlain = [&] {
        return MeanMicroseconds(
            [&] { plainEntries = cal.Answer(u"Client.Rights", TwPropertySetQuery()); }, 5);
    };
    double mine = 0, plain = 0, bare = 0;
    if (timing == Timing::InTurns) {
        const benchsupport::TurnTimes t = benchsupport::TimeInTurns(
            state, kTurn, answer, [&] { bareEntries = cal.Bare(from, to); });
        mine = t.mineUs;
        bare = t.peerUs;
        plain = timePlain();
    } else {
        const auto t0 = Clock::now();
        int64_t runs = 0;
        for (auto _ : state) {
            answer();
            ++runs;
        }
        mine = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / double(runs);
        plain = timePlain();
        // The bare expansion moves with the machine's load: it is timed over as many runs as
        // the query (at least 5), the same work each, so that both figures are means of many
        // runs.
        bare = MeanMicroseconds([&] { bareEntries = cal.Bare(from, to); },
                                static_cast<int>(std::max<int64_t>(runs, 5)));
    }
    state.counters["entries"] = double(entries);
    state.counters["occurrences_bare"] = double(bareEntries);
    state.counters["plain_us"] = plain;
    state.counters["bare_us"] = bare;
    state.counters["ratio_plain"] = mine / plain;
    state.counters["ratio_bare"] = mine / bare;
}

void BM_TimeRange(benchmark::State& state) {
    RunTimeRange(state, TheCalendar(), TheCalendar().viewer);
}
BENCHMARK(BM_TimeRange)->Arg(7)->Arg(31)->Arg(365)->Unit(benchmark::kMillisecond);

void BM_TimeRangeSummerTime(benchmark::State& state) {
    RunTimeRange(state, TheCalendar(), TheCalendar().summer);
}
BENCHMARK(BM_TimeRangeSummerTime)->Arg(7)->Arg(31)->Arg(365)->Unit(benchmark::kMillisecond);

void BM_TimeRangeViewerAhead(benchmark::State& state) {
    RunTimeRange(state, TheCalendar(), TheCalendar().ahead);
}
BENCHMARK(BM_TimeRangeViewerAhead)->Arg(7)->Arg(31)->Arg(365)->Unit(benchmark::kMillisecond);

void BM_TimeRangeStoredSummerTime(benchmark::State& state) {
    RunTimeRange(state, TheSummerStoredCalendar(), TheSummerStoredCalendar().viewer);
}
BENCHMARK(BM_TimeRangeStoredSummerTime)->Arg(7)->Arg(31)->Arg(365)->Unit(benchmark::kMillisecond);

// A live query's first answer, which goes to its listener (as a view's does), its entries
// counted there.
void BM_TimeRangeLive(benchmark::State& state) {
    RunTimeRange(state, TheCalendar(), TheCalendar().viewer, true);
}
BENCHMARK(BM_TimeRangeLive)->Arg(7)->Arg(31)->Arg(365)->Unit(benchmark::kMillisecond);

// The year of the four viewers above with the query and the bare expansion timed in turns.
void BM_TimeRangeInTurns(benchmark::State& state) {
    RunTimeRange(state, TheCalendar(), TheCalendar().viewer, false, Timing::InTurns);
}
BENCHMARK(BM_TimeRangeInTurns)->Arg(365)->Unit(benchmark::kMillisecond);

void BM_TimeRangeSummerTimeInTurns(benchmark::State& state) {
    RunTimeRange(state, TheCalendar(), TheCalendar().summer, false, Timing::InTurns);
}
BENCHMARK(BM_TimeRangeSummerTimeInTurns)->Arg(365)->Unit(benchmark::kMillisecond);

void BM_TimeRangeViewerAheadInTurns(benchmark::State& state) {
    RunTimeRange(state, TheCalendar(), TheCalendar().ahead, false, Timing::InTurns);
}
BENCHMARK(BM_TimeRangeViewerAheadInTurns)->Arg(365)->Unit(benchmark::kMillisecond);

void BM_TimeRangeStoredSummerTimeInTurns(benchmark::State& state) {
    RunTimeRange(state, TheSummerStoredCalendar(), TheSummerStoredCalendar().viewer, false,
                 Timing::InTurns);
}
BENCHMARK(BM_TimeRangeStoredSummerTimeInTurns)->Arg(365)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
