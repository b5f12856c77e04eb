// The record synchronisation engine end to end: the emulated handheld's database file on one
// side, the in-test server on the other, run after run with the backup file in between.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "conduit/conduitexceptions.h"
#include "conduit/conduitlog.h"
#include "conduit/imagefiles.h"
#include "conduit/tests/enginefixture.h"

namespace conduittests {
namespace {

TEST_F(EngineTest, FirstSlowSyncJoinsBothSides) {
    server_.Put(u"A", u"pc one");
    server_.Put(u"B", u"pc two");
    PdbDatabase hh;
    hh.name = "TestDB";
    hh.records = {{.id = 10, .attributes = kPdbRecordDirty, .data = Text("hh one")},
                  {.id = 11, .data = Text("hh two")}};
    SetHandheld(hh);

    Run(kSyncTypeSlow);
    const Titles all{"hh one", "hh two", "pc one", "pc two"};
    EXPECT_EQ(HandheldTitles(), all);
    EXPECT_EQ(server_.Titles(), all);
    for (const PdbRecord& r : Handheld().records)
        EXPECT_EQ(r.attributes & kPdbRecordDirty, 0);  // marked synchronised

    std::vector<ImagePtr> backup;
    ASSERT_EQ(
        ReadBackupFile(folder_ / "tidelink" / "TestDB.bac", TwTaskInfo::StaticClass(), backup),
        FileRead::kRead);
    ASSERT_EQ(backup.size(), 4u);
    for (const ImagePtr& image : backup) {
        EXPECT_NE(Meta(*image).RecId, 0u);
        EXPECT_EQ(Meta(*image).RecState, 0);
    }

    // Nothing changed: a second run writes nothing anywhere.
    Run(kSyncTypeFast);
    EXPECT_EQ(HandheldTitles(), all);
    EXPECT_EQ(server_.Titles(), all);
}

// A run that ends before its files are written (here the handheld fails at the end) leaves
// its journal: the next run takes the items it stored as synchronised, not as new twice.
TEST_F(EngineTest, AnUnfinishedRunsJournalPreventsTwins) {
    server_.Put(u"A", u"pc one");
    PdbDatabase hh;
    hh.name = "TestDB";
    hh.records = {{.id = 10, .attributes = kPdbRecordDirty, .data = Text("hh one")},
                  {.id = 11, .attributes = kPdbRecordDirty, .data = Text("hh two")}};
    SetHandheld(hh);
    handheld_->FailNext("MarkSynchronised", 0x4321);
    EXPECT_THROW(Run(kSyncTypeSlow), TwSyncErrorException);
    EXPECT_TRUE(std::filesystem::exists(folder_ / "tidelink" / "TestDB.jnl"));
    handheld_.reset();  // the session ends; the records stay dirty
    handheld_ = std::make_unique<EmulatedHandheld>(folder_ / "handheld", folder_ / "sync.log");

    Run(kSyncTypeSlow);
    EXPECT_EQ(server_.Titles(), (Titles{"hh one", "hh two", "pc one"}));
    EXPECT_EQ(HandheldTitles(), (Titles{"hh one", "hh two", "pc one"}));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "tidelink" / "TestDB.jnl"));
}

TEST_F(EngineTest, CreatesAMissingHandheldDatabase) {
    server_.Put(u"A", u"pc one");
    Run(kSyncTypeFast);
    EXPECT_EQ(HandheldTitles(), Titles{"pc one"});
    EXPECT_EQ(Handheld().creator, 0x74657374u);
    EXPECT_EQ(Handheld().type, 0x44415441u);
}

class EngineAfterFirstRun : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        server_.Put(u"A", u"alpha");
        server_.Put(u"B", u"beta");
        Run(kSyncTypeSlow);
        ASSERT_EQ(HandheldTitles(), (Titles{"alpha", "beta"}));
    }
    void EditHandheld(const char* title, const std::function<void(PdbRecord&)>& edit) {
        PdbDatabase db = Handheld();
        PdbRecord* r = RecordTitled(db, title);
        ASSERT_TRUE(r) << title;
        edit(*r);
        SetHandheld(db);
    }
    void RenameOnServer(const std::u16string& uid, const char16_t* title) {
        static_cast<TwTaskInfo&>(*server_.items.at(uid)).Title = title;
    }
};

TEST_F(EngineAfterFirstRun, ChangesTravelBothWays) {
    RenameOnServer(u"A", u"alpha 2");
    EditHandheld("beta", [](PdbRecord& r) {
        r.data = Text("beta 2");
        r.attributes |= kPdbRecordDirty;
    });
    Run(kSyncTypeFast);
    EXPECT_EQ(HandheldTitles(), (Titles{"alpha 2", "beta 2"}));
    EXPECT_EQ(server_.Titles(), (Titles{"alpha 2", "beta 2"}));
    EXPECT_TRUE(Log().empty());
}

TEST_F(EngineAfterFirstRun, DeletedOnThePcSide) {
    server_.items.erase(u"A");
    Run(kSyncTypeFast);
    EXPECT_EQ(HandheldTitles(), Titles{"beta"});

    // Deleted on the PC, changed on the handheld: stored on the PC again, with a line.
    server_.items.erase(u"B");
    EditHandheld("beta", [](PdbRecord& r) {
        r.data = Text("beta 2");
        r.attributes |= kPdbRecordDirty;
    });
    Run(kSyncTypeFast);
    EXPECT_EQ(server_.Titles(), Titles{"beta 2"});
    EXPECT_EQ(HandheldTitles(), Titles{"beta 2"});
    const auto log = Log();
    // The prefix line comes once per loaded library, so only a first logging test sees it.
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log.size() == 1 || log[0] == "-1\tTidelink -- ");
    EXPECT_NE(log.back().find("\"beta\" was changed on the handheld but deleted on the PC"),
              std::string::npos)
        << log.back();
}

TEST_F(EngineAfterFirstRun, ChangedOnBothSidesKeepsBoth) {
    RenameOnServer(u"A", u"alpha pc");
    EditHandheld("alpha", [](PdbRecord& r) {
        r.data = Text("alpha hh");
        r.attributes |= kPdbRecordDirty;
    });
    Run(kSyncTypeFast);
    const Titles both{"alpha hh", "alpha pc", "beta"};
    EXPECT_EQ(HandheldTitles(), both);
    EXPECT_EQ(server_.Titles(), both);
    ASSERT_FALSE(Log().empty());
    EXPECT_NE(Log().back().find("changed on both"), std::string::npos);

    // And the next run finds both sides in step.
    Run(kSyncTypeSlow);
    EXPECT_EQ(HandheldTitles(), both);
    EXPECT_EQ(server_.Titles(), both);
}

TEST_F(EngineAfterFirstRun, DeletedOnTheHandheld) {
    struct Row {
        const char* name;
        uint8_t attributes;
        bool changeOnPc;
        Titles handheld;
        Titles server;
    };
    const Row rows[] = {
        {"deleted, unchanged on PC", kPdbRecordDeleted, false, {"beta"}, {"beta"}},
        {"deleted, changed on PC: restored",
         kPdbRecordDeleted,
         true,
         {"alpha pc", "beta"},
         {"alpha pc", "beta"}},
        {"archived: the PC item stays",
         kPdbRecordDeleted | kPdbRecordArchived,
         false,
         {"beta"},
         {"alpha", "beta"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        server_ = FakeServer();
        SetUp();
        if (row.changeOnPc)
            RenameOnServer(u"A", u"alpha pc");
        EditHandheld("alpha", [&](PdbRecord& r) {
            r.attributes = row.attributes;
            if (!(row.attributes & kPdbRecordArchived))
                r.data.clear();  // the handheld keeps no data of a plain deletion
        });
        Run(kSyncTypeFast);
        EXPECT_EQ(HandheldTitles(), row.handheld);
        EXPECT_EQ(server_.Titles(), row.server);
    }
}

TEST_F(EngineAfterFirstRun, OverwriteAndImport) {
    RenameOnServer(u"A", u"alpha pc");
    EditHandheld("beta", [](PdbRecord& r) {
        r.data = Text("beta hh");
        r.attributes |= kPdbRecordDirty;
    });
    Run(kSyncTypePcOverwrites);
    EXPECT_EQ(HandheldTitles(), (Titles{"alpha pc", "beta"}));

    server_.Put(u"Z", u"server only");
    EditHandheld("beta", [](PdbRecord& r) { r.data = Text("beta hh"); });
    Run(kSyncTypeHandheldOverwrites);
    EXPECT_EQ(server_.Titles(), (Titles{"alpha pc", "beta hh"}));
    EXPECT_EQ(HandheldTitles(), (Titles{"alpha pc", "beta hh"}));
}

TEST_F(EngineAfterFirstRun, PcOverwritesLeavesOutItemsDeletedOnThePc) {
    server_.items.erase(u"A");
    RenameOnServer(u"B", u"beta pc");
    EditHandheld("alpha", [](PdbRecord& r) {
        r.data = Text("alpha hh");
        r.attributes |= kPdbRecordDirty;
    });
    Run(kSyncTypePcOverwrites);
    EXPECT_EQ(HandheldTitles(), Titles{"beta pc"});
    EXPECT_EQ(server_.Titles(), Titles{"beta pc"});

    // Both sides are in step: the next run brings nothing back.
    Run(kSyncTypeSlow);
    EXPECT_EQ(HandheldTitles(), Titles{"beta pc"});
    EXPECT_EQ(server_.Titles(), Titles{"beta pc"});
}

// An item deleted on the PC whose record has vanished from the handheld already: the deletion
// is done, and the rest of the database's changes go through.
TEST_F(EngineAfterFirstRun, DeletingARecordAlreadyGoneOnTheHandheld) {
    server_.items.erase(u"A");
    RenameOnServer(u"B", u"beta pc");
    PdbDatabase db = Handheld();
    db.records.erase(db.records.begin() + (RecordTitled(db, "alpha") - db.records.data()));
    SetHandheld(db);
    EXPECT_NO_THROW(Run(kSyncTypeFast));
    EXPECT_EQ(HandheldTitles(), Titles{"beta pc"});
    EXPECT_EQ(server_.Titles(), Titles{"beta pc"});
    Run(kSyncTypeFast);
    EXPECT_EQ(HandheldTitles(), Titles{"beta pc"});
}

TEST_F(EngineAfterFirstRun, RecordCountsDecideARewrite) {
    // A record the backup does not know and that is not dirty: the slow pass passes over it,
    // and the count check imports it.
    PdbDatabase db = Handheld();
    db.records.push_back({.id = 99, .data = Text("stray")});
    SetHandheld(db);
    Run(kSyncTypeFast);
    EXPECT_EQ(server_.Titles(), (Titles{"alpha", "beta", "stray"}));

    // More PC items than records: the handheld is rewritten.
    db = Handheld();
    db.records.pop_back();
    SetHandheld(db);
    Run(kSyncTypeFast);
    EXPECT_EQ(HandheldTitles(), (Titles{"alpha", "beta", "stray"}));
}

TEST_F(EngineAfterFirstRun, TheBackupKeepsSettledImagesOnly) {
    // "beta" vanished from the handheld, two strays arrived: the count check imports, and the
    // server refuses to remove "beta".
    PdbDatabase db = Handheld();
    db.records.erase(db.records.begin() + (RecordTitled(db, "beta") - db.records.data()));
    db.records.push_back({.id = 98, .data = Text("stray 1")});
    db.records.push_back({.id = 99, .data = Text("stray 2")});
    SetHandheld(db);
    server_.refuseRemoval = true;
    Run(kSyncTypeFast);
    std::vector<ImagePtr> backup;
    ASSERT_EQ(
        ReadBackupFile(folder_ / "tidelink" / "TestDB.bac", TwTaskInfo::StaticClass(), backup),
        FileRead::kRead);
    for (const ImagePtr& image : backup)
        EXPECT_EQ(Meta(*image).RecState, kRecUnchanged);
}

TEST_F(EngineAfterFirstRun, ASyncManagerFailureStopsTheDatabase) {
    const auto before = std::filesystem::last_write_time(folder_ / "tidelink" / "TestDB.bac");
    RenameOnServer(u"A", u"alpha 2");
    handheld_->FailNext("WriteRecord", 0x4321);
    try {
        Run(kSyncTypeFast);
        FAIL() << "no exception";
    } catch (const TwSyncErrorException& e) {
        EXPECT_EQ(e.code, 0x4321);
    }
    EXPECT_EQ(std::filesystem::last_write_time(folder_ / "tidelink" / "TestDB.bac"), before);
    handheld_.reset();  // closes what the engine left open
    handheld_ = std::make_unique<EmulatedHandheld>(folder_ / "handheld", folder_ / "sync.log");
    Run(kSyncTypeFast);  // the next run catches up
    EXPECT_EQ(HandheldTitles(), (Titles{"alpha 2", "beta"}));
}

TEST_F(EngineAfterFirstRun, AnEarlyFailedWriteIsNotHiddenByALaterOne) {
    RenameOnServer(u"A", u"alpha 2");
    RenameOnServer(u"B", u"beta 2");
    handheld_->FailNext("WriteRecord", 0x4321);  // the first write; the second succeeds
    EXPECT_THROW(Run(kSyncTypeFast), TwSyncErrorException);
    handheld_ = std::make_unique<EmulatedHandheld>(folder_ / "handheld", folder_ / "sync.log");
    Run(kSyncTypeFast);
    EXPECT_EQ(HandheldTitles(), (Titles{"alpha 2", "beta 2"}));
}

TEST_F(EngineAfterFirstRun, AFailedLoadTouchesNothing) {
    server_.failLoad = true;
    EXPECT_THROW(Run(kSyncTypeHandheldOverwrites), std::runtime_error);
    server_.failLoad = false;
    EXPECT_EQ(server_.Titles(), (Titles{"alpha", "beta"}));
    EXPECT_EQ(HandheldTitles(), (Titles{"alpha", "beta"}));
}

TEST_F(EngineAfterFirstRun, ADatabaseThatDoesNotOpenStopsTheRun) {
    // Going on would read no records, and the handheld-to-PC pass would remove every item.
    std::ofstream(folder_ / "handheld" / "TestDB.pdb") << "not a database";
    try {
        Run(kSyncTypeHandheldOverwrites);
        FAIL() << "no exception";
    } catch (const TwSyncErrorException& e) {
        EXPECT_EQ(e.code, kSyncErrDamaged);
    }
    EXPECT_EQ(server_.Titles(), (Titles{"alpha", "beta"}));
}

TEST_F(EngineAfterFirstRun, ADamagedRecordIsLeftAlone) {
    EditHandheld("beta", [](PdbRecord& r) {
        r.data = {'x', 'y'};  // no terminating zero
        r.attributes |= kPdbRecordDirty;
    });
    Run(kSyncTypeFast);
    EXPECT_EQ(server_.Titles(), (Titles{"alpha", "beta"}));
    ASSERT_FALSE(Log().empty());
    EXPECT_NE(Log().back().find("damaged handheld record"), std::string::npos);
}

TEST_F(EngineTest, CategoriesRoundTripAndKeepTheRestOfTheBlock) {
    PdbDatabase hh;
    hh.name = "TestDB";
    hh.appInfo.assign(300, 0);
    hh.appInfo[0] = 0x12;
    const char* longName = "Fifteen chars!!";  // 15 characters fill the slot with its zero
    std::memcpy(hh.appInfo.data() + 2 + 16 * 1, longName, 15);
    hh.appInfo[258 + 1] = 7;
    hh.appInfo[299] = 0xAB;  // beyond the categories: the handheld application's
    SetHandheld(hh);
    Run(kSyncTypeSlow);

    const PdbDatabase after = Handheld();
    ASSERT_EQ(after.appInfo.size(), 300u);
    EXPECT_EQ(after.appInfo[0], 0);  // the word at offset 0 is written as 0
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(after.appInfo.data() + 18)), longName);
    EXPECT_EQ(after.appInfo[18 + 15], 0);
    EXPECT_EQ(after.appInfo[259], 7);
    EXPECT_EQ(after.appInfo[299], 0xAB);
    EXPECT_TRUE(std::filesystem::exists(folder_ / "tidelink" / "TestDB.cat"));
}

}  // namespace
}  // namespace conduittests

namespace conduittests {
namespace {

// Writes five lines and compares the log with what it must hold; prints the log to stderr.
bool WritesLinesWithThePrefix(const std::function<std::vector<std::string>()>& readLog) {
    LogEntry("", kLogRunStarted);
    LogEntry("first", kLogRunFailed);
    LogEntry(ConduitMessage(kMsgSyncError, "$(ARG1)", "16387"), kLogRunFailed);
    LogEntry("Tidelink", kLogRunEnded);
    LogEntry("again", kLogRunFailed);
    // The prefix comes just before the first line that needs it, and only there.
    const std::vector<std::string> expected = {
        "19\t",         "-1\tTidelink -- ",
        "21\tfirst",    "21\tThe handheld synchronisation failed with error 16387.",
        "20\tTidelink", "21\tagain",
    };
    const std::vector<std::string> log = readLog();
    for (const std::string& line : log)
        std::fprintf(stderr, "log: %s\n", line.c_str());
    std::fflush(stderr);
    return log == expected;
}

// The prefix line is written once in the life of the library, so the lines are checked in a
// fresh process (the test program run again for this test alone), whatever ran here before.
TEST_F(EngineTest, LogLinesAndTheirPrefix) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(WritesLinesWithThePrefix([this] { return Log(); }) ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace conduittests
