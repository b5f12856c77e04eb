// The stored container at calendar size: 100,000 small records inserted, changed, read by Uid,
// walked in full and loaded from the file, each through TwStorageContainer and, in the same
// run, as the same work done directly on SQLite (one table keyed by Uid, WAL, one transaction
// per change as the container does). Each benchmark's time is the container's; the counters
// give both times and their ratio (container / SQLite), the layer's overhead.
//
//   cmake --preset release && cmake --build --preset release --target containers_benchmark
//   build/release/bench/containers_benchmark
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "objectmodel/containerobject.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/registration.h"
#include "objectmodel/storagecontainer.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twrecordclass.h"
#include "platform/base/storagefile.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRecords = 100'000;

// The small record of the container side. Its three fields match the title, priority and count
// columns of the SQLite table.
class BenchNote : public TwContainerObject {
    TW_RECORD_CLASS(BenchNote)
  public:
    // The names here are the ones ContainerStore puts in its value lists, and each type object
    // must fit the width of its field, since the field is reached by its offset. The inherited
    // properties are registered first.
    static void RegisterProperties(TwObjectClass& c) {
        TwContainerObject::RegisterProperties(c);
        c.AddProperty(u"Title", TW_OFFSET_OF(BenchNote, Title), TwUStringType::Instance());
        c.AddProperty(u"Priority", TW_OFFSET_OF(BenchNote, Priority), TwInt16Type::Instance());
        c.AddProperty(u"Count", TW_OFFSET_OF(BenchNote, Count), TwInt32Type::Instance());
    }
    ZepString Title;
    int16_t Priority = 3;
    int32_t Count = 0;
};
TW_DEFINE_RECORD_CLASS(BenchNote, u"BenchNote", 0)

std::string UidOf(int i) {
    // The middle part scatters the keys and the last part keeps them unique: 1 gives
    // "1234567/7919/1", 5 gives "1234567/6827/5" (39595 % 32768). Inserting in order of i
    // therefore does not insert in key order. The largest product, 99,999 * 7919, still fits in an
    // int.
    return "1234567/" + std::to_string(i * 7919 % 32768) + "/" + std::to_string(i);
}

std::string TitleOf(int i) {
    return "Meeting number " + std::to_string(i);
}

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A directory removed with its files when the benchmark is done.
class TempDir {
  public:
    TempDir() {
        // Tells apart the directories of one process; the process id tells apart runs going on at
        // the same time.
        static int serial = 0;
        path_ = fs::temp_directory_path() /
                ("containers-bench-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string File(const char* name) const { return (path_ / name).string(); }

  private:
    fs::path path_;
};

// The container side.
class ContainerStore {
  public:
    explicit ContainerStore(const std::string& path) { Open(path); }

    void Close() { container_.reset(); }

    // Closes first, so a store can be reopened on the same path without two containers on it.
    // Building the container is what loads the records, which is the work BM_OpenAndLoad times.
    void Open(const std::string& path) {
        Close();
        auto file = std::make_shared<StorageFile>();
        file->Open(path, kStorageReadWrite);
        int error = 0;
        container_ = std::make_unique<TwStorageContainer>(
            file->OpenStorage("Notes", kStorageReadWrite, error), BenchNote::StaticClass());
    }

    // Builds a list of named values and has the container prepare it before the insert. Each TwAny
    // gets an address and a type, so the local must have exactly that width: priority is narrowed
    // to int16_t first, and `i` goes in as a 32-bit int.
    void Insert(int i) {
        TwSequence values(TwPropertyValue::StaticClass());
        const ZepString uid = ZepString::FromUtf8(UidOf(i));
        const ZepString title = ZepString::FromUtf8(TitleOf(i));
        const int16_t priority = static_cast<int16_t>(i % 5);
        TwAddPropertyValue(values, u"Uid", TwAny(&uid, TwUStringType::Instance()));
        TwAddPropertyValue(values, u"Title", TwAny(&title, TwUStringType::Instance()));
        TwAddPropertyValue(values, u"Priority", TwAny(&priority, TwInt16Type::Instance()));
        TwAddPropertyValue(values, u"Count", TwAny(&i, TwInt32Type::Instance()));
        container_->PrepareValues(values);
        container_->Insert(values);
    }

    // The record must exist, as the lookup's result goes straight into the update. Only the two
    // changed values are listed, and the title is made from `count`, not `i`, so it changes along
    // with the count.
    void Change(int i, int32_t count) {
        TwContainerObject* object = container_->FindByUid(ZepString::FromUtf8(UidOf(i)));
        TwSequence values(TwPropertyValue::StaticClass());
        const ZepString title = ZepString::FromUtf8(TitleOf(count));
        TwAddPropertyValue(values, u"Title", TwAny(&title, TwUStringType::Instance()));
        TwAddPropertyValue(values, u"Count", TwAny(&count, TwInt32Type::Instance()));
        container_->PrepareValues(values);
        container_->Update(ZepString(), object, values);
    }

    // The count plus the title's length, the same sum SqliteStore::Read forms, so both fields are
    // really touched. An unchanged record 42 gives 42 + 17 = 59; a missing one gives 0.
    int64_t Read(int i) const {
        auto* note =
            static_cast<const BenchNote*>(container_->FindByUid(ZepString::FromUtf8(UidOf(i))));
        return note ? note->Count + static_cast<int64_t>(note->Title.View().size()) : 0;
    }

    int64_t Scan() const {
        // 64 bits are needed: the counts 0 to 99,999 already add up to 4,999,950,000.
        int64_t sum = 0;
        for (auto cursor = container_->OpenCursor(nullptr); cursor->HasMore();)
            sum += static_cast<const BenchNote*>(cursor->Next())->Count;
        return sum;
    }

    size_t Count() const { return container_->GetCount(); }

  private:
    std::unique_ptr<TwStorageContainer> container_;
};

// The same work on one SQLite table.
class SqliteStore {
  public:
    explicit SqliteStore(const std::string& path) { Open(path); }
    ~SqliteStore() { Close(); }

    // The table must exist before the statements are prepared, or preparing them fails. IF NOT
    // EXISTS lets the same call reopen a filled file. WITHOUT ROWID keeps the rows in the key's
    // own tree, so a read by Uid is a single search.
    void Open(const std::string& path) {
        Close();
        sqlite3_open(path.c_str(), &db_);
        sqlite3_exec(db_,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                     "CREATE TABLE IF NOT EXISTS notes(uid TEXT PRIMARY KEY, last_modified INTEGER,"
                     " title TEXT, priority INTEGER, count INTEGER) WITHOUT ROWID;",
                     nullptr, nullptr, nullptr);
        Prepare(insert_, "INSERT INTO notes VALUES(?1, ?2, ?3, ?4, ?5)");
        Prepare(update_,
                "UPDATE notes SET title = ?2, count = ?3, last_modified = ?4"
                " WHERE uid = ?1");
        Prepare(read_, "SELECT title, count FROM notes WHERE uid = ?1");
        Prepare(scan_, "SELECT count FROM notes");
    }

    // No transaction is opened, so SQLite commits each insert by itself. SQLITE_STATIC means the
    // text is not copied: `uid` and `title` must live until the step is done. The reset makes the
    // statement ready for new bindings; without it the next bind would be refused.
    void Insert(int i) {
        const std::string uid = UidOf(i);
        const std::string title = TitleOf(i);
        sqlite3_bind_text(insert_, 1, uid.data(), static_cast<int>(uid.size()), SQLITE_STATIC);
        // A steady clock count, good as a changing number but not as a date.
        sqlite3_bind_int64(insert_, 2, Clock::now().time_since_epoch().count());
        sqlite3_bind_text(insert_, 3, title.data(), static_cast<int>(title.size()), SQLITE_STATIC);
        sqlite3_bind_int(insert_, 4, i % 5);
        sqlite3_bind_int(insert_, 5, i);
        sqlite3_step(insert_);
        sqlite3_reset(insert_);
    }

    // The parameters follow the numbers in the SQL text, not the column order: ?1 is the Uid, ?4
    // the time.
    void Change(int i, int32_t count) {
        const std::string uid = UidOf(i);
        const std::string title = TitleOf(count);
        sqlite3_bind_text(update_, 1, uid.data(), static_cast<int>(uid.size()), SQLITE_STATIC);
        sqlite3_bind_text(update_, 2, title.data(), static_cast<int>(title.size()), SQLITE_STATIC);
        sqlite3_bind_int(update_, 3, count);
        sqlite3_bind_int64(update_, 4, Clock::now().time_since_epoch().count());
        sqlite3_step(update_);
        sqlite3_reset(update_);
    }

    int64_t Read(int i) {
        const std::string uid = UidOf(i);
        sqlite3_bind_text(read_, 1, uid.data(), static_cast<int>(uid.size()), SQLITE_STATIC);
        int64_t result = 0;
        // The Uid is the primary key, so one step finds the only possible row. The columns must be
        // read before the reset; the title's bytes equal its characters because the titles are
        // plain ASCII.
        if (sqlite3_step(read_) == SQLITE_ROW)
            result = sqlite3_column_int(read_, 1) + sqlite3_column_bytes(read_, 0);
        sqlite3_reset(read_);
        return result;
    }

    int64_t Scan() {
        int64_t sum = 0;
        while (sqlite3_step(scan_) == SQLITE_ROW)
            sum += sqlite3_column_int(scan_, 0);
        // Puts the statement back before the first row for the next scan.
        sqlite3_reset(scan_);
        return sum;
    }

    // Reads every column of every row, as the container's load does.
    int64_t LoadAll() {
        // Prepared on each call and finalized below, because Close knows only the four member
        // statements.
        sqlite3_stmt* all = nullptr;
        sqlite3_prepare_v2(db_, "SELECT * FROM notes", -1, &all, nullptr);
        int64_t bytes = 0;
        while (sqlite3_step(all) == SQLITE_ROW) {
            bytes += sqlite3_column_bytes(all, 0) + sqlite3_column_bytes(all, 2) +
                     sqlite3_column_int(all, 3) + sqlite3_column_int(all, 4);
        }
        sqlite3_finalize(all);
        return bytes;
    }

    // Statements go first, since sqlite3_close refuses while one is still open. Finalizing or
    // closing a null pointer does nothing, so with the members nulled Close may run on a new
    // store, or twice, as when the destructor follows an explicit call.
    void Close() {
        for (sqlite3_stmt* stmt : {insert_, update_, read_, scan_})
            sqlite3_finalize(stmt);
        insert_ = update_ = read_ = scan_ = nullptr;
        sqlite3_close(db_);
        db_ = nullptr;
    }

  private:
    void Prepare(sqlite3_stmt*& stmt, const char* sql) {
        sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* update_ = nullptr;
    sqlite3_stmt* read_ = nullptr;
    sqlite3_stmt* scan_ = nullptr;
};

// Both stores filled with the records once, shared by the benchmarks that need them.
struct Filled {
    Filled() : container(dir.File("container.cal")), sqlite(dir.File("sqlite.db")) {
        for (int i = 0; i < kRecords; ++i) {
            container.Insert(i);
            sqlite.Insert(i);
        }
    }
    // Declared first, so it exists when the stores ask for their paths and is destroyed after they
    // have closed their files.
    TempDir dir;
    ContainerStore container;
    SqliteStore sqlite;
};

// Filled on the first call and kept until the program ends, so changes made by one benchmark are
// seen by those that run later.
Filled& Shared() {
    static Filled filled;
    return filled;
}

// A random visiting order of every record.
std::vector<int> Shuffled() {
    std::vector<int> order(kRecords);
    for (int i = 0; i < kRecords; ++i)
        order[i] = i;
    // The fixed seed gives the same order on every call, so both stores and all runs visit the
    // records alike.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    return order;
}

// Takes seconds. 0.5 for the container and 0.25 for SQLite give 500 ms, 250 ms and a ratio of 2.
// The iteration times add up in the benchmark's figure, while the counters are overwritten and
// show the last iteration.
void Report(benchmark::State& state, double container, double sqlite) {
    state.SetIterationTime(container);
    state.counters["container_ms"] = container * 1000;
    state.counters["sqlite_ms"] = sqlite * 1000;
    state.counters["ratio"] = container / sqlite;
}

void BM_Insert(benchmark::State& state) {
    for (auto _ : state) {
        // Comes before the stores so that it is removed after they close. Every iteration starts
        // from empty files, and creating them is not timed.
        TempDir dir;
        ContainerStore container(dir.File("container.cal"));
        SqliteStore sqlite(dir.File("sqlite.db"));
        auto start = Clock::now();
        for (int i = 0; i < kRecords; ++i)
            container.Insert(i);
        const double c = Seconds(start);
        start = Clock::now();
        for (int i = 0; i < kRecords; ++i)
            sqlite.Insert(i);
        Report(state, c, Seconds(start));
    }
}

void BM_Change(benchmark::State& state) {
    Filled& filled = Shared();
    const std::vector<int> order = Shuffled();
    int32_t round = 0;
    for (auto _ : state) {
        // Gives each round new values: record 5 gets 100,005 in the first and 200,005 in the
        // second, so no update writes what is already there.
        ++round;
        auto start = Clock::now();
        for (int i : order)
            filled.container.Change(i, i + round * kRecords);
        const double c = Seconds(start);
        start = Clock::now();
        for (int i : order)
            filled.sqlite.Change(i, i + round * kRecords);
        Report(state, c, Seconds(start));
    }
}

void BM_ReadByUid(benchmark::State& state) {
    Filled& filled = Shared();
    const std::vector<int> order = Shuffled();
    for (auto _ : state) {
        // Container reads are added and SQLite reads subtracted, which leaves 0 when both return
        // the same. Passing the sum to DoNotOptimize keeps the compiler from dropping the reads.
        int64_t sum = 0;
        auto start = Clock::now();
        for (int i : order)
            sum += filled.container.Read(i);
        const double c = Seconds(start);
        start = Clock::now();
        for (int i : order)
            sum -= filled.sqlite.Read(i);
        Report(state, c, Seconds(start));
        benchmark::DoNotOptimize(sum);
    }
}

void BM_FullScan(benchmark::State& state) {
    Filled& filled = Shared();
    for (auto _ : state) {
        auto start = Clock::now();
        int64_t sum = filled.container.Scan();
        const double c = Seconds(start);
        start = Clock::now();
        sum -= filled.sqlite.Scan();
        Report(state, c, Seconds(start));
        benchmark::DoNotOptimize(sum);
    }
}

// Opening the file: the container loads and decodes every record; the peer reads every row.
void BM_OpenAndLoad(benchmark::State& state) {
    Filled& filled = Shared();
    for (auto _ : state) {
        filled.container.Close();  // freeing the objects is not part of the load
        filled.sqlite.Close();
        auto start = Clock::now();
        filled.container.Open(filled.dir.File("container.cal"));
        const double c = Seconds(start);
        // Runs between the two timings, so it counts towards neither.
        if (filled.container.Count() != kRecords)
            state.SkipWithError("records lost");
        start = Clock::now();
        filled.sqlite.Open(filled.dir.File("sqlite.db"));
        benchmark::DoNotOptimize(filled.sqlite.LoadAll());
        Report(state, c, Seconds(start));
    }
}

// The global object is constructed before main, so the base types are registered before any
// benchmark builds a value.
struct Setup {
    Setup() { TwRegisterBaseTypes(); }
} setup;

}  // namespace

// Manual time makes the library use what Report sets; the measured loop would otherwise also
// include SQLite's share and the set-up. Benchmarks run in the order registered here, so the reads
// and scans that follow BM_Change see the changed records.
BENCHMARK(BM_Insert)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Change)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadByUid)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullScan)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndLoad)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
