// The engine with the real record packers: appointments and to-dos go to the handheld and come
// back without looking changed, so a second run writes nothing on either side, and a change
// on the handheld reaches the PC item (for to-dos through the category map).
#include <gtest/gtest.h>

#include <functional>

#include "conduit/addressrecord.h"
#include "conduit/appointmentrecord.h"
#include "conduit/tests/enginefixture.h"
#include "conduit/todorecord.h"

namespace conduittests {
namespace {

// The callbacks that fit the test database to one record type. carryOver and prepare may be empty:
// the database then uses its base class's carry-over and prepares nothing.
struct Packer {
    const TwObjectClass* cls;
    std::function<bool(TwObject&, RecordBuffer&)> pack;
    std::function<bool(const RecordBuffer&, TwObject&, bool)> unpack;
    std::function<void(TwObject&, TwObject&)> carryOver;
    std::function<void(ConduitDatabase&)> prepare;
};

// The PC side holds images of the database's class; stores are counted.
class PackerDatabase : public ConduitDatabase {
  public:
    // Packer, item map and counter are held by reference and must outlive the database. They
    // belong to the test, so their contents last from one run to the next while the database is
    // built anew.
    PackerDatabase(const Packer& packer, std::map<std::u16string, ImagePtr>& server, int& stores)
        : ConduitDatabase(0), packer_(packer), server_(server), stores_(stores) {}

  protected:
    void PrepareRecords() override {
        if (packer_.prepare)
            packer_.prepare(*this);
    }
    // Plays the PC store. Removals count as well, so a count of zero means that nothing was
    // inserted, changed or deleted on the PC.
    void StoreItem(TwObject& image, uint16_t changeType, bool) override {
        ++stores_;
        // A copy of the uid, not a view: the insert branch replaces both it and the image's Uid,
        // and it is the key into the map at the end.
        std::u16string uid(Meta(image).Uid.View());
        if (changeType == kChangeRemove) {
            server_.erase(uid);
            RemovePcItem(&image);
            return;
        }
        if (changeType == kChangeInsert) {
            // The new uid is N and one digit taken from the number of stored items: with three
            // items it is N3. One character is enough for the few items of these tests.
            uid = u"N" + std::u16string(1, static_cast<char16_t>(u'0' + server_.size()));
            Meta(image).Uid = ZepString(uid);
            // The PC list gets its own copy, marked unchanged, because the image still belongs to
            // the caller.
            ImagePtr copy = CloneImage(image);
            Meta(*copy).RecState = kRecUnchanged;
            AppendPcItem(std::move(copy));
        }
        // What is stored loses its record id and state. The next run therefore loads an item that
        // knows nothing of its handheld record, and the link has to come from the backup through
        // CarryOver.
        ImagePtr stored = CloneImage(image);
        Meta(*stored).RecId = 0;
        Meta(*stored).RecState = 0;
        server_[uid] = std::move(stored);
        Meta(image).RecState = kRecUnchanged;
    }
    const TwObjectClass* ItemClass() const override { return packer_.cls; }
    bool PackRecord(TwObject& image, RecordBuffer& record) override {
        return packer_.pack(image, record);
    }
    bool UnpackRecord(const RecordBuffer& record, TwObject& image, bool isNew) override {
        return packer_.unpack(record, image, isNew);
    }
    // Brings over from the backup what the PC store does not keep. To-dos and addresses supply
    // their own function; appointments use the base class's.
    void CarryOver(TwObject& backup, TwObject& fresh) override {
        if (packer_.carryOver)
            packer_.carryOver(backup, fresh);
        else
            ConduitDatabase::CarryOver(backup, fresh);
    }
    std::string DatabaseName() const override { return "TestDB"; }
    uint32_t CreatorId() const override { return 0x74657374; }
    std::string ItemTitle(const TwObject&) const override { return "item"; }
    // Hands out uid and values of the stored items, in uid order since the map is sorted. The map
    // keeps its images, so a run changes them through StoreItem alone.
    void LoadItems(TwSequence& out) override {
        for (const auto& [uid, item] : server_) {
            auto* u = static_cast<TwPropertySetUpdate*>(out.InsertNew(out.GetLength()));
            u->Uid = ZepString(uid);
            item->GetValues(u->Values);
        }
    }

  private:
    const Packer& packer_;
    std::map<std::u16string, ImagePtr>& server_;
    int& stores_;
};

class PackerEngineTest : public EngineTest {
  protected:
    // One complete run with a new session and database. What links two runs is the handheld, the
    // folder, the items and the counter.
    void RunWith(const Packer& packer, int32_t syncType) {
        std::vector<uint8_t> block(SyncSession::kPropertiesSize, 0);
        // Byte 0 of the property block selects the kind of run; the folder path starts at byte 4.
        block[0] = static_cast<uint8_t>(syncType);
        const std::string dir = (folder_ / "tidelink").string();
        // One byte more than the length, so that the terminating zero is copied too.
        std::memcpy(block.data() + 4, dir.c_str(), dir.size() + 1);
        SyncSession session;
        session.CopyProperties(block);
        PackerDatabase db(packer, items_, stores_);
        db.Synchronise(session);
    }
    // The reference leads to the image the map owns, so a test can fill the item in after adding
    // it. A run that stores the item replaces that image; look it up in items_ again afterwards.
    template <class T>
    T& Add(const char16_t* uid) {
        ImagePtr image = NewImage(T::StaticClass());
        Meta(*image).Uid = uid;
        T& ref = static_cast<T&>(*image);
        items_[uid] = std::move(image);
        return ref;
    }
    // Compares data bytes in record order; ids, attributes and categories are not part of it.
    std::vector<std::vector<uint8_t>> RecordBytes() {
        std::vector<std::vector<uint8_t>> out;
        for (const PdbRecord& r : Handheld().records)
            out.push_back(r.data);
        return out;
    }

    std::map<std::u16string, ImagePtr> items_;
    int stores_ = 0;
};

TEST_F(PackerEngineTest, AppointmentsSettleAfterOneRun) {
    const Packer packer{TwEventInfo::StaticClass(),
                        [](TwObject& i, RecordBuffer& r) {
                            return PackAppointment(static_cast<TwEventInfo&>(i), r);
                        },
                        [](const RecordBuffer& r, TwObject& i, bool isNew) {
                            return UnpackAppointment(r, static_cast<TwEventInfo&>(i), isNew);
                        },
                        nullptr, nullptr};
    const CalDate day(1998, 10, 7);
    auto& timed = Add<TwEventInfo>(u"A");
    timed.StartDate = {day, ClockTime(9, 30)};
    timed.EndDate = {day, ClockTime(10, 0)};
    timed.Title = u"Meeting";
    timed.Description = u"line 1\r\nline 2";
    auto* reminder = static_cast<TwReminder*>(timed.Reminders.InsertNew(0));
    reminder->Type = 3;
    reminder->Offset = TwDuration{0, 900};
    // An event over several days without a recurrence. The end of this test checks that its end
    // date survives a change of title and that no recurrence appears on the PC item.
    auto& span = Add<TwEventInfo>(u"B");
    span.DayEvent = 1;
    span.BusyType = 1;
    span.StartDate = {day, ClockTime(0, 0)};
    span.EndDate = {day + 3, ClockTime(0, 0)};
    span.Title = u"Holiday";
    auto& weekly = Add<TwEventInfo>(u"C");
    weekly.StartDate = {day, ClockTime(8, 0)};
    weekly.EndDate = {day, ClockTime(9, 0)};
    auto* rule = static_cast<TwRecurrency*>(weekly.Recurrencies.InsertNew(0));
    rule->Type = kTwRecurWeekly;
    *static_cast<uint16_t*>(rule->WeekDays.InsertNew(0)) = 3;

    RunWith(packer, kSyncTypeSlow);
    ASSERT_EQ(Handheld().records.size(), 3u);
    const auto bytes = RecordBytes();
    // Counting starts after the first run, so the check below concerns the second run alone.
    stores_ = 0;
    RunWith(packer, kSyncTypeSlow);
    EXPECT_EQ(stores_, 0);
    EXPECT_EQ(RecordBytes(), bytes);

    // A new title on the handheld reaches the PC item.
    PdbDatabase db = Handheld();
    // The holiday is found by its last letter: the title ends the record, so the byte before the
    // terminating zero is 'y'. The size check keeps the index inside short records.
    for (PdbRecord& r : db.records)
        if (r.data.size() > 8 && r.data[r.data.size() - 2] == 'y') {  // "Holiday"
            r.data[r.data.size() - 2] = 'Y';
            // Marked as an edit on the handheld would be, because the next run is a fast one.
            r.attributes |= kPdbRecordDirty;
        }
    SetHandheld(db);
    RunWith(packer, kSyncTypeFast);
    // One store for the renamed item; the other two appointments must not be written.
    EXPECT_EQ(stores_, 1);
    const auto& after = static_cast<const TwEventInfo&>(*items_.at(u"B"));
    EXPECT_EQ(after.Title, ZepString(u"HolidaY"));
    EXPECT_EQ(after.EndDate, (DateTime{day + 3, ClockTime(0, 0)}));
    EXPECT_TRUE(after.Recurrencies.IsEmpty());
}

TEST_F(PackerEngineTest, ToDosFollowTheCategoryMap) {
    TwSequence map(TwSyncCategoryMapping::StaticClass());
    for (auto [name, uid] : {std::pair{u"Home", 1}, std::pair{u"Work", 2}}) {
        auto* m = static_cast<TwSyncCategoryMapping*>(map.InsertNew(map.GetLength()));
        m->Category = name;
        m->Uid = static_cast<uint16_t>(uid);
    }
    // The callbacks refer to the one map, so a repair made by the prepare hook is seen when
    // records are packed and unpacked.
    const Packer packer{
        TwTaskInfo::StaticClass(),
        [&](TwObject& i, RecordBuffer& r) { return PackToDo(static_cast<TwTaskInfo&>(i), r, map); },
        [&](const RecordBuffer& r, TwObject& i, bool isNew) {
            return UnpackToDo(r, static_cast<TwTaskInfo&>(i), isNew, map);
        },
        [](TwObject& backup, TwObject& fresh) {
            // PackToDo sets CategoryId on the engine's image, not on the stored PC item, and the
            // store drops the record id. Without both values from the backup, a fresh item would
            // differ from it although nobody changed anything.
            static_cast<TwTaskInfo&>(fresh).RecId = static_cast<TwTaskInfo&>(backup).RecId;
            static_cast<TwTaskInfo&>(fresh).CategoryId =
                static_cast<TwTaskInfo&>(backup).CategoryId;
        },
        [&](ConduitDatabase& db) {
            RepairCategoryMap(map, db.HandheldCategories(), db.LastSyncedCategories());
        }};
    PdbDatabase hh;
    hh.name = "TestDB";
    // Category names lie 16 bytes apart from offset 2: slot 1 starts at 18, slot 2 at 34. The zero
    // fill also ends the names, which are copied without their zero.
    hh.appInfo.assign(274, 0);
    for (auto [slot, name] : {std::pair{0, "Unfiled"}, std::pair{1, "Home"}, std::pair{2, "Job"}})
        std::memcpy(hh.appInfo.data() + 2 + 16 * slot, name, std::strlen(name));
    SetHandheld(hh);
    auto& task = Add<TwTaskInfo>(u"T");
    task.Title = u"Report";
    task.Categories = u"Work, Travel";
    const CalDate due(2000, 5, 4);
    task.DueDate.Set(&due);

    RunWith(packer, kSyncTypeSlow);
    ASSERT_EQ(Handheld().records.size(), 1u);
    // Slot 2 is called Job here, yet Work goes to it: the map ties a PC name to a category number
    // and does not compare names.
    EXPECT_EQ(Handheld().records[0].category, 2);
    stores_ = 0;
    RunWith(packer, kSyncTypeSlow);
    EXPECT_EQ(stores_, 0);

    // Moved to Home on the handheld: the mapped name goes, Home joins, Travel stays.
    PdbDatabase db = Handheld();
    db.records[0].category = 1;
    db.records[0].attributes |= kPdbRecordDirty;
    SetHandheld(db);
    RunWith(packer, kSyncTypeFast);
    EXPECT_EQ(static_cast<const TwTaskInfo&>(*items_.at(u"T")).Categories,
              ZepString(u"Travel, Home"));
    // Both mapped numbers, 1 and 2, exist on the handheld, so the repair has no entry to drop.
    EXPECT_EQ(map.GetLength(), 2u);
}

TEST_F(PackerEngineTest, AddressesKeepTheHandheldsPhoneArrangement) {
    const Packer packer{
        TwAddressInfo::StaticClass(),
        [](TwObject& i, RecordBuffer& r) { return PackAddress(static_cast<TwAddressInfo&>(i), r); },
        [](const RecordBuffer& r, TwObject& i, bool isNew) {
            return UnpackAddress(r, static_cast<TwAddressInfo&>(i), isNew);
        },
        [](TwObject& backup, TwObject& fresh) {
            CarryOverAddress(static_cast<TwAddressInfo&>(backup),
                             static_cast<TwAddressInfo&>(fresh));
        },
        nullptr};
    auto& a = Add<TwAddressInfo>(u"R1");
    a.LastName = u"Berg";
    a.Fax = u"111";
    a.PhoneCell = u"222";
    a.Id = u"R1";
    RunWith(packer, kSyncTypeSlow);
    ASSERT_EQ(Handheld().records.size(), 1u);
    const auto bytes = RecordBytes();
    stores_ = 0;
    RunWith(packer, kSyncTypeSlow);
    EXPECT_EQ(stores_, 0);
    EXPECT_EQ(RecordBytes(), bytes);

    // A new fax number on the PC goes into the fax slot; the mobile stays where it was.
    static_cast<TwAddressInfo&>(*items_.at(u"R1")).Fax = u"333";
    RunWith(packer, kSyncTypeFast);
    PdbDatabase db = Handheld();
    ASSERT_EQ(db.records.size(), 1u);
    // The handheld's bytes are put back into a buffer and read by the real unpacker. The target is
    // blank and taken as new, so the numbers checked below can come from the record alone.
    RecordBuffer r(1);
    std::copy(db.records[0].data.begin(), db.records[0].data.end(), r.Block().begin());
    r.SetSize(static_cast<uint32_t>(db.records[0].data.size()));
    TwAddressInfo back;
    ASSERT_TRUE(UnpackAddress(r, back, true));
    // The mobile number is still in the first slot, and 333 stands in the third.
    EXPECT_EQ(back.Number1, ZepString(u"222"));
    EXPECT_EQ(back.Number3, ZepString(u"333"));
}

}  // namespace
}  // namespace conduittests
