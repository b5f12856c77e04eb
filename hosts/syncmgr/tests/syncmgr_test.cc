// syncmgr with an emulated handheld against the running desktop host: the first slow
// synchronisation both ways, fast ones after changes on both sides, deletions, the address
// book, and a run killed in the middle.
#include <signal.h>

#include <chrono>
#include <thread>

#include "hosts/syncmgr/tests/syncfixture.h"

namespace synctests {
namespace {

using Strings = std::vector<std::string>;

// Configure is left out on purpose. Exit code 1 means the run failed; syncmgr gives 2 for wrong
// arguments or unusable folder names.
TEST_F(SyncFixture, WithoutPreferencesTheRunSaysItIsNotConfigured) {
    const Run run = Sync();
    EXPECT_EQ(run.code, 1) << run.All();
    EXPECT_TRUE(run.Has("21\tTidelink")) << run.All();
    EXPECT_FALSE(fs::exists(handheld_ / "tidelink" / "OldPrefs.bak"));
}

TEST_F(SyncFixture, WithoutTheDesktopTheRunFailsAndTheHandheldKeepsItsRecords) {
    Configure(false);
    AddHandheldToDo(u"Keep me");
    // TWPORT still names the port, so syncmgr looks for a desktop where none is listening any
    // more. The bridge object remains and is closed in TearDown.
    host_.reset();  // the desktop ends
    const Run run = Sync();
    EXPECT_EQ(run.code, 1) << run.All();
    EXPECT_TRUE(run.Has("21\t")) << run.All();
    // A failed run must leave the new record in place, neither removed nor marked deleted.
    EXPECT_EQ(HandheldToDos(), Strings{"Keep me"});
}

TEST_F(SyncFixture, ToDosBothWaysThenChangesOnBothSides) {
    Configure(false);
    PutPc(u"Client.Rights.Tasks", u"pc-1", u"Buy milk");
    PutPc(u"Client.Rights.Tasks", u"pc-2", u"Call Anna");
    AddHandheldToDo(u"Water plants");

    Run run = Sync();
    ASSERT_EQ(run.code, 0) << run.All();
    // Nobody asked for a slow run: the handheld folder has no syncmgr.state yet, and syncmgr then
    // chooses slow by itself.
    EXPECT_TRUE(run.Has("Slow synchronisation")) << run.All();
    EXPECT_EQ(Titles(PcItems(u"Client.Rights.Tasks")),
              (Strings{"Buy milk", "Call Anna", "Water plants"}));
    EXPECT_EQ(HandheldToDos(), (Strings{"Buy milk", "Call Anna", "Water plants"}));

    // Both sides change one item each, both change a third, one is deleted on each side.
    PutPc(u"Client.Rights.Tasks", UidOf(u"Client.Rights.Tasks", "Buy milk"), u"Buy oat milk",
          kTwUpdateModify);
    ChangeHandheldToDo("Water plants", u"Water all plants");
    PutPc(u"Client.Rights.Tasks", UidOf(u"Client.Rights.Tasks", "Call Anna"), u"Call Anna at six",
          kTwUpdateModify);
    // The second half of the conflict: the PC has just renamed the same item to "Call Anna at
    // six", and neither side has seen the other's change.
    ChangeHandheldToDo("Call Anna", u"Call Anna tomorrow");
    AddHandheldToDo(u"Short-lived");
    run = Sync();
    ASSERT_EQ(run.code, 0) << run.All();
    // The first run ended well and wrote the state file, so this one is fast and depends on the
    // dirty attributes set by the handheld helpers.
    EXPECT_TRUE(run.Has("Fast synchronisation")) << run.All();
    EXPECT_TRUE(run.Has("was changed on both the handheld and the PC")) << "the conflict is told\n"
                                                                        << run.All();
    // Three items existed and "Short-lived" makes four. The conflict adds the fifth, because both
    // versions of "Call Anna" are kept as items of their own on both sides.
    const Strings both{"Buy oat milk", "Call Anna at six", "Call Anna tomorrow", "Short-lived",
                       "Water all plants"};
    EXPECT_EQ(Titles(PcItems(u"Client.Rights.Tasks")), both);
    EXPECT_EQ(HandheldToDos(), both);

    // Deletions: one on the PC side, one on the handheld.
    PutPc(u"Client.Rights.Tasks", UidOf(u"Client.Rights.Tasks", "Buy oat milk"), u"",
          kTwUpdateRemove);
    // The null title sets the deleted attribute, and the run has to carry the deletion over to the
    // PC.
    ChangeHandheldToDo("Short-lived", nullptr);
    run = Sync();
    ASSERT_EQ(run.code, 0) << run.All();
    // Five items less one deletion from each side leaves three, the same three on both.
    const Strings left{"Call Anna at six", "Call Anna tomorrow", "Water all plants"};
    EXPECT_EQ(Titles(PcItems(u"Client.Rights.Tasks")), left);
    EXPECT_EQ(HandheldToDos(), left);

    // A to-do completed on the handheld is completed on the PC, state and percentage too.
    CompleteHandheldToDo("Water all plants");
    run = Sync();
    ASSERT_EQ(run.code, 0) << run.All();
    // The handheld record was changed in a single bit, so both numbers on the PC have to be
    // derived from that flag. PcNumber would give -1 if a property were missing.
    EXPECT_EQ(PcNumber(u"Client.Rights.Tasks", "Water all plants", u"TaskState"), 3);
    EXPECT_EQ(PcNumber(u"Client.Rights.Tasks", "Water all plants", u"CompletionPercentage"), 100);

    // Nothing changed: nothing moves.
    run = Sync();
    // The lists keep repeated titles, so an item sent a second time as new would make them differ.
    ASSERT_EQ(run.code, 0) << run.All();
    EXPECT_EQ(Titles(PcItems(u"Client.Rights.Tasks")), left);
    EXPECT_EQ(HandheldToDos(), left);
}

// The appointment lasts one hour on one day of March 2027: day 3 and hour 12 give 12:00 to 13:00
// on 3 March. The hour must stay below 23, since the end is built from hour + 1 on the same day.
std::vector<uint8_t> AppointmentBytes(const char16_t* title, int day, int hour) {
    TwEventInfo e;
    e.Title = title;
    e.StartDate = DateTime{CalDate(2027, 3, day), ClockTime(hour, 0)};
    e.EndDate = DateTime{CalDate(2027, 3, day), ClockTime(hour + 1, 0)};
    RecordBuffer record(0);
    PackAppointment(e, record);
    auto data = record.Data();
    return {data.begin(), data.end()};
}

TEST_F(SyncFixture, TheDateBookBothWays) {
    Configure(false);
    // Named variables, because TwAny is given their addresses for the property values below.
    const DateTime start{CalDate(2027, 3, 2), ClockTime(9, 0)};
    const DateTime end{CalDate(2027, 3, 2), ClockTime(10, 0)};
    PutPc(u"Client.Rights.Events", u"e-1", u"Dentist", kTwUpdateInsert,
          {{u"StartDate", TwAny(&start, TwDateTimeType::Instance())},
           {u"EndDate", TwAny(&end, TwDateTimeType::Instance())},
           {u"OwnerUid", Text(u"owner")}});
    // The handheld folder starts empty, so the test builds the whole database, name, type and
    // creator included, before it adds a record.
    PdbDatabase db;
    db.name = "DatebookDB";
    db.type = 0x44415441;
    db.creator = 0x64617465;
    db.records.push_back({.id = db.NewRecordId(),
                          .attributes = kPdbRecordDirty,
                          .data = AppointmentBytes(u"Lunch with Bo", 3, 12)});
    StoreHandheld(db);

    const Run run = Sync();
    ASSERT_EQ(run.code, 0) << run.All();
    EXPECT_EQ(Titles(PcItems(u"Client.Rights.Events")), (Strings{"Dentist", "Lunch with Bo"}));
    Strings onHandheld;
    // Deleted records are not filtered here, as the test deletes nothing: whatever the database
    // holds must unpack and is compared.
    for (const PdbRecord& r : Handheld("DatebookDB").records) {
        RecordBuffer record(0);
        std::copy(r.data.begin(), r.data.end(), record.Block().begin());
        record.SetSize(static_cast<uint32_t>(r.data.size()));
        TwEventInfo e;
        ASSERT_TRUE(UnpackAppointment(record, e, true));
        onHandheld.push_back(e.Title.ToUtf8());
    }
    std::sort(onHandheld.begin(), onHandheld.end());
    EXPECT_EQ(onHandheld, (Strings{"Dentist", "Lunch with Bo"}));
}

// Packs with the conduit's own PackAddress, so the record has the layout the conduit reads back.
std::vector<uint8_t> AddressBytes(const char16_t* first, const char16_t* last) {
    TwAddressInfo a;
    a.FirstName = first;
    a.LastName = last;
    RecordBuffer record(0);
    PackAddress(a, record);
    auto data = record.Data();
    return {data.begin(), data.end()};
}

// Gives first and last name with a space between, the same form tableNames builds from the table,
// so one list serves for both sides. A record that does not unpack gives "?".
std::string AddressName(const PdbRecord& r) {
    RecordBuffer record(0);
    std::copy(r.data.begin(), r.data.end(), record.Block().begin());
    record.SetSize(static_cast<uint32_t>(r.data.size()));
    TwAddressInfo a;
    return UnpackAddress(record, a, true) ? a.FirstName.ToUtf8() + " " + a.LastName.ToUtf8() : "?";
}

TEST_F(SyncFixture, TheAddressBookBothWays) {
    Configure(true);
    std::string error;
    // Opens the data of the running desktop's home, so the test changes the table directly,
    // without going through the host.
    auto source = DeskDataSource::Open(Data(), "Addresses", error);
    ASSERT_TRUE(source) << error;
    // Ann comes with an id and Bo without one. By the time tableNames reads the table after the
    // run, both rows must have an id.
    ASSERT_TRUE(
        source->Execute("INSERT INTO address (ID, FIRST, NAME) VALUES ('a-1', 'Ann', "
                        "'Berg'); INSERT INTO address (FIRST, NAME) VALUES ('Bo', 'Lind')",
                        error))
        << error;
    PdbDatabase db;
    db.name = "AddressDB";
    db.type = 0x44415441;
    db.creator = 0x61646472;
    db.records.push_back({.id = db.NewRecordId(),
                          .attributes = kPdbRecordDirty,
                          .data = AddressBytes(u"Cai", u"Moor")});
    StoreHandheld(db);

    // Opens a new row set on each call, so it sees the rows as the last run left them. It also
    // checks that each row has an id.
    auto tableNames = [&] {
        std::vector<std::string> out;
        auto rows = source->OpenRowSet("address", {"ID", "FIRST", "NAME"}, error);
        for (bool at = rows->MoveFirst(); at; at = rows->MoveNext()) {
            EXPECT_FALSE(rows->Get("ID").empty()) << "every row has its id";
            out.push_back(rows->Get("FIRST") + " " + rows->Get("NAME"));
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    auto handheldNames = [&] {
        std::vector<std::string> out;
        for (const PdbRecord& r : Handheld("AddressDB").records)
            if (!(r.attributes & kPdbRecordDeleted))
                out.push_back(AddressName(r));
        std::sort(out.begin(), out.end());
        return out;
    };
    Run run = Sync();
    ASSERT_EQ(run.code, 0) << run.All();
    const Strings three{"Ann Berg", "Bo Lind", "Cai Moor"};
    EXPECT_EQ(tableNames(), three);
    EXPECT_EQ(handheldNames(), three);

    // A change and a deletion on the handheld, a change on the PC.
    db = Handheld("AddressDB");
    for (PdbRecord& r : db.records) {
        // Taken before the record is changed, so the tests below go by the old name even after
        // "Moor" has become "Moore".
        const std::string name = AddressName(r);
        if (name == "Cai Moor")
            r.data = AddressBytes(u"Cai", u"Moore");
        if (name == "Bo Lind")
            r.attributes |= kPdbRecordDeleted;
        // Cai and Bo are marked as changed, Ann is not: her change is made on the PC alone and
        // must arrive without a conflict.
        if (name != "Ann Berg")
            r.attributes |= kPdbRecordDirty;
    }
    StoreHandheld(db);
    // Plain SQL on the table, with nothing here to mark the row as changed; the run has to notice
    // the new name itself.
    ASSERT_TRUE(source->Execute("UPDATE address SET NAME = 'Bergström' WHERE ID = 'a-1'", error));
    run = Sync();
    ASSERT_EQ(run.code, 0) << run.All();
    // Bo is gone from both sides, Cai's new name has reached the table and Ann's has reached the
    // handheld.
    const Strings two{"Ann Bergström", "Cai Moore"};
    EXPECT_EQ(tableNames(), two);
    EXPECT_EQ(handheldNames(), two);

    // Without an Id column the address book is refused and nothing is touched.
    ASSERT_TRUE(source->Execute("ALTER TABLE address RENAME COLUMN ID TO KEY", error)) << error;
    run = Sync();
    EXPECT_EQ(run.code, 1) << run.All();
    EXPECT_TRUE(run.Has("no mapped Id column")) << run.All();
    // Only the handheld is compared: tableNames reads the ID column, which no longer has that
    // name.
    EXPECT_EQ(handheldNames(), two);
}

// The configure command reaches the desktop's dialog through the service access; the desktop
// runs offscreen, where a dialog nobody answers is cancelled: the stored preferences stay and
// give the sync type.
TEST_F(SyncFixture, ConfigureShowsTheDesktopDialog) {
    TwSyncPrefs prefs;
    // Differs from the 0 that syncmgr puts into the block before the call, so a printed sync type
    // of 3 must come from the stored preferences.
    prefs.SyncAction = 3;
    ASSERT_TRUE(WritePrefsTo(handheld_ / "tidelink" / "SyncPrefs.dat", prefs));
    const Run run = Sync({"--configure"});
    EXPECT_EQ(run.code, 0) << run.All();
    EXPECT_TRUE(run.Has("ConfigureConduit: 0, preference kind 1, sync type 3")) << run.All();

    // With the desktop gone the call returns 1 and the block keeps the zeros syncmgr filled it
    // with, hence kind 0 and sync type 0 in spite of the stored 3.
    host_.reset();
    const Run alone = Sync({"--configure"});
    EXPECT_TRUE(alone.Has("ConfigureConduit: 1, preference kind 0, sync type 0")) << alone.All();
}

TEST_F(SyncFixture, AKilledRunLosesNothing) {
    Configure(false);
    // Large enough for the run to be caught between its start and its end; the number prefixes in
    // the titles make every item recognisable afterwards.
    constexpr int kPc = 300, kHandheld = 400;
    for (int i = 0; i < kPc; ++i)
        PutPc(u"Client.Rights.Tasks", ZepString::FromUtf8("pc-" + std::to_string(i)),
              ZepString::FromUtf8("PC task " + std::to_string(i)));
    PdbDatabase db;
    db.name = "ToDoDB";
    db.type = 0x44415441;
    db.creator = 0x746F646F;
    for (int i = 0; i < kHandheld; ++i) {
        const ZepString title = ZepString::FromUtf8("Handheld task " + std::to_string(i));
        db.records.push_back({.id = db.NewRecordId(),
                              .attributes = kPdbRecordDirty,
                              .data = ToDoBytes(std::u16string(title.View()).c_str())});
    }
    StoreHandheld(db);
    {
        // Started by hand because Sync would wait for the end of the run; here the process object
        // goes out of scope while syncmgr is still working.
        std::vector<std::string> args{TIDE_SYNCMGR, "--handheld", handheld_.string()};
        ChildProcess sync(args);
        // Killed while the handheld's to-dos arrive on the PC one by one. The bound is for a
        // run that never gets there: a loaded machine may take seconds to start one.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The PC starts with 300 items, so reaching 350 shows that at least 50 of the handheld's
        // to-dos have arrived and, of 400, many are still to come.
        while (PcItems(u"Client.Rights.Tasks").size() < kPc + 50 &&
               std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // syncmgr writes this file only after a run that ended well, so its absence is what makes the
    // next run slow.
    ASSERT_FALSE(fs::exists(handheld_ / "syncmgr.state")) << "the run was cut off";
    // Fewer than 700 items proves that the run really was interrupted; a completed one would leave
    // nothing to recover and the test would show nothing.
    ASSERT_LT(PcItems(u"Client.Rights.Tasks").size(), size_t{kPc + kHandheld}) << "mid-run";
    const Run run = Sync();
    ASSERT_EQ(run.code, 0) << run.All();
    EXPECT_TRUE(run.Has("Slow synchronisation")) << "an unfinished run is followed by a slow one";
    // Sets, because a doubled item must not matter for the question whether each title is there;
    // the number of items is limited separately.
    std::set<std::string> pc, hh;
    for (const auto& [uid, title] : PcItems(u"Client.Rights.Tasks"))
        pc.insert(title);
    for (const std::string& t : HandheldToDos())
        hh.insert(t);
    // The journal of the cut-off run keeps what reached the PC from becoming new on both sides
    // again; only the one item in flight when the run ended may come twice.
    EXPECT_LE(PcItems(u"Client.Rights.Tasks").size(), size_t{kPc + kHandheld + 1});
    // The limit is 300 + 400 + 1 = 701 records on the handheld as well.
    EXPECT_LE(HandheldToDos().size(), size_t{kPc + kHandheld + 1});
    // Both loops look on both sides: the PC's 300 titles and the handheld's 400 must each be found
    // in the calendar and in the to-do database, whichever side they began on.
    for (int i = 0; i < kPc; ++i) {
        EXPECT_TRUE(pc.count("PC task " + std::to_string(i))) << i;
        EXPECT_TRUE(hh.count("PC task " + std::to_string(i))) << i;
    }
    for (int i = 0; i < kHandheld; ++i) {
        EXPECT_TRUE(pc.count("Handheld task " + std::to_string(i))) << i;
        EXPECT_TRUE(hh.count("Handheld task " + std::to_string(i))) << i;
    }
}

}  // namespace
}  // namespace synctests
