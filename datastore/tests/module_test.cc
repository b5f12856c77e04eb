/*
 * Starts the schedule module on a temporary configuration and data folder and checks what its
 * factories, manager, views, cursors and configuration answer. The fixture registers a desktop and
 * path settings with a service manager; the module finds both there, writes its files into the
 * folder and listens for the desktop's termination. Callers reach a service by implementation name
 * or through TwNewManager, then query the object for the interface they need. The global service
 * manager, the started state, the host flag and the application mode belong to the whole process,
 * so tests that change them have to put them back. Tests outside the fixture cover functions that
 * need no started module.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include "datastore/filelocations.h"
#include "datastore/tidecoreregistrar.h"
#include "datastore/twcursor.h"
#include "datastore/twmanager.h"
#include "datastore/twmodule.h"
#include "datastore/twmoduleservices.h"
#include "objectmodel/propertyset.h"
#include "options/calendarserverpath.h"
#include "options/cursordescriptors.h"
#include "platform/desk/deskobjects.h"
#include "platform/win/uiapplication.h"
#include "remote/remoteexceptions.h"

namespace {

namespace fs = std::filesystem;

// A service manager with the host's desktop and path settings over a temporary folder.
class ModuleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TwRegisterTidecore();
        // The process id keeps parallel runs apart. Tests within one process share the folder
        // name, so leftovers are deleted before the folders are made.
        dir_ = fs::temp_directory_path() / ("module-test-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "config");
        fs::create_directories(dir_ / "data");
        // Tests further down depend on the contents of this calendar: user anna, her password and
        // her single event.
        fs::copy_file(TIDE_DEFCAL_FIXTURE, dir_ / "config" / "defcal.txt");
        // This also has to be the process-wide manager, because TwEnsureModuleStarted and
        // TwNewManager are called without one.
        manager_ = ZepRef<ZepServiceManager>(pobj::CreateDefaultServiceManager());
        desktop_ = ZepRef<DeskDesktopObject>::Make();
        // Registered before any test starts the module, which looks for the desktop while
        // starting. The factory hands out this one object, so Terminate and ListenerCount on
        // desktop_ act on the desktop the module sees.
        manager_->RegisterFactory(
            kDeskDesktopService,
            DeskSingletonFactory(kDeskDesktopService,
                                 ZepRef<ZepInterface>(static_cast<DeskDesktop*>(desktop_.Get()))));
        auto paths =
            ZepRef<DeskPathSettingsObject>::Make(ZepString::FromUtf8((dir_ / "config").string()),
                                                 ZepString::FromUtf8((dir_ / "data").string()));
        manager_->RegisterFactory(
            kDeskPathSettingsService,
            DeskSingletonFactory(
                kDeskPathSettingsService,
                ZepRef<ZepInterface>(static_cast<DeskPathSettings*>(paths.Get()))));
    }
    void TearDown() override {
        // The desktop ends first, while the manager and the folder still exist for a module that
        // reacts to it. Clearing the global manager then lets the next SetUp get a new one instead
        // of this one with its old factories.
        desktop_->Terminate();
        pobj::SetGlobalServiceManager(nullptr);
        fs::remove_all(dir_);
    }

    fs::path dir_;
    ZepRef<ZepServiceManager> manager_;
    ZepRef<DeskDesktopObject> desktop_;
};

// EventTemplates contains "Event" but not "Events" and so has no type, while TasksEvents contains
// both plural words and counts as event.
TEST(ModuleFiles, ItemTypeOfContainerPaths) {
    struct Row {
        const char16_t* path;
        const char16_t* type;
    } rows[] = {
        {u"Recurring.Client.Rights.Events", u"event"},
        {u"Client.Rights.Tasks", u"task"},
        {u"Rights.Resources", u""},
        {u"EventTemplates", u""},
        {u"TasksEvents", u"event"},
        {u"", u""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(TwItemTypeOfContainer(row.path), ZepString(row.type))
            << ZepString(row.path).ToUtf8();
}

TEST(ModuleFiles, WithoutPathSettingsTheFoldersAreEmptyAndNamesStandAlone) {
    pobj::SetGlobalServiceManager(nullptr);
    EXPECT_TRUE(TwGetDataDirectory().IsEmpty());
    EXPECT_TRUE(TwGetConfigDirectory().IsEmpty());
    // With an empty configuration folder the calendar's bare file name resolves against the
    // working directory: run in /build, the path is /build/defcal.txt.
    TwSetConfigDir(TwGetConfigDirectory());
    EXPECT_EQ(TwGetDefaultCalendarPath().ToUtf8(), (fs::current_path() / "defcal.txt").string());
}

// A connection that closes lets go of the lock meanwhile, so the calls it waits for can take it.
TEST(ModuleServices, TheLockCallbackLetsGoOfEveryLevelAndTakesThemBack) {
    auto& app = UiApplication::Instance();
    ASSERT_TRUE(TwUiLockCallback(0, nullptr, nullptr));
    ASSERT_TRUE(TwUiLockCallback(0, nullptr, nullptr));
    uint32_t levels = 0;
    ASSERT_TRUE(TwUiLockCallback(2, &levels, nullptr));
    EXPECT_EQ(levels, 2u);
    bool taken = false;
    // The try needs a second thread, because the owner could take the lock again at any time. The
    // helper releases what it took; otherwise the retake below would find the lock held by a
    // thread that has ended. Joining first makes it sound to read taken.
    std::thread([&] {
        taken = app.TryAcquireUiLock();
        if (taken)
            app.ReleaseUiLock();
    }).join();
    EXPECT_TRUE(taken) << "another thread gets the lock while it is let go";
    ASSERT_TRUE(TwUiLockCallback(3, &levels, nullptr));
    std::thread([&] { taken = app.TryAcquireUiLock(); }).join();
    EXPECT_FALSE(taken) << "held again";
    // Two releases match the two levels taken at the start, which shows that code 3 restored both
    // and not just one.
    EXPECT_TRUE(TwUiLockCallback(1, nullptr, nullptr));
    EXPECT_TRUE(TwUiLockCallback(1, nullptr, nullptr));
    // Starts at 7 so that the 0 checked below must have been written by the call.
    uint32_t none = 7;
    ASSERT_TRUE(TwUiLockCallback(2, &none, nullptr));
    EXPECT_EQ(none, 0u) << "a thread that holds nothing lets go of nothing";
    EXPECT_FALSE(TwUiLockCallback(4, nullptr, nullptr));
}

TEST(ModuleServices, VersionBlockIsFreshEachCall) {
    auto a = TwGetVersionInfo();
    auto b = TwGetVersionInfo();
    ASSERT_TRUE(a && b);
    // Both blocks are alive here, so different addresses prove separate memory; a block already
    // freed could have had its address reused.
    EXPECT_NE(a.get(), b.get());
    const uint8_t* block = a.get();
    // The texts sit at fixed offsets and each must end in a zero byte. "505" with its zero fills
    // bytes 40 to 43, the single letter stands at 45, and the last text follows directly at 46.
    EXPECT_STREQ(reinterpret_cast<const char*>(block), "10:42:32");
    EXPECT_STREQ(reinterpret_cast<const char*>(block + 20), "Oct  7 1998");
    EXPECT_STREQ(reinterpret_cast<const char*>(block + 40), "505");
    EXPECT_EQ(block[45], 'i');
    EXPECT_STREQ(reinterpret_cast<const char*>(block + 46), "2384");
}

TEST(ModuleServices, RegistryEntriesAreTheFiveServiceKeys) {
    // A registry in memory. All keys write into one shared map, under the name given to CreateKey
    // without the parent's path in front. The expected full paths therefore show that each key was
    // created in one step from the root.
    struct Key final : TwRegistryKey {
        std::map<std::string, std::string>& values;
        std::map<std::string, std::unique_ptr<Key>> children;
        std::string path;
        Key(std::map<std::string, std::string>& v, std::string p) : values(v), path(std::move(p)) {}
        TwRegistryKey* CreateKey(const ZepString& sub) override {
            auto& child = children[sub.ToUtf8()];
            // The parent owns its children. Creating the same name again replaces the child and
            // invalidates the pointer returned earlier.
            child = std::make_unique<Key>(values, sub.ToUtf8());
            return child.get();
        }
        void SetValue(const ZepString& value) override { values[path] = value.ToUtf8(); }
    };
    std::map<std::string, std::string> values;
    Key root(values, "");
    TwWriteRegistryEntries(root);
    // Comparing whole maps makes an extra entry fail as well as a missing or different one.
    EXPECT_EQ(
        values,
        (std::map<std::string, std::string>{
            {"/quendral/CurrentDataView/V10/SERVICES/1", "quendral.schedule.CurrentDataView"},
            {"/quendral/DataView/V10/SERVICES/1", "quendral.schedule.DataView"},
            {"/quendral/pilotcfg/V10/SERVICES/1", "quendral.schedule.pilotcfg"},
            {"/quendral/addressbookfields/V10/SERVICES/1", "quendral.schedule.addressbookfields"},
            {"/quendral/TwManager/V10/SERVICES/1", "quendral.uvo.schedule.ScheduleManager"},
        }));
}

TEST_F(ModuleTest, FactoriesByImplementationName) {
    EXPECT_FALSE(TwIsModuleStarted());
    // Registered, but without a factory; and names compare exactly.
    EXPECT_FALSE(TwModuleGetFactory(u"quendral.CurrentDataView.V10", manager_));
    EXPECT_FALSE(TwModuleGetFactory(u"quendral.twmanager.v10", manager_));
    EXPECT_FALSE(TwModuleGetFactory(u"", manager_));
    // Three failed lookups were enough to start the module: starting does not depend on finding a
    // factory.
    EXPECT_TRUE(TwIsModuleStarted());

    ZepRef<ZepServiceFactory> manager = TwModuleGetFactory(u"quendral.TwManager.V10", manager_);
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->GetServiceName(), ZepString(u"quendral.uvo.schedule.ScheduleManager"));
    ZepRef<ZepInterface> a = manager->CreateInstance();
    ZepRef<ZepInterface> b =
        TwModuleGetFactory(u"quendral.TwManager.V10", manager_)->CreateInstance();
    // Separate lookups lead to the same manager object. The test for a first makes sure that two
    // empty references do not pass as equal.
    EXPECT_TRUE(a && a == b);

    ZepRef<ZepServiceFactory> dataView = TwModuleGetFactory(u"quendral.DataView.V10", manager_);
    ASSERT_TRUE(dataView);
    EXPECT_EQ(dataView->GetServiceName(), ZepString(u"quendral.schedule.DataView"));
    EXPECT_EQ(TwModuleGetFactory(u"quendral.pilotcfg.V10", manager_)->GetServiceName(),
              ZepString(u"quendral.schedule.pilotcfg"));
    EXPECT_EQ(TwModuleGetFactory(u"quendral.addressbookfields.V10", manager_)->GetServiceName(),
              ZepString(u"quendral.schedule.addressbookfields"));
}

TEST_F(ModuleTest, GivenManagerBecomesTheProcessWideOneOnlyWhenNoneIsSet) {
    pobj::SetGlobalServiceManager(nullptr);
    // The name is unknown and the result ignored; what counts is that the lookup adopts the given
    // manager even so.
    TwModuleGetFactory(u"none", manager_);
    EXPECT_EQ(pobj::GlobalServiceManager(), manager_);
    // With a global manager set, CreateDefaultServiceManager answers that one instead of making
    // another.
    ZepRef<ZepServiceManager> other =
        ZepRef<ZepServiceManager>(pobj::CreateDefaultServiceManager());
    EXPECT_EQ(other, manager_);
}

TEST_F(ModuleTest, DesktopTerminationEndsTheStartedPeriodOnce) {
    TwEnsureModuleStarted();
    EXPECT_TRUE(TwIsModuleStarted());
    EXPECT_EQ(desktop_->ListenerCount(), 1u);
    TwEnsureModuleStarted();
    // The listener count would show 2 if the second call had started the module again.
    EXPECT_EQ(desktop_->ListenerCount(), 1u);  // started once
    EXPECT_TRUE(fs::exists(dir_ / "data" / "format.cal"));

    desktop_->Terminate();
    EXPECT_FALSE(TwIsModuleStarted());
    desktop_->Terminate();  // nobody listens any more
    EXPECT_FALSE(TwIsModuleStarted());

    TwEnsureModuleStarted();
    EXPECT_TRUE(TwIsModuleStarted());
    // One listener, not two: the one from the first period was removed at termination, and the new
    // start added its own.
    EXPECT_EQ(desktop_->ListenerCount(), 1u);
}

TEST_F(ModuleTest, HelpIdGenerationRunStartsNoCalendar) {
    UiApplication::Instance().SetMode(kUiModeHelpIdGeneration);
    TwEnsureModuleStarted();
    // The mode is set on the shared application object, so it goes back to 0 before anything else
    // runs.
    UiApplication::Instance().SetMode(0);
    // This run still writes format.cal and adds the help id file in the configuration folder. A
    // normal start also creates schedule.cal, as the local entry test checks, so its absence shows
    // that no calendar was opened.
    EXPECT_TRUE(fs::exists(dir_ / "data" / "format.cal"));
    EXPECT_TRUE(fs::exists(dir_ / "config" / "twhelp.hid"));
    EXPECT_FALSE(fs::exists(dir_ / "data" / "schedule.cal"));
}

TEST_F(ModuleTest, WithTheHostFlagNoDesktopListener) {
    TwSetModuleHostFlag(true);
    TwEnsureModuleStarted();
    EXPECT_TRUE(TwIsModuleStarted());
    // Without a listener the module cannot hear of the termination, so it is still started after
    // Terminate.
    EXPECT_EQ(desktop_->ListenerCount(), 0u);
    desktop_->Terminate();
    EXPECT_TRUE(TwIsModuleStarted());
    // The flag outlives the test and would keep later starts from listening. The checks above are
    // EXPECTs, which do not leave the test on failure, so this line is still reached.
    TwSetModuleHostFlag(false);
}

TEST_F(ModuleTest, ManagerAnswersTheEnvironmentsAndNoViewForUnknownEntries) {
    TwEnsureModuleStarted();
    ZepRef<ZepInterface> manager = TwNewManager();
    // One manager object answers several interfaces; each ZepQuery asks the same object for
    // another of them by its number.
    auto views = ZepQuery<XRemoteScheduleDataViewManager>(
        manager.Get(), XRemoteScheduleDataViewManager::InterfaceNumber());
    ASSERT_TRUE(views);
    // An unknown name gives an empty reference rather than an exception, here and for
    // configurations and environment services below.
    EXPECT_FALSE(views->getDataView(u"no such entry"));

    auto configuration =
        ZepQuery<DeskScheduleConfiguration>(manager.Get(), kZepIdScheduleConfiguration);
    ASSERT_TRUE(configuration);
    ZepSequence uids = configuration->GetEnvironmentUids();
    // An ASSERT, because the two reads by index that follow need both elements.
    ASSERT_EQ(uids.Length(), 2u);  // the built-in defaults
    EXPECT_EQ(uids.At<ZepString>(0), ZepString(u"tasks"));
    EXPECT_EQ(uids.At<ZepString>(1), ZepString(u"events"));
    EXPECT_FALSE(configuration->GetConfiguration(u"no such environment"));

    auto service = ZepQuery<DeskScheduleService>(manager.Get(), kZepIdScheduleService);
    ASSERT_TRUE(service);
    EXPECT_FALSE(service->OpenEnvironmentService(u"no such environment"));
    EXPECT_TRUE(ZepQuery<DeskDispatch>(manager.Get(), kZepIdDispatch));
}

TEST_F(ModuleTest, LocalEntryViewsAreLoggedInAndNewEachTime) {
    TwEnsureModuleStarted();
    EXPECT_TRUE(fs::exists(dir_ / "data" / "schedule.cal"));
    ZepRef<ZepInterface> manager = TwNewManager();
    auto views = ZepQuery<XRemoteScheduleDataViewManager>(
        manager.Get(), XRemoteScheduleDataViewManager::InterfaceNumber());
    ZepRef<XRemoteScheduleDataView> a = views->getDataView(u"");
    ZepRef<XRemoteScheduleDataView> b = views->getDataView(u"");
    ASSERT_TRUE(a && b);
    // Each call makes its own view, so callers do not share one object.
    EXPECT_FALSE(a == b);
    // Logged in: the calendar of defcal.txt answers.
    EXPECT_EQ(a->query(u"Rights.Events", u"anna", TwPropertySetQuery(),
                       TwSequence(TwPropertyName::StaticClass()))
                  .GetLength(),
              1u);

    // The data view service answers views that are not logged in.
    ZepRef<ZepInterface> raw =
        TwModuleGetFactory(u"quendral.DataView.V10", manager_)->CreateInstance();
    auto view =
        ZepQuery<XRemoteScheduleDataView>(raw.Get(), XRemoteScheduleDataView::InterfaceNumber());
    ASSERT_TRUE(view);
    // The same query succeeded above on a view from the manager, so the missing login is what
    // makes this one throw.
    EXPECT_THROW(view->query(u"Rights.Events", u"anna", TwPropertySetQuery(),
                             TwSequence(TwPropertyName::StaticClass())),
                 AccessDeniedException);
}

TEST_F(ModuleTest, CursorsOnlyFromDescriptorsOfThisComponent) {
    TwEnsureModuleStarted();
    ZepRef<ZepInterface> manager = TwNewManager();
    auto service = ZepQuery<DeskScheduleService>(manager.Get(), kZepIdScheduleService);
    ASSERT_TRUE(service);

    EXPECT_THROW(service->OpenCursor(nullptr), AccessDeniedException);
    TwCalendarServerPath notADescriptor;
    // A valid property set around an object of the wrong class: the refusal depends on the wrapped
    // object, not on the adapter.
    ZepRef<TwPropertySet> wrong = TwPropertySet::GetAdapter(&notADescriptor, false);
    EXPECT_THROW(service->OpenCursor(ZepRef<ZepPropertySetFace>(wrong.Get())),
                 AccessDeniedException);
    EXPECT_THROW(service->OpenAppendCursor(ZepRef<ZepPropertySetFace>(wrong.Get())),
                 AccessDeniedException);

    TwCursorDescriptor descriptor;
    descriptor.ContainerName = u"Client.Rights.Events";
    descriptor.ContainerUid = u"anna";
    // InsertNew returns an untyped slot at the end of the sequence, hence the cast; the fields
    // keep the order Uid, Title.
    for (const char16_t* field : {u"Uid", u"Title"})
        *static_cast<ZepString*>(descriptor.Fields.InsertNew(descriptor.Fields.GetLength())) =
            field;
    ZepRef<TwPropertySet> own = TwPropertySet::GetAdapter(&descriptor, false);
    ZepRef<ZepInterface> cursor = service->OpenCursor(ZepRef<ZepPropertySetFace>(own.Get()));
    ASSERT_TRUE(cursor);
    auto navigation = ZepQuery<TwCursorNavigation>(cursor.Get(), TwGetCursorNavigationId());
    ASSERT_TRUE(navigation);
    // The single row is anna's one event from the fixture calendar.
    EXPECT_EQ(navigation->GetRowCount(), 1u);
    EXPECT_TRUE(service->OpenAppendCursor(ZepRef<ZepPropertySetFace>(own.Get())));

    // The adapter refers to the descriptor instead of copying it, so this change is seen through
    // own without wrapping it again. An unknown server gives an empty reference, whereas a wrong
    // descriptor throws.
    descriptor.ServerPathUid = u"no such entry";
    EXPECT_FALSE(service->OpenCursor(ZepRef<ZepPropertySetFace>(own.Get())));
}

TEST_F(ModuleTest, OpenServiceReachesConfiguredEntriesWithTheCallersLoginOnly) {
    TwEnsureModuleStarted();
    ZepRef<ZepInterface> manager = TwNewManager();
    auto service = ZepQuery<DeskScheduleService>(manager.Get(), kZepIdScheduleService);
    // The login is right, but the address is not among the configured entries, so no connection is
    // offered.
    EXPECT_FALSE(service->OpenService(u"zep://elsewhere.example:4243", u"anna", u"anna-secret"));
    EXPECT_FALSE(service->OpenService(u"", u"anna", u"wrong"));
    EXPECT_FALSE(service->OpenService(u"", u"", u""));
    // The one success shows that the refusals above come from their arguments and not from a
    // service that refuses everyone.
    EXPECT_TRUE(service->OpenService(u"", u"anna", u"anna-secret"));
}

TEST_F(ModuleTest, ConfigurationOfAnEnvironment) {
    TwEnsureModuleStarted();
    ZepRef<ZepInterface> manager = TwNewManager();
    auto configuration =
        ZepQuery<DeskScheduleConfiguration>(manager.Get(), kZepIdScheduleConfiguration);
    ZepRef<ZepPropertySetFace> set = configuration->GetConfiguration(u"tasks");
    // The configuration comes wrapped in an adapter, and the real object is reached through
    // GetObject. Both are plain pointers, so set has to stay in scope while they are used.
    auto* adapter = dynamic_cast<TwPropertySet*>(set.Get());
    ASSERT_TRUE(adapter);
    const auto* ui = dynamic_cast<const TwUIConfiguration*>(adapter->GetObject());
    ASSERT_TRUE(ui);
    EXPECT_EQ(ui->Uid, ZepString(u"tasks"));
    // The tasks environment carries a cursor descriptor for events too, each naming its own
    // container.
    EXPECT_EQ(ui->TaskCursorDescriptor.ContainerName, ZepString(u"Client.Rights.Tasks"));
    EXPECT_EQ(ui->EventCursorDescriptor.ContainerName, ZepString(u"Client.Rights.Events"));
}

}  // namespace
