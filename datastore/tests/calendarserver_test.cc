// Calendar servers: found by Uid and by equal settings, published on the share address and
// unpublished when sharing goes off, a port that cannot be opened reported, a removed entry
// stopped, a shared entry without reminder calendars published, reminders rebuilt without a
// new connection when only the calendar list changes, the login dialog cancelled or confirmed,
// and the online command of a frame over a client data view.
#include "datastore/twcalendarserver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "datastore/clientdataview.h"
#include "datastore/filelocations.h"
#include "datastore/onlinejob.h"
#include "datastore/reminderpolicy.h"
#include "datastore/sharesettings.h"
#include "datastore/tidecoreregistrar.h"
#include "dialogkit/kelcontrol.h"
#include "dialogkit/keldialog.h"
#include "dialogkit/twregisterfactories.h"
#include "objectmodel/jobs/postedjobqueue.h"
#include "objectmodel/stringtypes.h"
#include "options/options.h"
#include "platform/win/uiapplication.h"
#include "platform/win/uitextcontrols.h"
#include "platform/zep/zepconnection.h"
#include "platform/zep/zepexception.h"
#include "platform/zep/zeptls.h"
#include "remote/remoteaccess.h"
#include "remote/tests/loopbackport.h"

namespace {

namespace fs = std::filesystem;

class CalendarServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TwRegisterTidecore();
        TwRegisterFactories();
        TwSetJobQueue(&queue);
        UiApplication::Instance().Script().Enable(true);
        UiApplication::Instance().Script().Reset();
        dir = fs::temp_directory_path() /
              ("servers-" + std::to_string(getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy_file(TIDE_DEFCAL_FIXTURE, dir / "defcal.txt");
        TwSetConfigDir(ZepString::FromUtf8(dir.string()));
        TwSetDataDir(ZepString::FromUtf8(dir.string()));
        unsetenv("TIDE_SERVE");
        unsetenv("TIDE_SHARE_ADDRESS");
        unsetenv("TIDE_SHARE_TLS");
        // The built-in local entry watches one calendar; the tests choose their own.
        Local().Calendars.Clear();
    }
    void TearDown() override {
        TwReleaseCalendarServers();
        Pump();
        TwSetJobQueue(nullptr);
        fs::remove_all(dir);
    }
    static void Pump() {
        while (UiApplication::Instance().PumpUserEvents() > 0) {
        }
    }
    static TwCalendarServerPath& Local() {
        TwOptions& options = TwOptions::Get();
        TwCalendarServerPath* local = options.FindCalendarServer(ZepString());
        if (!local) {
            local = static_cast<TwCalendarServerPath*>(
                options.CalendarServers.InsertNew(options.CalendarServers.GetLength()));
        }
        return *local;
    }
    static TwCalendarServerPath& AddEntry(const char16_t* uid) {
        TwOptions& options = TwOptions::Get();
        auto* entry = static_cast<TwCalendarServerPath*>(
            options.CalendarServers.InsertNew(options.CalendarServers.GetLength()));
        entry->Uid = uid;
        return *entry;
    }
    static void WatchCalendar(TwCalendarServerPath& entry, const char16_t* calendar) {
        auto* c =
            static_cast<TwCalendarOptions*>(entry.Calendars.InsertNew(entry.Calendars.GetLength()));
        c->CalendarUid = calendar;
        c->ShowAlarms = 1;
    }
    static bool Resolves(uint16_t port) {
        auto bridge = ZepBridge::Connect("zep://127.0.0.1:" + std::to_string(port), nullptr);
        if (!bridge)
            return false;
        const bool found = static_cast<bool>(
            TwResolveRemote<XRemoteScheduleDataView>(*bridge, "quendral.schedule.DataView"));
        bridge->Close();
        return found;
    }

    TwPostedJobQueue queue;
    fs::path dir;
};

TEST_F(CalendarServerTest, FoundByUidThenByEqualSettings) {
    TwCalendarServerPath a;
    a.Uid = u"a";
    a.ServerURL = u"zep://127.0.0.1:1";
    a.Login = u"anna";
    TwCalendarServerPath b = a;
    b.Uid = u"b";
    WatchCalendar(b, u"anna");
    TwCalendarServerPath c = a;
    c.Uid = u"c";
    c.Login = u"ben";
    TwRef<TwCalendarServer> first = TwFindOrCreateCalendarServer(a);
    EXPECT_EQ(TwFindOrCreateCalendarServer(a).Get(), first.Get());
    EXPECT_EQ(TwFindOrCreateCalendarServer(b).Get(), first.Get())
        << "only Uid and calendars differ";
    EXPECT_NE(TwFindOrCreateCalendarServer(c).Get(), first.Get());
    first = nullptr;
    EXPECT_TRUE(TwFindCalendarServer(u"a")) << "the list keeps its reference";
}

TEST_F(CalendarServerTest, SharingPublishesTheNameUntilItGoesOff) {
    const uint16_t port = FreeLoopbackPort();
    TwCalendarServerPath& local = Local();
    local.ShareCalendar = 1;
    local.SharePort = port;
    TwSyncCalendarServers();  // shared without reminder calendars: still published
    TwRef<TwCalendarServer> server = TwFindCalendarServer(ZepString());
    ASSERT_TRUE(server);
    EXPECT_TRUE(server->IsPublished());
    EXPECT_EQ(server->GetPublishedPort(), port);
    EXPECT_TRUE(Resolves(port));

    Local().ShareCalendar = 0;
    TwSyncCalendarServers();
    EXPECT_FALSE(server->IsPublished());
    EXPECT_FALSE(Resolves(port));
}

TEST_F(CalendarServerTest, APortThatCannotBeOpenedIsReported) {
    const uint16_t port = FreeLoopbackPort();
    auto taken = ZepAcceptor::Open("zep://127.0.0.1:" + std::to_string(port),
                                   std::make_shared<ZepObjectRegistry>(), nullptr);
    ASSERT_TRUE(taken);
    TwCalendarServerPath& local = Local();
    local.ShareCalendar = 1;
    local.SharePort = port;
    TwSyncCalendarServers();
    TwRef<TwCalendarServer> server = TwFindCalendarServer(ZepString());
    ASSERT_TRUE(server);
    EXPECT_FALSE(server->IsPublished());
    EXPECT_NE(server->GetShareError().find(std::to_string(port)), std::string::npos)
        << server->GetShareError();
    taken->Close();
}

// Decided from the addresses alone: nothing is sent anywhere.
TEST_F(CalendarServerTest, TlsBeyondLoopbackByDefault) {
    TwShareSettings settings;
    const struct {
        const char* host;
        bool force;
        bool tls;
    } rows[] = {
        {"127.0.0.1", false, false}, {"127.8.9.10", false, false}, {"localhost", false, false},
        {"10.1.2.3", false, true},   {"*", false, true},           {"192.168.0.7", false, true},
        {"127.0.0.1", true, true},
    };
    for (const auto& row : rows) {
        settings.forceTls = row.force;
        EXPECT_EQ(TwShareNeedsTls(settings, row.host), row.tls) << row.host;
    }
}

TEST_F(CalendarServerTest, OverTlsTheServersKeyIsPinnedAndAChangedOneRefused) {
    setenv("TIDE_SHARE_TLS", "1", 1);
    const uint16_t port = FreeLoopbackPort();
    TwCalendarServerPath& local = Local();
    local.ShareCalendar = 1;
    local.SharePort = port;
    TwSyncCalendarServers();
    TwRef<TwCalendarServer> server = TwFindCalendarServer(ZepString());
    ASSERT_TRUE(server && server->IsPublished()) << server->GetShareError();
    // A self-signed pair made on first use; the key for its owner only.
    ASSERT_TRUE(fs::exists(dir / "share.crt"));
    EXPECT_EQ(fs::status(dir / "share.key").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);

    const std::string url = "zep://127.0.0.1:" + std::to_string(port);
    std::string error;
    std::shared_ptr<ZepBridge> bridge = TwConnectShare(url, error);
    ASSERT_TRUE(bridge) << error;
    EXPECT_TRUE(TwResolveRemote<XRemoteScheduleDataView>(*bridge, "quendral.schedule.DataView"));
    bridge->Close();
    std::ifstream known(dir / "known-shares");
    std::string place, fingerprint;
    known >> place >> fingerprint;
    EXPECT_EQ(place, "127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(fingerprint, ZepCertificateFingerprint((dir / "share.crt").string()));
    // A plain connection gets nothing from the encrypted share.
    auto plain = ZepBridge::Connect(url, nullptr);
    if (plain) {
        try {
            EXPECT_FALSE(
                TwResolveRemote<XRemoteScheduleDataView>(*plain, "quendral.schedule.DataView"));
        } catch (const ZepSystemException&) {
        }
        plain->Close();
    }

    // The server gets a new key: the client refuses it.
    fs::remove(dir / "share.crt");
    fs::remove(dir / "share.key");
    server->Start();
    ASSERT_TRUE(server->IsPublished());
    EXPECT_FALSE(TwConnectShare(url, error));
    EXPECT_NE(error.find("another certificate"), std::string::npos) << error;
    unsetenv("TIDE_SHARE_TLS");
}

TEST_F(CalendarServerTest, ARemovedEntryStopsItsConnectionRemindersAndAcceptor) {
    const uint16_t port = FreeLoopbackPort();
    TwCalendarServerPath& local = Local();
    local.ShareCalendar = 1;
    local.SharePort = port;
    WatchCalendar(local, u"anna");
    TwSyncCalendarServers();
    TwRef<TwCalendarServer> server = TwFindCalendarServer(ZepString());
    ASSERT_TRUE(server);
    EXPECT_EQ(server->GetReminderSchedulerCount(), 1u);
    TwOptions::Get().RemoveCalendarServer(ZepString());
    TwSyncCalendarServers();
    EXPECT_FALSE(TwFindCalendarServer(ZepString()));
    EXPECT_FALSE(server->IsPublished());
    EXPECT_EQ(server->GetReminderSchedulerCount(), 0u);
    EXPECT_FALSE(Resolves(port));
}

TEST_F(CalendarServerTest, ACalendarListChangeRebuildsRemindersOnTheSameConnection) {
    TwCalendarServerPath& local = Local();
    WatchCalendar(local, u"anna");
    TwSyncCalendarServers();
    TwRef<TwCalendarServer> server = TwFindCalendarServer(ZepString());
    ASSERT_TRUE(server);
    ZepRef<LocalDataView> connection = server->Connect();
    ASSERT_TRUE(connection);
    EXPECT_EQ(server->GetReminderSchedulerCount(), 1u);
    WatchCalendar(Local(), u"ben");
    TwSyncCalendarServers();
    EXPECT_EQ(server->GetReminderSchedulerCount(), 2u);
    EXPECT_EQ(server->Connect().Get(), connection.Get()) << "no new connection";
    // A changed login restarts it: a new connection.
    Local().Login = u"anna";
    Local().Password = u"anna-secret";
    TwSyncCalendarServers();
    EXPECT_NE(server->Connect().Get(), connection.Get());
}

TEST_F(CalendarServerTest, TheLoginDialogCancelledOrConfirmed) {
    TwCalendarServerPath& entry = AddEntry(u"office");
    entry.Name = u"Office";
    entry.Login = u"anna";
    entry.Password = u"wrong";
    auto& script = UiApplication::Instance().Script();
    // Cancelled: no connection; the next Connect asks again.
    TwRef<TwCalendarServer> server = TwFindOrCreateCalendarServer(entry);
    EXPECT_FALSE(server->Connect());
    ASSERT_EQ(script.Shown().size(), 1u);
    // Confirmed with the right password, without saving it.
    script.PushDialogHandler([](UiDialog& running) {
        auto& dialog = dynamic_cast<KelDialog&>(running);
        const ZepString password(u"anna-secret");
        KelControl* field = dialog.GetControlList().FindByName(ZepString(u"Password"));
        ASSERT_NE(field, nullptr);
        auto* edit = dynamic_cast<UiEdit*>(field->GetWindow(true));
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(edit->IsTextHidden()) << "the password is never shown";
        field->SetValue(&dialog, TwAny(&password, TwUStringType::Instance()));
        running.EndDialog(1);
    });
    ZepRef<LocalDataView> connection = server->Connect();
    ASSERT_TRUE(connection);
    EXPECT_EQ(script.Shown().size(), 2u);
    EXPECT_EQ(server->GetEntry().Password, ZepString(u"anna-secret"));
    EXPECT_EQ(TwOptions::Get().FindCalendarServer(u"office")->Password, ZepString(u"wrong"));
}

struct Announcer final : TwOnlineAnnouncer {
    void AnnounceOnline() override { ++announced; }
    int announced = 0;
    TwAliveAnchor<TwOnlineAnnouncer> alive{this};
};

TEST_F(CalendarServerTest, TheOnlineCommandOverAClientDataView) {
    TwRef<TwCalendarServer> server = TwGetLocalCalendarServer();
    ZepRef<LocalDataView> connection = server->Connect();
    ASSERT_TRUE(connection);
    const ZepRef<XRemoteScheduleDataView> view(static_cast<XScheduleDataView*>(connection.Get()));
    Announcer announcer;
    for (int i = 0; i < 2; ++i) {
        TwDispatchOnline(view, announcer.alive.Token());
        Pump();
        EXPECT_FALSE(TwIsOnline(view));
    }
    EXPECT_EQ(announcer.announced, 2);
    EXPECT_EQ(TwSynchronizeCallback().querySynchronizeConflict(u"a", u"b", u"c", 7), 2);
}

TEST(ReminderPolicy, MailGoesOnlyToTheOwnOrAllowedAddresses) {
    setenv("TIDE_MAIL_ALLOW", "team@example.org, Boss@Example.org", 1);
    const struct {
        const char16_t* address;
        bool allowed;
    } rows[] = {
        {u"", true},
        {u"team@example.org", true},
        {u"boss@example.org", true},
        {u"someone@elsewhere.net", false},
        {u"team@example.org.evil", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(TwIsAllowedMailRecipient(row.address), row.allowed)
            << ZepString(row.address).ToUtf8();
    EXPECT_EQ(TwCheckedReminder(4, u"someone@elsewhere.net").type, 0);
    unsetenv("TIDE_MAIL_ALLOW");
}

TEST(ReminderPolicy, SoundsOnlyFromTheSoundFolders) {
    const fs::path folder = fs::temp_directory_path() / ("sounds-" + std::to_string(getpid()));
    fs::create_directories(folder / "sub");
    std::FILE* f = std::fopen((folder / "bell.wav").c_str(), "w");
    std::fclose(f);
    setenv("TIDE_SOUND_FOLDERS", folder.c_str(), 1);
    EXPECT_TRUE(TwIsAllowedSoundFile(ZepString::FromUtf8((folder / "bell.wav").string())));
    EXPECT_FALSE(TwIsAllowedSoundFile(ZepString::FromUtf8((folder / "sub").string())));
    EXPECT_FALSE(
        TwIsAllowedSoundFile(ZepString::FromUtf8((folder / "sub/../../etc/passwd").string())));
    EXPECT_FALSE(TwIsAllowedSoundFile(u"/etc/passwd"));
    EXPECT_EQ(TwCheckedReminder(2, u"/etc/passwd").action, ZepString());
    unsetenv("TIDE_SOUND_FOLDERS");
    fs::remove_all(folder);
}

}  // namespace
