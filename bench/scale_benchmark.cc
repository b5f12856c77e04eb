// The calendar store at scale: 3,000 to 1,000,000 events of one calendar in a file under the
// temporary folder, each measured beside its peer or limit in the same run:
//  - BM_WeekQuery/N: the first answer of a one-week time-range query (about 30 entries, the
//    same at every size) against the answer's own expansion (bare_us: the stored events of
//    the answer expanded over the week without layers, ids or values); make_us is what
//    making the query alone costs of query_us;
//  - BM_MonthQuery/N: a one-month query, the same peer;
//  - BM_OpenStore/N: opening the file and loading its events (open_ms, added_mb resident)
//    against SQLite reading every blob of the same file (sqlite_ms, sqlite_mb), and the file's
//    size (file_mb); first_use_us is what finding an event costs the first time, when it is
//    read from its stream;
//  - BM_Import/N: N new events inserted by one caller (InsertAll, one transaction) against SQLite
//    inserting the same blobs in one transaction (sqlite_ms, the fastest of three runs); cpu_ms
//    is the processor time all threads of the process spent meanwhile, against SQLite's
//    (sqlite_cpu_ms, of the same run): what the import costs a machine with no core to spare;
//    caller_cpu_ms is the part of cpu_ms spent on the calling thread (the rest: the write
//    queue's thread, and the log's copy where it overlaps);
//    faults and sqlite_faults are the minor page faults of each, fresh pages the kernel clears;
//  - BM_ImportThroughView/N: the same as a user's import stores them (exchange cursor rows
//    through the data view, its rights and rules), the same peer;
//  - BM_ImportOneProcessor/N: BM_Import and its peer kept to one processor, as on a machine
//    with none to spare: the import's threads take turns, so its time is what all of them cost;
//  - BM_CursorListing/N: every stored event listed by a snapshot cursor sorted by start, each
//    row visited (cursor_ms, rows), against the bare answer of the same query: the data view
//    sending it in batches to a listener that only counts them (answer_ms, entries);
//  - BM_ExportAll/N: every stored event written as vCalendar text through the exchange's item
//    cursor (export_ms, written), the same peer.
//
// Events are spaced so that a week holds about 30 entries whatever the size: mostly one-hour
// events, every 20th a weekly series of five weeks. Each file is made by a child process,
// so that what making it left on the heap is not counted as the open's memory, and removed at
// the end.
//
//   cmake --preset release && cmake --build --preset release --target scale_benchmark
//   build/release/bench/scale_benchmark
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/benchsupport.h"
#include "bench/calendarsupport.h"
#include "datastore/calendardatabase.h"
#include "datastore/occurrenceid.h"
#include "datastore/querybuilder.h"
#include "datastore/recurringlayer.h"
#include "datastore/scheduledataview.h"
#include "datastore/twcursor.h"
#include "exchange/vcalendar/itemcursor.h"
#include "exchange/vcalendar/rowaccess.h"
#include "exchange/vcalendar/vcalendarconverter.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/items/event.h"
#include "objectmodel/items/registration.h"
#include "objectmodel/recordregistration.h"
#include "objectmodel/recurrence/registration.h"
#include "objectmodel/recurrence/twrecurrency.h"
#include "objectmodel/recurrence/twtimezone.h"
#include "objectmodel/registration.h"
#include "objectmodel/storagecontainer.h"
#include "objectmodel/stringtypes.h"
#include "options/browserconfig.h"
#include "options/registration.h"
#include "platform/base/storagefile.h"

namespace {

using benchsupport::AddZone;
using benchsupport::BareOccurrences;
using benchsupport::Moment;
using benchsupport::Period;
using benchsupport::Text;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int64_t kSpacing = 7 * 86400 / 30;  // seconds between event starts
const DateTime kFirst{CalDate(1900, 1, 1), ClockTime(0, 0)};

// Processor time of every thread of the process so far, in milliseconds.
double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Processor time of the calling thread alone so far, in milliseconds.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Minor page faults of every thread of the process so far: each is a fresh page the kernel
// clears, a cost that instruction counts do not show.
double MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_minflt);
}

double Since(Clock::time_point t0) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

double ResidentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void Register() {
    static const bool done = [] {
        TwRegisterBaseTypes();
        TwRegisterRecordClasses();
        TwRegisterRecurrenceClasses();
        TwRegisterItemClasses();
        TwRegisterOptionClasses();
        return true;
    }();
    (void)done;
}

fs::path Folder() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("scale-bench-" + std::to_string(::getpid()));
        fs::remove_all(d);
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

DateTime StartOf(int i) {
    return DateTime::FromTotalSeconds(kFirst.TotalSeconds() + int64_t{i} * kSpacing);
}

// The values of event i of the calendar.
TwSequence EventValues(int i, const ZepString& prefix) {
    const DateTime start = StartOf(i);
    const ZepString uid = prefix + ZepString::FromUtf8(std::to_string(i));
    if (i % 20 != 0)
        return benchsupport::EventFields(uid, start);
    TwRecurrency rule;
    rule.Type = kTwRecurWeekly;
    *static_cast<uint16_t*>(rule.WeekDays.InsertNew(0)) =
        static_cast<uint16_t>(start.date.DayOfWeek() + 1);  // 1 = Monday
    const CalDate last = start.date + 34;
    rule.EndDate.Set(&last);
    return benchsupport::EventFields(uid, start, &rule);
}

// Makes the file of n events in a child process; its path.
fs::path MakeStore(int n) {
    const fs::path path = Folder() / ("events-" + std::to_string(n) + ".cal");
    if (fs::exists(path))
        return path;
    const pid_t child = ::fork();
    if (child == 0) {
        Register();
        TwRef<TwCalendarDatabase> db =
            TwOpenCalendarDatabase(ZepString::FromUtf8(path.string()), nullptr);
        benchsupport::AddUser(*db.Get(), u"ann");
        AddZone(*db.Get(), u"viewer", 0, CalDate(1800, 1, 1));
        AddZone(*db.Get(), u"east", 3600, CalDate(1800, 1, 1));
        TwStorageContainer* events = db->GetContainer(u"Events", u"ann");
        StorageBatch batch(*events->GetStorage());
        for (int i = 0; i < n; ++i) {
            TwSequence values = EventValues(i, u"e");
            events->PrepareValues(values);
            events->Insert(values);
        }
        const int error = batch.Commit();
        db = nullptr;
        ::_exit(error == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "making the store of %d events failed\n", n);
    return path;
}

struct Store {
    explicit Store(int n) : events(n) {
        Register();
        db = TwOpenCalendarDatabase(ZepString::FromUtf8(MakeStore(n).string()), nullptr);
        stored = db->GetContainer(u"Events", u"ann");
        viewer = dynamic_cast<TwTimeZone*>(db->GetTimeZones().FindByUid(u"viewer"));
        chains = std::make_unique<TwChainList>(*db.Get(), u"ann", TwRecurringLayers());
        chains->SetTimeZone(viewer);
    }
    ~Store() {
        chains.reset();
        db = nullptr;
    }

    // Making and dropping the query alone, without its answer.
    void MakeOnly(const TwPropertySetQuery& query) {
        ZepString chainName;
        TwRightsContainer& c =
            chains->Resolve(u"Recurring.Client.Rights.Events", u"ann", chainName);
        TwSequence names(TwPropertyName::StaticClass());
        for (const char16_t* n : {u"Title", u"StartDate", u"EndDate", u"AccessMode"})
            static_cast<TwPropertyName*>(names.InsertNew(names.GetLength()))->PropertyName = n;
        std::unique_ptr<TwServerQueryBase> q = TwCreateQuery(c, chainName, query, names);
        benchmark::DoNotOptimize(q.get());
    }

    TwSequence Answer(const TwPropertySetQuery& query) {
        ZepString chainName;
        TwRightsContainer& c =
            chains->Resolve(u"Recurring.Client.Rights.Events", u"ann", chainName);
        TwSequence names(TwPropertyName::StaticClass());
        for (const char16_t* n : {u"Title", u"StartDate", u"EndDate", u"AccessMode"})
            static_cast<TwPropertyName*>(names.InsertNew(names.GetLength()))->PropertyName = n;
        std::unique_ptr<TwServerQueryBase> q = TwCreateQuery(c, chainName, query, names);
        TwSequence answer(TwPropertySetUpdate::StaticClass());
        q->RunQuery(answer);
        return answer;
    }

    // The occurrences of the given stored events in the period, straight from the events.
    size_t Bare(const std::vector<const TwEvent*>& found, const DateTime& from,
                const DateTime& to) {
        size_t count = 0;
        std::vector<DateTime> out;
        for (const TwEvent* e : found) {
            count += BareOccurrences(*e, from, to, out);
        }
        return count;
    }

    int events;
    TwRef<TwCalendarDatabase> db;
    TwStorageContainer* stored = nullptr;
    TwTimeZone* viewer = nullptr;
    std::unique_ptr<TwChainList> chains;
};

std::map<int, std::unique_ptr<Store>>& Stores() {
    static std::map<int, std::unique_ptr<Store>> stores;
    return stores;
}

Store& StoreOf(int n) {
    auto& stores = Stores();
    auto it = stores.find(n);
    if (it == stores.end()) {
        stores.clear();  // one store in memory at a time
        it = stores.emplace(n, std::make_unique<Store>(n)).first;
    }
    return *it->second;
}

void RunPeriod(benchmark::State& state, int days) {
    Store& store = StoreOf(static_cast<int>(state.range(0)));
    // In the middle of the calendar's years.
    const DateTime mid = StartOf(static_cast<int>(state.range(0) / 2));
    const DateTime from{mid.date, ClockTime(0, 0)};
    const DateTime to{mid.date + days, ClockTime(0, 0)};
    const TwPropertySetQuery query = Period(from, to);
    size_t entries = 0;
    TwSequence answer(TwPropertySetUpdate::StaticClass());
    const auto t0 = Clock::now();
    int64_t runs = 0;
    for (auto _ : state) {
        answer = store.Answer(query);
        entries = answer.GetLength();
        benchmark::DoNotOptimize(entries);
        ++runs;
    }
    const double mine = Since(t0) / double(runs);
    // The answer's own events, in the stored zone's period (one hour east).
    std::vector<const TwEvent*> found;
    std::unordered_set<const TwEvent*> seen;
    for (size_t i = 0; i < answer.GetLength(); ++i) {
        const ZepString uid = TwPlainUid(answer.At<TwPropertySetUpdate>(i).Uid);
        const auto* e = dynamic_cast<const TwEvent*>(store.stored->FindByUid(uid));
        if (e && seen.insert(e).second)
            found.push_back(e);
    }
    const DateTime localFrom = DateTime::FromTotalSeconds(from.TotalSeconds() + 3600);
    const DateTime localTo = DateTime::FromTotalSeconds(to.TotalSeconds() + 3600);
    size_t bareEntries = 0;
    const int bareRuns = 200;
    const auto b0 = Clock::now();
    for (int i = 0; i < bareRuns; ++i)
        bareEntries = store.Bare(found, localFrom, localTo);
    const double bare = Since(b0) / bareRuns;
    const auto m0 = Clock::now();
    for (int i = 0; i < bareRuns; ++i)
        store.MakeOnly(query);
    state.counters["make_us"] = Since(m0) / bareRuns;
    state.counters["entries"] = double(entries);
    state.counters["occurrences_bare"] = double(bareEntries);
    state.counters["query_us"] = mine;
    state.counters["bare_us"] = bare;
    state.counters["ratio_bare"] = mine / bare;
}

void BM_WeekQuery(benchmark::State& state) {
    RunPeriod(state, 7);
}
BENCHMARK(BM_WeekQuery)
    ->Arg(3000)
    ->Arg(30000)
    ->Arg(300000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);

void BM_MonthQuery(benchmark::State& state) {
    RunPeriod(state, 31);
}
BENCHMARK(BM_MonthQuery)->Arg(100000)->Unit(benchmark::kMicrosecond);

// SQLite alone reading every blob of the file: milliseconds, and the bytes read.
double SqliteReadAll(const fs::path& path, int64_t& bytes) {
    const auto t0 = Clock::now();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(db, "SELECT data FROM stream", -1, &read, nullptr);
    bytes = 0;
    while (sqlite3_step(read) == SQLITE_ROW) {
        const void* blob = sqlite3_column_blob(read, 0);
        benchmark::DoNotOptimize(blob);
        bytes += sqlite3_column_bytes(read, 0);
    }
    sqlite3_finalize(read);
    sqlite3_close(db);
    return Since(t0) / 1000.0;
}

void BM_OpenStore(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Register();
    const fs::path path = MakeStore(n);
    int64_t bytes = 0;
    ::malloc_trim(0);
    const double sqliteBefore = ResidentMb();
    double sqliteMs = SqliteReadAll(path, bytes);
    const double sqliteMb = ResidentMb() - sqliteBefore;
    double openMs = 0;
    double addedMb = 0;
    size_t loaded = 0;
    int runs = 0;
    for (auto _ : state) {
        ::malloc_trim(0);
        const double before = ResidentMb();
        const auto t0 = Clock::now();
        TwRef<TwCalendarDatabase> db =
            TwOpenCalendarDatabase(ZepString::FromUtf8(path.string()), nullptr);
        TwStorageContainer* events = db->GetContainer(u"Events", u"ann");
        openMs += Since(t0) / 1000.0;
        addedMb = std::max(addedMb, ResidentMb() - before);
        loaded = events ? events->GetCount() : 0;
        state.PauseTiming();
        if (events && loaded > 0) {
            constexpr int kFinds = 1000;
            const auto f0 = Clock::now();
            for (int i = 0; i < kFinds; ++i) {
                const ZepString uid =
                    ZepString::FromUtf8("e" + std::to_string(int64_t{i} * n / kFinds));
                benchmark::DoNotOptimize(events->FindByUid(uid));
            }
            state.counters["first_use_us"] = Since(f0) / kFinds;
        }
        db = nullptr;
        sqliteMs = std::min(sqliteMs, SqliteReadAll(path, bytes));
        state.ResumeTiming();
        ++runs;
    }
    openMs /= runs;
    state.counters["events"] = double(loaded);
    state.counters["open_ms"] = openMs;
    state.counters["sqlite_ms"] = sqliteMs;
    state.counters["ratio_sqlite"] = openMs / sqliteMs;
    state.counters["added_mb"] = addedMb;
    state.counters["sqlite_mb"] = sqliteMb;
    state.counters["file_mb"] = double(fs::file_size(path)) / (1024.0 * 1024.0);
    state.counters["blob_mb"] = double(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_OpenStore)
    ->Arg(3000)
    ->Arg(30000)
    ->Arg(100000)
    ->Arg(300000)
    ->Arg(1000000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// The stored blobs of the events whose Uids `uidOf` gives for 0 to n-1.
template <class UidOf>
std::vector<std::vector<uint8_t>> StoredBlobs(Store& store, int n, UidOf uidOf) {
    std::vector<std::vector<uint8_t>> blobs;
    for (int i = 0; i < n; ++i) {
        std::vector<uint8_t> bytes;
        if (const auto* e = store.stored->FindByUid(uidOf(i)))
            store.stored->GetStorage()->ReadStream(std::to_string(e->RecordNumber), bytes);
        blobs.push_back(std::move(bytes));
    }
    return blobs;
}

// SQLite alone inserting the blobs into the same table in one transaction: milliseconds, and
// the processor time it took in `cpuMs` and the page faults in `faults`.
double SqliteInsertOnceMs(const std::vector<std::vector<uint8_t>>& blobs, double& cpuMs,
                          double& faults) {
    const fs::path path = Folder() / "sqlite-import.db";
    fs::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                 "CREATE TABLE stream(seq INTEGER PRIMARY KEY, storage TEXT NOT NULL,"
                 " name TEXT NOT NULL, data BLOB NOT NULL, UNIQUE(storage, name));",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO stream(storage, name, data) VALUES(?1,?2,?3)",
                       -1, &insert, nullptr);
    const auto t0 = Clock::now();
    const double cpu0 = ProcessCpuMs();
    const double faults0 = MinorFaults();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (size_t i = 0; i < blobs.size(); ++i) {
        const std::string name = std::to_string(100000 + i);
        sqlite3_bind_text(insert, 1, "/data/annEvents", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert, 3, blobs[i].data(), int(blobs[i].size()), SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double ms = Since(t0) / 1000.0;
    cpuMs = ProcessCpuMs() - cpu0;
    faults = MinorFaults() - faults0;
    sqlite3_finalize(insert);
    sqlite3_close(db);
    fs::remove(path);
    return ms;
}

// The fastest of three such runs, so that a run slowed by other work of this process (the
// store's log copy runs on a thread of its own after a large commit) does not flatter the ratio.
// `cpuMs` is the processor time of that run, `faults` its page faults.
double SqliteInsertMs(const std::vector<std::vector<uint8_t>>& blobs, double& cpuMs,
                      double& faults) {
    double best = SqliteInsertOnceMs(blobs, cpuMs, faults);
    for (int run = 1; run < 3; ++run) {
        double cpu = 0;
        double runFaults = 0;
        const double ms = SqliteInsertOnceMs(blobs, cpu, runFaults);
        if (ms < best) {
            best = ms;
            cpuMs = cpu;
            faults = runFaults;
        }
    }
    return best;
}

// Keeps the calling thread, and the threads it starts meanwhile (they inherit it), to the one
// processor it runs on, as a machine with no other processor free would; as before at the end.
class OneProcessor {
  public:
    OneProcessor() {
        sched_getaffinity(0, sizeof before_, &before_);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    ~OneProcessor() { sched_setaffinity(0, sizeof before_, &before_); }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

  private:
    cpu_set_t before_{};
};

// N events inserted by one caller in one batch into a calendar that holds 3,000, against
// SQLite inserting the same blobs into the same table in one transaction. The events' Uids
// begin with `tag`.
void RunImport(benchmark::State& state, const std::string& tag) {
    const int n = static_cast<int>(state.range(0));
    Store& store = StoreOf(3000);
    double mine = 0;
    double cpu = 0;
    double callerCpu = 0;
    double faults = 0;
    int round = 0;
    for (auto _ : state) {
        const ZepString prefix = ZepString::FromUtf8(tag + std::to_string(round++) + "-");
        state.PauseTiming();
        std::vector<TwSequence> all;
        all.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            all.push_back(EventValues(i, prefix));
            store.stored->PrepareValues(all.back());
        }
        state.ResumeTiming();
        const auto t0 = Clock::now();
        const double cpu0 = ProcessCpuMs();
        const double callerCpu0 = ThreadCpuMs();
        const double faults0 = MinorFaults();
        const std::vector<TwObject*> kept = store.stored->InsertAll(all);
        benchmark::DoNotOptimize(kept.data());
        mine += Since(t0) / 1000.0;
        // The caller's read inside the process's, so that its part is never the larger.
        callerCpu += ThreadCpuMs() - callerCpu0;
        cpu += ProcessCpuMs() - cpu0;
        faults += MinorFaults() - faults0;
    }
    mine /= double(state.iterations());
    cpu /= double(state.iterations());
    callerCpu /= double(state.iterations());
    faults /= double(state.iterations());
    double sqliteCpu = 0;
    double sqliteFaults = 0;
    const double sqliteMs = SqliteInsertMs(
        StoredBlobs(store, n,
                    [&](int i) { return ZepString::FromUtf8(tag + "0-" + std::to_string(i)); }),
        sqliteCpu, sqliteFaults);
    state.counters["import_ms"] = mine;
    state.counters["sqlite_ms"] = sqliteMs;
    state.counters["ratio_sqlite"] = mine / sqliteMs;
    state.counters["cpu_ms"] = cpu;
    state.counters["sqlite_cpu_ms"] = sqliteCpu;
    state.counters["ratio_cpu"] = cpu / sqliteCpu;
    state.counters["caller_cpu_ms"] = callerCpu;
    state.counters["faults"] = faults;
    state.counters["sqlite_faults"] = sqliteFaults;
}

void BM_Import(benchmark::State& state) {
    RunImport(state, "i");
}
BENCHMARK(BM_Import)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

// The same N events as a user's import brings them: rows of the exchange cursor stored through
// the data view with the user's rights and the calendar's rules, against SQLite inserting the
// blobs they were stored as.
void BM_ImportThroughView(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Store& store = StoreOf(3000);
    ZepRef<ScheduleDataView> view = ScheduleDataView::Create(store.db);
    view->LoginTrusted(u"ann");
    const ZepString owner(u"ann"), zone(u"east"), title(u"event");
    std::vector<ZepString> uids;
    double mine = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        uids.clear();
        for (int i = 0; i < n; ++i)
            uids.push_back(
                ZepString::FromUtf8("v" + std::to_string(round) + "-" + std::to_string(i)));
        ++round;
        state.ResumeTiming();
        const auto t0 = Clock::now();
        TwItemCursor cursor = TwOpenViewCursor(view, u"Client.Rights.Events", u"ann", true, true,
                                               TwSequence(TwPropertyQuery::StaticClass()));
        for (int i = 0; i < n; ++i) {
            TwObject* row = cursor.NewRow();
            *TwRowText(*row, u"Uid") = uids[size_t(i)];
            *TwRowText(*row, u"OwnerUid") = owner;
            *TwRowText(*row, u"TimeZoneUid") = zone;
            *TwRowText(*row, u"Title") = title;
            const DateTime start = StartOf(i);
            *TwRowMember<DateTime>(*row, u"StartDate", TwDateTimeType::Instance()) = start;
            *TwRowMember<DateTime>(*row, u"EndDate", TwDateTimeType::Instance()) =
                DateTime::FromTotalSeconds(start.TotalSeconds() + 3600);
            cursor.StoreRow();
        }
        cursor.Finish();
        mine += Since(t0) / 1000.0;
        if (cursor.GetStored() != uint32_t(n) || cursor.GetStoreFailures() != 0)
            state.SkipWithError("not every event was stored");
    }
    mine /= double(state.iterations());
    double sqliteCpu = 0;
    double sqliteFaults = 0;
    const double sqliteMs = SqliteInsertMs(
        StoredBlobs(store, n,
                    [&](int i) { return ZepString::FromUtf8("v0-" + std::to_string(i)); }),
        sqliteCpu, sqliteFaults);
    state.counters["import_ms"] = mine;
    state.counters["sqlite_ms"] = sqliteMs;
    state.counters["ratio_sqlite"] = mine / sqliteMs;
}
BENCHMARK(BM_ImportThroughView)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

// BM_Import with the import and its peer kept to one processor, the import's own threads
// included: a machine with no processor to spare, where the time is the processor time of
// every thread. After the rows above, into the same calendar, which holds their events too.
void BM_ImportOneProcessor(benchmark::State& state) {
    const OneProcessor one;
    RunImport(state, "p");
}
BENCHMARK(BM_ImportOneProcessor)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
// Milliseconds of the data view sending the whole answer of the stored events with the given
// properties to a listener that only counts it; the entries, the end entry among them.
double BareAnswer(ScheduleDataView& view, const TwSequence& names, size_t& entries) {
    TwPropertySetQuery all;
    all.Type = kTwQueryAllConditions;
    const auto t0 = Clock::now();
    ZepRef<benchsupport::CountingListener> counter = ZepRef<benchsupport::CountingListener>::Make();
    const int32_t id = view.createQuery(u"Client.Rights.Events", u"ann", all, names,
                                        ZepRef<XQueryListener>(counter.Get()));
    view.releaseQuery(id);
    entries = counter->entries;
    return Since(t0) / 1000.0;
}

TwSequence NamesOf(const TwSequence& fields) {
    TwSequence names(TwPropertyName::StaticClass());
    for (size_t i = 0; i < fields.GetLength(); ++i)
        static_cast<TwPropertyName*>(names.InsertNew(names.GetLength()))->PropertyName =
            fields.At<ZepString>(i);
    return names;
}

void BM_CursorListing(benchmark::State& state) {
    Store& store = StoreOf(static_cast<int>(state.range(0)));
    ZepRef<ScheduleDataView> view = ScheduleDataView::Create(store.db);
    view->LoginTrusted(u"ann");
    const char16_t* const kFields[] = {u"Title", u"StartDate", u"EndDate"};
    TwSequence fields(TwUStringType::Instance());
    for (const char16_t* f : kFields) {
        const ZepString name(f);
        fields.InsertCopy(fields.GetLength(), &name);
    }
    const TwSequence names = NamesOf(fields);
    const TwSequence filter(TwPropertyQuery::StaticClass());
    TwSequence sorting(TwSortInfo::StaticClass());
    const TwSortInfo byStart(u"StartDate", true);
    sorting.InsertCopy(0, &byStart);
    const TwSequence grouping(TwSortInfo::StaticClass());

    double cursorMs = 0, answerMs = 0;
    size_t rows = 0, entries = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        ZepRef<TwCursor> cursor = TwCursor::MakeSnapshot(
            ZepRef<XRemoteScheduleDataView>(view.Get()), u"Client.Rights.Events", u"ann", fields,
            filter, sorting, grouping);
        rows = cursor->GetRowCountWide();
        size_t titled = 0;
        for (size_t i = 0; i < rows; ++i) {
            cursor->MoveToWide(i);
            titled += cursor->GetCurrentRow() != nullptr;
        }
        benchmark::DoNotOptimize(titled);
        cursorMs += Since(t0) / 1000.0;
        state.PauseTiming();
        cursor = nullptr;
        answerMs += BareAnswer(*view.Get(), names, entries);  // in the same run
        state.ResumeTiming();
    }
    const auto runs = double(state.iterations());
    state.counters["rows"] = double(rows);
    state.counters["entries"] = double(entries);  // the end entry among them
    state.counters["cursor_ms"] = cursorMs / runs;
    state.counters["answer_ms"] = answerMs / runs;
    state.counters["ratio_answer"] = cursorMs / answerMs;
    if (rows + 1 != entries)
        state.SkipWithError("the cursor does not list every entry");
}
BENCHMARK(BM_CursorListing)->Arg(30000)->Arg(300000)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_ExportAll(benchmark::State& state) {
    Store& store = StoreOf(static_cast<int>(state.range(0)));
    ZepRef<ScheduleDataView> view = ScheduleDataView::Create(store.db);
    view->LoginTrusted(u"ann");
    const TwSequence names = NamesOf(TwEventExchangeFields());
    const TwSequence filter(TwPropertyQuery::StaticClass());
    double exportMs = 0, answerMs = 0;
    size_t written = 0, entries = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        std::string text;
        {
            TwItemCursor cursor =
                TwOpenViewCursor(ZepRef<XRemoteScheduleDataView>(view.Get()),
                                 u"Client.Rights.Events", u"ann", true, false, filter);
            TwVCalendarConverter converter(0);
            converter.WriteEvents(cursor);
            text = converter.WriteMemory();
        }
        exportMs += Since(t0) / 1000.0;
        state.PauseTiming();
        written = 0;
        for (size_t at = text.find("BEGIN:VEVENT"); at != std::string::npos;
             at = text.find("BEGIN:VEVENT", at + 1))
            ++written;
        answerMs += BareAnswer(*view.Get(), names, entries);
        state.ResumeTiming();
    }
    const auto runs = double(state.iterations());
    state.counters["written"] = double(written);
    state.counters["entries"] = double(entries);
    state.counters["export_ms"] = exportMs / runs;
    state.counters["answer_ms"] = answerMs / runs;
    state.counters["ratio_answer"] = exportMs / answerMs;
    if (written + 1 != entries)
        state.SkipWithError("the export does not hold every event");
}
BENCHMARK(BM_ExportAll)->Arg(300000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Stores().clear();  // before the registered classes go
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
    return 0;
}
