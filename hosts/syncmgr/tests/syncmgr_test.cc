// syncmgr with an emulated handheld against the running desktop host: the first slow
// synchronisation both ways, fast ones after changes on both sides, deletions, the address
// book, and a run killed in the middle.
#include <signal.h>

#include <thread>

#include "hosts/syncmgr/tests/syncfixture.h"

namespace synctests {
namespace {

using Strings = std::vector<std::string>;

TEST_F(SyncFixture, WithoutPreferencesTheRunSaysItIsNotConfigured) {
    const Run run = Sync();
    EXPECT_EQ(run.code, 1) << run.All();
    EXPECT_TRUE(run.Has("21\tTidelink")) << run.All();
    EXPECT_FALSE(fs::exists(handheld_ / "tidelink" / "OldPrefs.bak"));
}

TEST_F(SyncFixture, WithoutTheDesktopTheRunFailsAndTheHandheldKeepsItsRecords) {
    Configure(false);
    AddHandheldToDo(u"Keep me");
    host_.reset();  // the desktop ends
    const Run run = Sync();
    EXPECT_EQ(run.code, 1) << run.All();
    EXPECT_TRUE(run.Has("21\t")) << run.All();
    EXPECT_EQ(HandheldToDos(), Strings{"Keep me"});
}

TEST_F(SyncFixture, ToDosBothWaysThenChangesOnBothSides) {
    Configure(false);
    PutPc(u"Client.Rights.Tasks", u"pc-1", u"Buy milk");
    PutPc(u"Client.Rights.Tasks", u"pc-2", u"Call Anna");
    AddHandheldToDo(u"Water plants");

    Run run = Sync();
    ASSERT_EQ(run.code, 0) << run.All();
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
    ChangeHandheldToDo("Call Anna", u"Call Anna tomorrow");
    AddHandheldToDo(u"Short-lived");
    run = Sync();
    ASSERT_EQ(run.code, 0) << run.All();
    EXPECT_TRUE(run.Has("Fast synchronisation")) << run.All();
    EXPECT_TRUE(run.Has("Call Anna")) << "the conflict is told\n" << run.All();
    const Strings both{"Buy oat milk", "Call Anna at six", "Call Anna tomorrow", "Short-lived",
                       "Water all plants"};
    EXPECT_EQ(Titles(PcItems(u"Client.Rights.Tasks")), both);
    EXPECT_EQ(HandheldToDos(), both);

    // Deletions: one on the PC side, one on the handheld.
    PutPc(u"Client.Rights.Tasks", UidOf(u"Client.Rights.Tasks", "Buy oat milk"), u"",
          kTwUpdateRemove);
    ChangeHandheldToDo("Short-lived", nullptr);
    run = Sync();
    ASSERT_EQ(run.code, 0) << run.All();
    const Strings left{"Call Anna at six", "Call Anna tomorrow", "Water all plants"};
    EXPECT_EQ(Titles(PcItems(u"Client.Rights.Tasks")), left);
    EXPECT_EQ(HandheldToDos(), left);

    // Nothing changed: nothing moves.
    run = Sync();
    ASSERT_EQ(run.code, 0) << run.All();
    EXPECT_EQ(Titles(PcItems(u"Client.Rights.Tasks")), left);
    EXPECT_EQ(HandheldToDos(), left);
}

TEST_F(SyncFixture, AKilledRunLosesNothing) {
    Configure(false);
    for (int i = 0; i < 300; ++i)
        PutPc(u"Client.Rights.Tasks", ZepString::FromUtf8("pc-" + std::to_string(i)),
              ZepString::FromUtf8("PC task " + std::to_string(i)));
    for (int i = 0; i < 5; ++i)
        AddHandheldToDo(ZepString::FromUtf8("Handheld task " + std::to_string(i)).View().data());
    {
        std::vector<std::string> args{TIDE_SYNCMGR, "--handheld", handheld_.string()};
        ChildProcess sync(args);
        sync.ReadLine(30000);  // it has started
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }  // killed
    const Run run = Sync();
    ASSERT_EQ(run.code, 0) << run.All();
    EXPECT_TRUE(run.Has("Slow synchronisation")) << "an unfinished run is followed by a slow one";
    std::set<std::string> pc, hh;
    for (const auto& [uid, title] : PcItems(u"Client.Rights.Tasks"))
        pc.insert(title);
    for (const std::string& t : HandheldToDos())
        hh.insert(t);
    for (int i = 0; i < 300; ++i) {
        EXPECT_TRUE(pc.count("PC task " + std::to_string(i))) << i;
        EXPECT_TRUE(hh.count("PC task " + std::to_string(i))) << i;
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(pc.count("Handheld task " + std::to_string(i))) << i;
        EXPECT_TRUE(hh.count("Handheld task " + std::to_string(i))) << i;
    }
}

}  // namespace
}  // namespace synctests
