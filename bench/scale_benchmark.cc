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
//    inserting the same blobs in one transaction (sqlite_ms).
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
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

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

using benchsupport::AddZone;
using benchsupport::BareOccurrences;
using benchsupport::Moment;
using benchsupport::Period;
using benchsupport::Text;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int64_t kSpacing = 7 * 86400 / 30;  // seconds between event starts
const DateTime kFirst{CalDate(1900, 1, 1), ClockTime(0, 0)};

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
    const DateTime end = DateTime::FromTotalSeconds(start.TotalSeconds() + 3600);
    TwSequence values(TwPropertyValue::StaticClass());
    TwAddPropertyValue(values, u"Uid", Text(prefix + ZepString::FromUtf8(std::to_string(i))));
    TwAddPropertyValue(values, u"OwnerUid", Text(u"ann"));
    TwAddPropertyValue(values, u"TimeZoneUid", Text(u"east"));
    TwAddPropertyValue(values, u"Title", Text(u"event"));
    TwAddPropertyValue(values, u"StartDate", Moment(start));
    TwAddPropertyValue(values, u"EndDate", Moment(end));
    if (i % 20 == 0) {
        TwRecurrency rule;
        rule.Type = kTwRecurWeekly;
        *static_cast<uint16_t*>(rule.WeekDays.InsertNew(0)) =
            static_cast<uint16_t>(start.date.DayOfWeek() + 1);  // 1 = Monday
        const CalDate last = start.date + 34;
        rule.EndDate.Set(&last);
        TwSequence rules(TwEvent::RecurrencyClass());
        rules.InsertCopy(0, &rule);
        TwAddPropertyValue(values, u"Recurrencies",
                           TwAny(&rules, TwEvent::RecurrencyClass()->GetSequenceType()));
    }
    return values;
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
        TwSequence user(TwPropertyValue::StaticClass());
        TwAddPropertyValue(user, u"Uid", Text(u"ann"));
        TwAddPropertyValue(user, u"Login", Text(u"ann"));
        db->GetResources().PrepareValues(user);
        db->GetResources().Insert(user);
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

// N events inserted by one caller in one batch into a calendar that holds 3,000, against
// SQLite inserting the same blobs into the same table in one transaction.
void BM_Import(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Store& store = StoreOf(3000);
    std::vector<std::vector<uint8_t>> blobs;
    double mine = 0;
    int round = 0;
    for (auto _ : state) {
        const ZepString prefix = ZepString::FromUtf8("i" + std::to_string(round++) + "-");
        state.PauseTiming();
        std::vector<TwSequence> all;
        all.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            all.push_back(EventValues(i, prefix));
            store.stored->PrepareValues(all.back());
        }
        state.ResumeTiming();
        const auto t0 = Clock::now();
        const std::vector<TwObject*> kept = store.stored->InsertAll(all);
        benchmark::DoNotOptimize(kept.data());
        mine += Since(t0) / 1000.0;
    }
    mine /= double(state.iterations());
    // The same blobs, as stored.
    for (int i = 0; i < n; ++i) {
        std::vector<uint8_t> bytes;
        const auto* e = store.stored->FindByUid(ZepString::FromUtf8("i0-" + std::to_string(i)));
        if (e)
            store.stored->GetStorage()->ReadStream(std::to_string(e->RecordNumber), bytes);
        blobs.push_back(std::move(bytes));
    }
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
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < n; ++i) {
        const std::string name = std::to_string(100000 + i);
        sqlite3_bind_text(insert, 1, "/data/annEvents", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert, 3, blobs[size_t(i)].data(), int(blobs[size_t(i)].size()),
                          SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double sqliteMs = Since(t0) / 1000.0;
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.counters["import_ms"] = mine;
    state.counters["sqlite_ms"] = sqliteMs;
    state.counters["ratio_sqlite"] = mine / sqliteMs;
}
BENCHMARK(BM_Import)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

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
