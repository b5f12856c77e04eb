// Two processes: A, the desktop host with --serve, shares its local calendar on loopback; B,
// this test, reaches it as a remote calendar-server entry. A wrong password brings B's login
// dialog (scripted); B's live query follows an insert made by A; when A is killed and started
// again, B's next call reconnects and its listener gets 64 and then the full answer; once A runs
// without sharing, the name no longer resolves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "datastore/clientdataview.h"
#include "datastore/filelocations.h"
#include "datastore/livequery.h"
#include "datastore/sharesettings.h"
#include "datastore/tidecoreregistrar.h"
#include "datastore/twcalendarserver.h"
#include "dialogkit/kelcontrol.h"
#include "dialogkit/keldialog.h"
#include "dialogkit/twregisterfactories.h"
#include "objectmodel/items/event.h"
#include "objectmodel/jobs/postedjobqueue.h"
#include "objectmodel/stringtypes.h"
#include "options/options.h"
#include "platform/desk/serviceaccess.h"
#include "platform/win/uiapplication.h"
#include "platform/zep/zepconnection.h"
#include "remote/remoteaccess.h"
#include "remote/tests/loopbackport.h"
#include "remote/tests/serverprocess.h"

namespace {

namespace fs = std::filesystem;

class Log final : public TwLiveQueryListener {
  public:
    void Notify(TwLiveQuery*, TwObject* object, uint16_t flag) override {
        auto* event = dynamic_cast<TwEvent*>(object);
        flags.push_back(std::to_string(flag) + (event ? " " + event->Uid.ToUtf8() : ""));
    }
    std::vector<std::string> flags;
};

class SharingProcesses : public ::testing::Test {
  protected:
    void SetUp() override {
        TwRegisterTidecore();
        TwRegisterFactories();
        TwSetJobQueue(&queue_);
        UiApplication::Instance().Script().Enable(true);
        UiApplication::Instance().Script().Reset();
        home_ = fs::temp_directory_path() / ("sharing-test-" + std::to_string(getpid()));
        fs::remove_all(home_);
        fs::create_directories(home_ / ".config" / "tidewell");
        fs::copy_file(TIDE_DEFCAL_FIXTURE, home_ / ".config" / "tidewell" / "defcal.txt");
        fs::create_directories(home_ / "b");
        // B's own options and files stay in the test's folder.
        TwSetConfigDir(ZepString::FromUtf8((home_ / "b").string()));
        TwSetDataDir(ZepString::FromUtf8((home_ / "b").string()));
        SetChildHome(home_);
        servicePort_ = FreeLoopbackPort();
        // Nothing listens on the first yet, so the second draw could answer it again.
        do
            sharePort_ = FreeLoopbackPort();
        while (sharePort_ == servicePort_);
        setenv("TWPORT", std::to_string(servicePort_).c_str(), 1);
        setenv("TIDE_SHARE_PORT", std::to_string(sharePort_).c_str(), 1);
    }
    void TearDown() override {
        TwReleaseCalendarServers();
        Pump();
        TwSetJobQueue(nullptr);
        fs::remove_all(home_);
    }

    static void Pump() {
        while (UiApplication::Instance().PumpUserEvents() > 0) {
        }
    }
    // Pumps until `done` or ten seconds passed.
    template <class F>
    static bool PumpUntil(F done) {
        for (int i = 0; i < 1000; ++i) {
            Pump();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    static void WaitUntilRunning(ChildProcess& host) {
        const std::vector<std::string> lines = host.ReadLinesUntil("Running", 30000);
        if (lines.empty() || lines.back().rfind("Running", 0) != 0)
            ADD_FAILURE() << "the host did not start";
    }
    std::unique_ptr<ChildProcess> StartHost(bool serve) {
        std::vector<std::string> args{TIDE_DESKHOST};
        if (serve)
            args.push_back("--serve");
        auto host = std::make_unique<ChildProcess>(args);
        WaitUntilRunning(*host);
        return host;
    }
    // The insert is made by A itself: through its manager, by its own logged-in view.
    void InsertThroughHost(const char16_t* uid) {
        auto bridge =
            ZepBridge::Connect("zep://127.0.0.1:" + std::to_string(servicePort_), nullptr);
        ASSERT_TRUE(bridge);
        std::string error;
        const std::string token =
            DeskReadTokenFile(home_ / ".config" / "tidewell" / kDeskTokenFileName, error);
        auto manager = TwResolveRemote<XRemoteScheduleDataViewManager>(
            *bridge, DeskQualifiedServiceName(token, "quendral.uvo.schedule.ScheduleManager"));
        ASSERT_TRUE(manager);
        ZepRef<XRemoteScheduleDataView> view = manager->getDataView(u"");
        ASSERT_TRUE(view);
        TwPropertySetUpdate insert;
        insert.Type = kTwUpdateInsert;
        const ZepString id(uid);
        const ZepString title(u"Planning");
        const DateTime start{CalDate(2026, 6, 3), ClockTime(10, 0)};
        const DateTime end{CalDate(2026, 6, 3), ClockTime(11, 0)};
        TwAddPropertyValue(insert.Values, u"Uid", TwAny(&id, TwUStringType::Instance()));
        TwAddPropertyValue(insert.Values, u"Title", TwAny(&title, TwUStringType::Instance()));
        TwAddPropertyValue(insert.Values, u"StartDate", TwAny(&start, TwDateTimeType::Instance()));
        TwAddPropertyValue(insert.Values, u"EndDate", TwAny(&end, TwDateTimeType::Instance()));
        TwSequence updates(TwPropertySetUpdate::StaticClass());
        updates.InsertCopy(0, &insert);
        view->updateContainer(u"Client.Rights.Events", u"anna", updates);
        view = nullptr;
        manager = nullptr;
        bridge->Close();
    }
    TwCalendarServerPath RemoteEntry(const char16_t* password) {
        TwCalendarServerPath entry;
        entry.Uid = u"office";
        entry.Name = u"Office desktop";
        entry.ServerURL = ZepString::FromUtf8("zep://127.0.0.1:" + std::to_string(sharePort_));
        entry.Login = u"anna";
        entry.Password = ZepString(password);
        return entry;
    }

    void Scenario(bool tls);

    TwPostedJobQueue queue_;
    fs::path home_;
    uint16_t servicePort_ = 0;
    uint16_t sharePort_ = 0;
};

void SharingProcesses::Scenario(bool tls) {
    if (tls)
        setenv("TIDE_SHARE_TLS", "1", 1);  // both processes: TLS on loopback too
    else
        unsetenv("TIDE_SHARE_TLS");
    std::unique_ptr<ChildProcess> a = StartHost(true);

    // The wrong password brings the login dialog, which names the entry; the user types the
    // right one.
    std::string shownText;
    UiApplication::Instance().Script().PushDialogHandler([&](UiDialog& running) {
        auto& dialog = dynamic_cast<KelDialog&>(running);
        TwAny text;
        if (KelControl* c = dialog.GetControlList().FindByName(ZepString(u"!Text"))) {
            c->GetValue(text, &dialog);
            if (const ZepString* s = text.As<ZepString>(TwUStringType::Instance()))
                shownText = s->ToUtf8();
        }
        const ZepString password(u"anna-secret");
        KelControl* field = dialog.GetControlList().FindByName(ZepString(u"Password"));
        ASSERT_NE(field, nullptr);
        field->SetValue(&dialog, TwAny(&password, TwUStringType::Instance()));
        running.EndDialog(1);
    });
    TwRef<TwCalendarServer> server = TwFindOrCreateCalendarServer(RemoteEntry(u"wrong"));
    ZepRef<LocalDataView> connection = server->Connect();
    ASSERT_TRUE(connection);
    EXPECT_NE(shownText.find("Office desktop"), std::string::npos) << shownText;
    EXPECT_NE(shownText.find("anna"), std::string::npos) << shownText;
    EXPECT_TRUE(connection->IsLoggedIn());
    EXPECT_EQ(connection->GetUserUid(), ZepString(u"anna"));

    Log log;
    auto query = ZepRef<TwLiveQuery>::Make(
        ZepRef<XRemoteScheduleDataView>(static_cast<XScheduleDataView*>(connection.Get())),
        u"Client.Rights.Events", u"anna", TwEvent::StaticClass());
    query->SetListener(&log);
    query->Refresh(false);
    ASSERT_TRUE(PumpUntil([&] { return !log.flags.empty() && log.flags.back() == "128"; }));
    log.flags.clear();

    InsertThroughHost(u"planning");
    ASSERT_TRUE(PumpUntil([&] { return !log.flags.empty(); }));
    EXPECT_EQ(log.flags, (std::vector<std::string>{"4 planning"}));
    log.flags.clear();

    // A goes and comes back; B's next call finds the broken transport and reconnects.
    a->Kill();
    a = StartHost(true);
    LocalDataView::ResetReconnectThrottle();
    EXPECT_NE(connection->getContainerAccessMode(u"Client.Rights.Events", u"anna"), 0);
    ASSERT_TRUE(PumpUntil([&] { return !log.flags.empty() && log.flags.back() == "128"; }));
    ASSERT_FALSE(log.flags.empty());
    EXPECT_EQ(log.flags.front(), "64");
    EXPECT_NE(std::find(log.flags.begin(), log.flags.end(), "4 planning"), log.flags.end());
    EXPECT_EQ(query->GetCount(), 2u);  // the welcome event and the insert

    query->Close();
    query = nullptr;
    // Sharing switched off: A runs, the name no longer resolves.
    a->Kill();
    a = StartHost(false);
    std::string error;
    auto bridge = TwConnectShare("zep://127.0.0.1:" + std::to_string(sharePort_), error);
    EXPECT_FALSE(bridge &&
                 TwResolveRemote<XRemoteScheduleDataView>(*bridge, "quendral.schedule.DataView"));
    EXPECT_EQ(connection->GetUnsavedChanges(), 0u);
    if (tls) {
        // A new key on A's side: B refuses it, its call gives up with the default result.
        a->Kill();
        fs::remove(home_ / ".config" / "tidewell" / "share.crt");
        fs::remove(home_ / ".config" / "tidewell" / "share.key");
        a = StartHost(true);
        LocalDataView::ResetReconnectThrottle();
        EXPECT_EQ(connection->getContainerAccessMode(u"Client.Rights.Events", u"anna"), 0);
        EXPECT_FALSE(TwConnectShare("zep://127.0.0.1:" + std::to_string(sharePort_), error));
        EXPECT_NE(error.find("another certificate"), std::string::npos) << error;
    }
    connection = nullptr;
    server = nullptr;
    unsetenv("TIDE_SHARE_TLS");
}

TEST_F(SharingProcesses, LoginLiveQueryReconnectAndSharingOff) {
    Scenario(false);
}

TEST_F(SharingProcesses, TheSameOverTlsAndAChangedServerKeyRefused) {
    Scenario(true);
}

TEST_F(SharingProcesses, ShareAddressDefaultsToLoopback) {
    unsetenv("TIDE_SHARE_ADDRESS");
    EXPECT_EQ(TwShareUrl(TwGetShareSettings(), 4243), "zep://127.0.0.1:4243");
    EXPECT_TRUE(TwIsLoopbackAddress("127.0.0.1"));
    EXPECT_TRUE(TwIsLoopbackAddress("127.1.2.3"));
    EXPECT_FALSE(TwIsLoopbackAddress("10.0.0.1"));
}

}  // namespace
