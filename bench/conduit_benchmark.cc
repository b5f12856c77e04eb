// The record synchronisation engine at 1,000, 10,000 and 65,000 to-dos: the first slow
// synchronisation (every PC item goes to an empty handheld), a fast one with nothing changed,
// and a fast one after 1 % of the items changed, half on each side. The PC side is an
// in-process map that stores the way the schedule service does (new Uid on insert), so the
// figures are the engine's and the emulated handheld's, without the desktop's round trips.
// Linear growth shows as a constant time per item across the three sizes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "conduit/conduitdatabase.h"
#include "conduit/iteminfo.h"
#include "conduit/registration.h"
#include "conduit/todorecord.h"
#include "objectmodel/items/registration.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/recordregistration.h"
#include "objectmodel/recurrence/registration.h"
#include "objectmodel/registration.h"
#include "platform/sync/handheld.h"

namespace {

namespace fs = std::filesystem;

// The PC's items by Uid. Setup owns it and each BenchToDo only refers to it, so what one
// synchronisation stores is what the next one loads.
struct PcSide {
    std::map<std::u16string, ImagePtr> items;
    int next = 0;
};

class BenchToDo final : public ConduitDatabase {
  public:
    BenchToDo(PcSide& pc) : ConduitDatabase(0), pc_(pc) {}

  protected:
    // Applies one change to the map. An insert gets a new Uid, "n0", then "n1", which cannot meet
    // the "p0", "p1" that Setup hands out; it is written back into the image so that key and image
    // agree. Any type other than remove and insert overwrites the entry under the image's present
    // Uid.
    void StoreItem(TwObject& image, uint16_t changeType, bool) override {
        std::u16string uid(Meta(image).Uid.View());
        if (changeType == kChangeRemove) {
            pc_.items.erase(uid);
            RemovePcItem(&image);
            return;
        }
        if (changeType == kChangeInsert) {
            uid = u"n" + std::u16string(ZepString::FromUtf8(std::to_string(pc_.next++)).View());
            Meta(image).Uid = ZepString(uid);
        }
        pc_.items[uid] = CloneImage(image);
        if (changeType == kChangeInsert)
            AppendPcItem(CloneImage(image));
        Meta(image).RecState = kRecUnchanged;
    }
    const TwObjectClass* ItemClass() const override { return TwTaskInfo::StaticClass(); }
    bool PackRecord(TwObject& image, RecordBuffer& record) override {
        return PackToDo(static_cast<TwTaskInfo&>(image), record, map_);
    }
    bool UnpackRecord(const RecordBuffer& record, TwObject& image, bool isNew) override {
        return UnpackToDo(record, static_cast<TwTaskInfo&>(image), isNew, map_);
    }
    // Setup::Change loads the handheld's database by this same name, so the two must stay equal.
    std::string DatabaseName() const override { return "ToDoDB"; }
    uint32_t CreatorId() const override { return 0x746F646F; }
    std::string ItemTitle(const TwObject& image) const override {
        return static_cast<const TwTaskInfo&>(image).Title.ToUtf8();
    }
    // Hands over the whole map, each item with all its values and marked as an insert, even one
    // that Setup::Change has just touched; the type tells nothing about what changed since the
    // last run.
    void LoadItems(TwSequence& out) override {
        for (const auto& [uid, item] : pc_.items) {
            auto* u = static_cast<TwPropertySetUpdate*>(out.InsertNew(out.GetLength()));
            u->Uid = ZepString(uid);
            item->GetValues(u->Values);
            u->Type = kChangeInsert;
        }
    }
    // The base class goes first, then the backup's category replaces the one in the fresh image.
    // Both casts rely on the images being of ItemClass.
    void CarryOver(TwObject& backup, TwObject& fresh) override {
        ConduitDatabase::CarryOver(backup, fresh);
        static_cast<TwTaskInfo&>(fresh).CategoryId = static_cast<TwTaskInfo&>(backup).CategoryId;
    }

  private:
    PcSide& pc_;
    // Never filled by this class, so it adds no category mappings to the conversions.
    TwSequence map_{TwSyncCategoryMapping::StaticClass()};
};

class Setup {
  public:
    explicit Setup(int count) {
        // Setup is built many times in one process; the static runs the registrations once, before
        // the first image is made.
        static bool registered = [] {
            TwRegisterBaseTypes();
            TwRegisterRecordClasses();
            TwRegisterRecurrenceClasses();
            TwRegisterItemClasses();
            TwRegisterConduitClasses();
            return true;
        }();
        (void)registered;
        // Only the process id tells folders apart, and the constructor wipes what it finds there,
        // so two Setups must never be alive at once.
        folder_ = fs::temp_directory_path() / ("conduit-bench-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "handheld");
        fs::create_directories(folder_ / "tidelink");
        handheld_ = std::make_unique<EmulatedHandheld>(folder_ / "handheld", folder_ / "log");
        // The map sorts these Uids as text, "p1", "p10", "p100" before "p2", and Change picks its
        // items in that order.
        for (int i = 0; i < count; ++i) {
            ImagePtr t = NewImage(TwTaskInfo::StaticClass());
            const std::u16string uid =
                u"p" + std::u16string(ZepString::FromUtf8(std::to_string(i)).View());
            Meta(*t).Uid = ZepString(uid);
            static_cast<TwTaskInfo&>(*t).Title =
                ZepString::FromUtf8("To-do number " + std::to_string(i));
            pc_.items[uid] = std::move(t);
        }
    }
    ~Setup() {
        // Members are destroyed after this body, so the handheld is let go here, before its folder
        // is deleted.
        handheld_.reset();
        fs::remove_all(folder_);
    }

    void Sync(int32_t syncType) {
        std::vector<uint8_t> block(SyncSession::kPropertiesSize, 0);
        // The sync type goes into byte 0 and the directory, as a C string, from byte 4 on; the
        // extra byte copied is its null. Path and null must fit in kPropertiesSize - 4 bytes.
        block[0] = static_cast<uint8_t>(syncType);
        const std::string dir = (folder_ / "tidelink").string();
        std::memcpy(block.data() + 4, dir.c_str(), dir.size() + 1);
        SyncSession session;
        session.CopyProperties(block);
        BenchToDo db(pc_);
        db.Synchronise(session);
    }

    // `count` items change, half on the PC side and half on the handheld.
    void Change(int count) {
        // A count of 10 takes the first 5 entries here and 5 records below; an odd count gives the
        // handheld the extra one.
        int i = 0;
        for (auto& [uid, item] : pc_.items) {
            if (i++ >= count / 2)
                break;
            static_cast<TwTaskInfo&>(*item).Title = u"Changed on the PC";
        }
        PdbDatabase db;
        handheld_->Load("ToDoDB", db);
        for (int r = 0; r < count - count / 2 && r < static_cast<int>(db.records.size()); ++r) {
            PdbRecord& record = db.records[db.records.size() - 1 - r];
            record.attributes |= kPdbRecordDirty;
            // With an empty note the record ends in the title's last letter, the title's null and
            // the note's null, hence 3 from the end. The length stays the same.
            record.data[record.data.size() - 3] = '!';  // the title's last letter; no note
        }
        handheld_->Store(db);
    }

  private:
    fs::path folder_;
    std::unique_ptr<EmulatedHandheld> handheld_;
    PcSide pc_;
};

// Each iteration needs an empty handheld and so a Setup of its own, held by pointer so that it can
// be built and destroyed while the clock is paused.
void BM_SlowSync(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto setup = std::make_unique<Setup>(count);
        state.ResumeTiming();
        setup->Sync(kSyncTypeSlow);
        state.PauseTiming();
        setup.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_NoChangeSync(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Setup setup(count);
    // Fills the handheld before the loop, outside the measured time.
    setup.Sync(kSyncTypeSlow);
    for (auto _ : state)
        setup.Sync(kSyncTypeFast);
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_OnePercentSync(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Setup setup(count);
    setup.Sync(kSyncTypeSlow);
    for (auto _ : state) {
        state.PauseTiming();
        setup.Change(count / 100);
        state.ResumeTiming();
        setup.Sync(kSyncTypeFast);
    }
    // Counts every to-do, not just the changed ones, so the rate compares with the other two
    // benchmarks.
    state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

BENCHMARK(BM_SlowSync)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(65000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_NoChangeSync)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(65000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_OnePercentSync)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(65000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK_MAIN();
