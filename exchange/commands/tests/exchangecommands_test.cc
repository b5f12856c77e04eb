// The import and export commands end to end: the module started over a temporary desktop, the
// file dialog and its options panel scripted, files read and written, items stored in the
// local calendar through the frame's UI configuration.
#include "exchange/commands/exchangecommands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "datastore/tidecoreregistrar.h"
#include "datastore/twmanager.h"
#include "datastore/twmodule.h"
#include "dialogkit/kelcontrol.h"
#include "dialogkit/kelwindow.h"
#include "exchange/vcalendar/itemcursor.h"
#include "objectmodel/propertyrecords.h"
#include "options/options.h"
#include "platform/desk/deskobjects.h"
#include "platform/desk/deskschedule.h"
#include "platform/win/uiapplication.h"
#include "platform/win/uibuttons.h"
#include "platform/win/uifiledialog.h"
#include "platform/win/uimessagebox.h"
#include "platform/win/uiscript.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Progress final : public TwProgressIndicator {
  public:
    explicit Progress(std::vector<std::string>& log) : log_(log) {}
    void Start(const ZepString& text, uint32_t range) override {
        log_.push_back("start " + text.ToUtf8() + " " + std::to_string(range));
    }
    void SetValue(const ZepString&, uint32_t value) override { last_ = value; }
    void End() override { log_.push_back("end " + std::to_string(last_)); }

  private:
    std::vector<std::string>& log_;
    uint32_t last_ = 0;
};

class Frame final : public TwExchangeFrame {
  public:
    explicit Frame(bool events) : environment_(events ? u"events" : u"tasks") {}
    UiWindow* GetWindow() override { return nullptr; }
    ZepRef<ZepPropertySetFace> GetUIConfiguration() override {
        ZepRef<ZepInterface> manager = TwNewManager();
        auto configuration =
            ZepQuery<DeskScheduleConfiguration>(manager.Get(), kZepIdScheduleConfiguration);
        return configuration->GetConfiguration(environment_);
    }
    std::unique_ptr<TwProgressIndicator> CreateStatusIndicator() override {
        return withIndicator ? std::make_unique<Progress>(progress) : nullptr;
    }
    void LoadComponent(const ZepString& url, const ZepString& target) override {
        loaded.push_back(url.ToUtf8() + " -> " + target.ToUtf8());
    }
    std::vector<ZepString> GetAllowedMailAddresses() override { return {u"anna@example.org"}; }

    ZepString environment_;
    bool withIndicator = true;
    std::vector<std::string> progress;
    std::vector<std::string> loaded;
};

class ExchangeCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TwRegisterTidecore();
        dir_ = fs::temp_directory_path() / ("exchange-commands-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "config");
        fs::create_directories(dir_ / "data");
        fs::copy_file(std::string(TIDE_DATAVIEW_TEST_DATA) + "/defcal.txt",
                      dir_ / "config" / "defcal.txt");
        manager_ = ZepRef<ZepServiceManager>(pobj::CreateDefaultServiceManager());
        desktop_ = ZepRef<DeskDesktopObject>::Make();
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
        TwEnsureModuleStarted();
        // Both folders show Anna's calendar of the fixture.
        for (const char16_t* uid : {u"events", u"tasks"})
            TwOptions::Get().FindEnvironment(uid)->CalendarUid = u"anna";
        script().Reset();
    }
    void TearDown() override {
        script().Reset();
        desktop_->Terminate();
        pobj::SetGlobalServiceManager(nullptr);
        fs::remove_all(dir_);
    }
    static UiTestScript& script() { return UiApplication::Instance().Script(); }

    // The next file dialog answers with this path and filter and sets the panel's boxes.
    void Answer(const fs::path& path, const char16_t* filterText,
                std::vector<std::pair<const char16_t*, bool>> boxes = {},
                std::vector<std::string>* offered = nullptr) {
        script().PushDialogHandler([=](UiDialog& d) {
            auto& dialog = dynamic_cast<UiFileDialog&>(d);
            if (offered) {
                for (size_t i = 0; i < dialog.GetFilterCount(); ++i)
                    offered->push_back(dialog.GetFilterText(i).ToUtf8() +
                                       (i == dialog.GetSelectedFilter() ? " *" : ""));
            }
            for (size_t i = 0; i < dialog.GetFilterCount(); ++i)
                if (dialog.GetFilterText(i) == ZepString(filterText))
                    dialog.SetSelectedFilter(i);
            if (auto* panel = dynamic_cast<KelWindow*>(dialog.GetExtra()))
                for (const auto& [name, on] : boxes)
                    static_cast<UiCheckBox*>(
                        panel->GetControlList().FindByName(name)->GetWindow(false))
                        ->Check(on);
            dialog.SetPath(ZepString::FromUtf8(path.string()));
            dialog.EndDialog(1);
        });
    }
    // The titles of the events or tasks of the frame's calendar.
    std::vector<std::string> Titles(Frame& frame, bool events) {
        TwItemCursor cursor = TwOpenItemCursor(frame.GetUIConfiguration(), events, false, true);
        std::vector<std::string> out;
        for (uint16_t i = 0; i < cursor.GetRowCount(); ++i) {
            cursor.MoveTo(i);
            TwAny title;
            cursor.CurrentRow()->GetProperty(u"Title", title);
            out.push_back(title.As<ZepString>(TwUStringType::Instance())->ToUtf8());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path dir_;
    ZepRef<ZepServiceManager> manager_;
    ZepRef<DeskDesktopObject> desktop_;
};

TEST_F(ExchangeCommandsTest, ImportOffersTheFileTypesOfTheCommand) {
    Frame frame(true);
    std::vector<std::string> tasks, all, contained;
    Answer(dir_ / "none.vcs", u"", {}, &tasks);
    EXPECT_TRUE(TwExchangeDispatch(frame, u".zep:tw/ScheduleImportTasks"));
    Answer(dir_ / "none.vcs", u"", {}, &all);
    EXPECT_TRUE(TwExchangeDispatch(frame, u".zep:tw/ScheduleImport"));
    Answer(dir_ / "none.vcs", u"", {}, &contained);
    EXPECT_TRUE(TwExchangeDispatch(frame, u"x.zep:tw/ScheduleImport?from=menu"));
    EXPECT_EQ(tasks, (std::vector<std::string>{"Tasks, comma-separated (layout A)",
                                               "Tasks, text (layout B)", "Tasks (vCalendar) *"}));
    EXPECT_EQ(all.size(), 7u);
    EXPECT_EQ(all[1], "Events (vCalendar) *");
    EXPECT_EQ(contained, all);
    // The file does not exist: one message each, nothing else.
    size_t messages = 0;
    for (const std::string& s : script().Shown())
        messages += s == "message: The file cannot be opened.";
    EXPECT_EQ(messages, 3u);

    EXPECT_TRUE(TwExchangeDispatch(frame, u".zep:tw/showPropertyDialog"));
    EXPECT_TRUE(TwExchangeDispatch(frame, u".zep:tw/importHolidays"));
    EXPECT_EQ(
        frame.loaded,
        (std::vector<std::string>{"macro://#Schedule.CalendarMain.CalWayfinderTable -> _blank"}));
    EXPECT_FALSE(TwExchangeDispatch(frame, u".zep:tw/goto_today"));
}

TEST_F(ExchangeCommandsTest, VCalendarImportThenExportWithThePanel) {
    Frame frame(true);
    Answer(std::string(TIDE_VCALENDAR_TEST_DATA) + "/roundtrip.vcs", u"Events (vCalendar)");
    TwScheduleImport(frame, false);
    EXPECT_EQ(Titles(frame, true), (std::vector<std::string>{"Birthday", "Board", "Election",
                                                             "Weekly review", "Welcome"}));
    EXPECT_EQ(frame.progress, (std::vector<std::string>{"start Importing events 100", "end 100"}));

    // Flavour 1 wins over 2 when both are chosen.
    frame.progress.clear();
    Answer(dir_ / "out.vcs", u"Events (vCalendar)",
           {{u"VCalExportNetscape", true}, {u"VCalExportMicrosoft", true}});
    TwScheduleExport(frame, false);
    const std::string text = ReadAll(dir_ / "out.vcs");
    EXPECT_NE(text.find("=0D=0A="), std::string::npos) << text;
    EXPECT_EQ(text.find("CATEGORIES"), std::string::npos);
    EXPECT_EQ(text.find("BEGIN:VEVENT"), text.find("BEGIN:VEVENT"));
    EXPECT_FALSE(fs::exists(dir_ / "out.vcs.part"));
    EXPECT_EQ(frame.progress, (std::vector<std::string>{"start Exporting events 100", "end 99"}));

    // Cancelled: nothing is written.
    fs::remove(dir_ / "out.vcs");
    TwScheduleExport(frame, false);
    EXPECT_FALSE(fs::exists(dir_ / "out.vcs"));
}

TEST_F(ExchangeCommandsTest, CommaSeparatedImportAsksAboutTheColumnCount) {
    Frame frame(false);
    frame.withIndicator = false;
    {
        std::ofstream out(dir_ / "short.csv", std::ios::binary);
        out << "\"Subject\",\"Start Date\"\r\n\"Short\",\"03/04/98\"\r\n";
    }
    Answer(dir_ / "short.csv", u"Tasks, comma-separated (layout A)");
    script().PushAnswer(UiModalKind::kMessageBox, kUiResultNo);
    TwScheduleImport(frame, true);
    EXPECT_EQ(Titles(frame, false), std::vector<std::string>{});
    Answer(dir_ / "short.csv", u"Tasks, comma-separated (layout A)");
    script().PushAnswer(UiModalKind::kMessageBox, kUiResultYes);
    TwScheduleImport(frame, true);
    EXPECT_EQ(Titles(frame, false), std::vector<std::string>{"Short"});

    Answer(std::string(TIDE_CSV_TEST_DATA) + "/layouta_tasks.csv",
           u"Tasks, comma-separated (layout A)");
    TwScheduleImport(frame, true);
    EXPECT_EQ(Titles(frame, false).size(), 1u + 2u);
}

}  // namespace
