// vCalendar exchange at calendar size: 10,000 and 100,000 events imported from vCalendar text
// into a stored calendar through the exchange cursor (parse, one new item per event through
// the data view with the user's rights), and the same calendar exported again; beside libical
// parsing and writing the same events as iCalendar in the same run. Counters: events per
// second (items_per_second), the process's peak resident size (peak_rss_MB) and the heap the
// import holds while it runs (heap_MB). The last lines give our rate over libical's.
//
//   cmake --preset release && cmake --build --preset release --target exchange_benchmark
//   build/release/bench/exchange_benchmark
#include <benchmark/benchmark.h>
#include <libical/ical.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "bench/calendarsupport.h"
#include "datastore/calendardatabase.h"
#include "datastore/scheduledataview.h"
#include "exchange/vcalendar/vcalendarconverter.h"
#include "objectmodel/items/registration.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/recordregistration.h"
#include "objectmodel/recurrence/registration.h"
#include "objectmodel/registration.h"
#include "objectmodel/storagecontainer.h"
#include "options/registration.h"

namespace fs = std::filesystem;

namespace {

// The same events in both forms: vCalendar 1.0 for us, iCalendar 2.0 for libical.
std::string MakeText(int events, bool icalendar) {
    std::string text = icalendar
                           ? "BEGIN:VCALENDAR\r\nPRODID:-//Tidewell//Bench//EN\r\nVERSION:2.0\r\n"
                           : "BEGIN:VCALENDAR\r\nPRODID:-//Tidewell//Bench//EN\r\nVERSION:1.0\r\n";
    // snprintf cuts what does not fit these buffers instead of overrunning them, so a longer event
    // needs a larger size or it loses its END:VEVENT.
    char line[768];
    char alarm[128];
    for (int i = 0; i < events; ++i) {
        // Days stay within 1 to 28 and hours within 8 to 17, so each date is real and an event
        // ends on the day it starts: i = 30 gives day 3, 08:00 to 08:30.
        const int day = 1 + i % 28, hour = 8 + i % 10;
        // Both alarms ring 15 minutes before the start. iCalendar says so relatively; DALARM needs
        // the absolute time, so a 10:00 event gets 09:45. The hour is at least 8, so hour - 1
        // never crosses midnight.
        if (icalendar)
            std::snprintf(alarm, sizeof alarm,
                          "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\n"
                          "DESCRIPTION:Soon\r\nEND:VALARM\r\n");
        else
            std::snprintf(alarm, sizeof alarm, "DALARM:199904%02dT%02d4500Z;;;Soon\r\n", day,
                          hour - 1);
        // Every tenth event repeats weekly on Monday without end (#0 in the vCalendar rule); the
        // others get an empty string there. The arguments must keep the order of the conversions.
        std::snprintf(line, sizeof line,
                      "BEGIN:VEVENT\r\nUID:bench-%d@tidewell.example\r\n"
                      "DTSTART:199904%02dT%02d0000Z\r\nDTEND:199904%02dT%02d3000Z\r\n"
                      "SUMMARY:Meeting number %d about the quarterly planning\r\n%s"
                      "LOCATION:Room %d\r\nCATEGORIES:MEETING,BUSINESS\r\nCLASS:PUBLIC\r\n%s%s"
                      "END:VEVENT\r\n",
                      i, day, hour, day, hour, i,
                      icalendar ? "DESCRIPTION:Agenda:\\n1. Budget\\n2. Rooms\r\n"
                                : "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:Agenda:=0A1. Budget=0A2. "
                                  "Rooms\r\n",
                      i % 40,
                      i % 10 == 0
                          ? (icalendar ? "RRULE:FREQ=WEEKLY;BYDAY=MO\r\n" : "RRULE:W1 MO #0\r\n")
                          : "",
                      alarm);
        text += line;
    }
    text += "END:VCALENDAR\r\n";
    return text;
}

// Builds each text once per size and format. Callers may hold the reference, since inserting into
// a std::map does not move its other entries. An empty string marks a text not built yet.
const std::string& Text(int events, bool icalendar) {
    static std::map<std::pair<int, bool>, std::string> texts;
    auto& t = texts[{events, icalendar}];
    if (t.empty())
        t = MakeText(events, icalendar);
    return t;
}

// ru_maxrss is in kilobytes on Linux. It is a high-water mark of the whole process and never
// falls, so a row's figure also covers the rows run before it.
double PeakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A fresh calendar of one user, Ann.
struct Store {
    explicit Store(int tag) {
        TwRegisterBaseTypes();
        TwRegisterRecordClasses();
        TwRegisterRecurrenceClasses();
        TwRegisterItemClasses();
        TwRegisterOptionClasses();
        // The tag keeps the stores of one process apart: import passes the event count, export the
        // count plus one (10000 against 10001). Removing the directory first clears leftovers of
        // an ended process with the same id.
        dir = fs::temp_directory_path() /
              ("exchange-bench-" + std::to_string(::getpid()) + "-" + std::to_string(tag));
        fs::remove_all(dir);
        fs::create_directories(dir);
        db = TwOpenCalendarDatabase(ZepString::FromUtf8((dir / "schedule.cal").string()), nullptr);
        benchsupport::AddUser(*db.Get(), u"ann");
        view = ScheduleDataView::Create(db);
        view->LoginTrusted(u"ann");
    }
    // Members are destroyed only after this body, so the references to the view and then the
    // database are dropped by hand before their directory is deleted.
    ~Store() {
        view = nullptr;
        db = nullptr;
        fs::remove_all(dir);
    }
    fs::path dir;
    TwRef<TwCalendarDatabase> db;
    ZepRef<ScheduleDataView> view;
};

// A local static is made at the first call, after a Store has registered the classes; a global
// would ask for the class before that.
const TwSequence& NoFilter() {
    static const TwSequence none(TwPropertyQuery::StaticClass());
    return none;
}

void BM_ImportVCalendar(benchmark::State& state) {
    const int events = static_cast<int>(state.range(0));
    const std::string& text = Text(events, false);
    uint32_t refused = 0, stored = 0;
    double heap = 0;
    bool parsed = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<Store>(events);
        // Read once the empty calendar is open, so heap_MB leaves that out. The second reading
        // comes while the converter and cursor are alive, and so includes what they hold.
        const size_t before = mallinfo2().uordblks;
        state.ResumeTiming();
        TwVCalendarConverter c(0);
        parsed = parsed && c.ParseMemory(text.data(), text.size());
        TwItemCursor cursor =
            TwOpenViewCursor(store->view, u"Client.Rights.Events", u"ann", true, true, NoFilter());
        c.ReadEvents(cursor);
        heap = static_cast<double>(mallinfo2().uordblks - before) / 1e6;
        state.PauseTiming();
        // The clock is stopped while the store is deleted. The converter and cursor go at the end
        // of the loop body, after timing resumes, so their teardown counts.
        refused = cursor.GetStoreFailures();
        stored = cursor.GetStored();
        store.reset();
        state.ResumeTiming();
    }
    if (!parsed || stored != static_cast<uint32_t>(events))
        state.SkipWithError("not every event was stored");
    state.SetItemsProcessed(state.iterations() * events);
    state.counters["refused"] = refused;
    state.counters["heap_MB"] = heap;
    state.counters["peak_rss_MB"] = PeakRssMb();
}
// The fixed count puts /iterations:1 in the row's name, which RatioReporter looks up by exact
// text; change the arguments or the count in both places.
BENCHMARK(BM_ImportVCalendar)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_ParseLibical(benchmark::State& state) {
    const int events = static_cast<int>(state.range(0));
    const std::string& text = Text(events, true);
    for (auto _ : state) {
        icalcomponent* cal = icalcomponent_new_from_string(text.c_str());
        if (!cal || icalcomponent_count_components(cal, ICAL_VEVENT_COMPONENT) != events)
            state.SkipWithError("libical parse failed");
        icalcomponent_free(cal);
    }
    state.SetItemsProcessed(state.iterations() * events);
    state.counters["peak_rss_MB"] = PeakRssMb();
}
BENCHMARK(BM_ParseLibical)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ExportVCalendar(benchmark::State& state) {
    const int events = static_cast<int>(state.range(0));
    Store store(events + 1);
    {
        // Fills the store outside the timed loop, and the scope ends the importing converter and
        // cursor before it. The row count in the loop catches a failed or partial import.
        const std::string& text = Text(events, false);
        TwVCalendarConverter c(0);
        c.ParseMemory(text.data(), text.size());
        TwItemCursor cursor =
            TwOpenViewCursor(store.view, u"Client.Rights.Events", u"ann", true, true, NoFilter());
        c.ReadEvents(cursor);
    }
    size_t bytes = 0;
    for (auto _ : state) {
        TwVCalendarConverter c(0);
        TwItemCursor cursor =
            TwOpenViewCursor(store.view, u"Client.Rights.Events", u"ann", true, false, NoFilter());
        if (cursor.GetRowCount() != static_cast<size_t>(events))
            state.SkipWithError("the cursor does not hold every event");
        // The reverse of ReadEvents: rows go from the cursor into the converter, and WriteMemory
        // then gives the text.
        c.WriteEvents(cursor);
        bytes = c.WriteMemory().size();
    }
    state.SetItemsProcessed(state.iterations() * events);
    state.counters["output_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["peak_rss_MB"] = PeakRssMb();
}
BENCHMARK(BM_ExportVCalendar)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_WriteLibical(benchmark::State& state) {
    const int events = static_cast<int>(state.range(0));
    // Parsed once before the loop, so only the writing is timed.
    icalcomponent* cal = icalcomponent_new_from_string(Text(events, true).c_str());
    for (auto _ : state) {
        // The _r form hands over a buffer that the caller must free.
        char* out = icalcomponent_as_ical_string_r(cal);
        if (!out)
            state.SkipWithError("libical write failed");
        free(out);
    }
    icalcomponent_free(cal);
    state.SetItemsProcessed(state.iterations() * events);
}
BENCHMARK(BM_WriteLibical)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // SetItemsProcessed yields items_per_second, already a rate, over CPU time since no row asks
    // for real time. A row without it is left out; a later row of the same name replaces the
    // earlier.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("items_per_second");
            if (it != run.counters.end())
                rates_[run.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* n : {"10000", "100000"}) {
            Ratio("import", std::string("BM_ImportVCalendar/") + n + "/iterations:1",
                  std::string("BM_ParseLibical/") + n + "/iterations:1");
            Ratio("export", std::string("BM_ExportVCalendar/") + n + "/iterations:1",
                  std::string("BM_WriteLibical/") + n + "/iterations:1");
        }
    }

  private:
    // Prints nothing if either row is absent, as under --benchmark_filter; count keeps operator[]
    // from adding a zero entry. Above 1 we are faster: 50,000 events per second against 200,000
    // prints 0.250.
    void Ratio(const char* what, const std::string& ours, const std::string& theirs) {
        if (rates_.count(ours) && rates_.count(theirs) && rates_[theirs] > 0)
            std::printf("%s %s: ours / libical = %.3f\n", what, ours.c_str(),
                        rates_[ours] / rates_[theirs]);
    }
    std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
