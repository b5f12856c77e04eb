// The module started over a temporary desktop (config and data folders, Anna's calendar of
// the data view fixture in both default folders) and a frame for the exchange commands, for
// the tests of the import, export and print commands.
#pragma once

#include <algorithm>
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
#include "objectmodel/propertyset.h"
#include "objectmodel/stringtypes.h"
#include "options/cursordescriptors.h"
#include "options/options.h"
#include "platform/desk/deskdatabase.h"
#include "platform/desk/deskobjects.h"
#include "platform/desk/deskschedule.h"
#include "platform/win/uiapplication.h"
#include "platform/win/uibuttons.h"
#include "platform/win/uifilechooser.h"
#include "platform/win/uimessagebox.h"
#include "platform/win/uiscript.h"

namespace exchangetest {

namespace fs = std::filesystem;

// Binary mode keeps CR LF and non-ASCII bytes as written, which the tests search for. A file that
// cannot be opened gives an empty string.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Logs only the start and the end, the latter with the last value set: Start with range 100,
// SetValue(40), SetValue(100) and End leave two entries, the second "end 100". The log is held by
// reference, so the frame that owns it must outlive the indicator.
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

// Stands in for a schedule window's frame. The constructor argument picks the events or the tasks
// configuration; the public fields let a test change the behaviour between two commands and read
// back what a command did, in progress and loaded.
class Frame final : public TwExchangeFrame {
  public:
    explicit Frame(bool events) : environment_(events ? u"events" : u"tasks") {}
    UiWindow* GetWindow() override { return nullptr; }
    ZepRef<ZepPropertySetFace> GetUIConfiguration() override {
        if (unreadable)
            return {};
        ZepRef<ZepInterface> manager = TwNewManager();
        auto configuration =
            ZepQuery<DeskScheduleConfiguration>(manager.Get(), kZepIdScheduleConfiguration);
        ZepRef<ZepPropertySetFace> ui = configuration->GetConfiguration(environment_);
        // The view's filter, when the test gives one: one title.
        auto* set = dynamic_cast<TwPropertySet*>(ui.Get());
        auto* object = set ? dynamic_cast<TwUIConfiguration*>(set->GetObject()) : nullptr;
        if (object && !titleFilter.IsEmpty()) {
            // Only the event descriptor gets the condition; titleFilter does not touch a
            // descriptor for tasks.
            auto* q =
                static_cast<TwPropertyQuery*>(object->EventCursorDescriptor.Filter.InsertNew(0));
            q->PropertyName = u"Title";
            q->Operator = kTwOpEqual;
            q->Value = TwAny(&titleFilter, TwUStringType::Instance());
        }
        return ui;
    }
    std::unique_ptr<TwProgressIndicator> CreateStatusIndicator() override {
        return withIndicator ? std::make_unique<Progress>(progress) : nullptr;
    }
    void LoadComponent(const ZepString& url, const ZepString& target) override {
        loaded.push_back(url.ToUtf8() + " -> " + target.ToUtf8());
    }
    std::vector<ZepString> GetAllowedMailAddresses() override { return {u"anna@example.org"}; }

    ZepString environment_;
    ZepString titleFilter;
    bool withIndicator = true;
    bool unreadable = false;  // no cursor can be opened on the window's calendar
    std::vector<std::string> progress;
    std::vector<std::string> loaded;
};

// Gives each test a desktop and folders of its own. A test queues its dialog answers with Answer,
// runs a command, then checks written files with ReadAll, stored items with Titles and messages
// through script().Shown().
class ExchangeCommandsTest : public ::testing::Test {
  protected:
    // The order matters: folders and defcal.txt come first, then the desktop and path services,
    // and only then the module start, which so finds them in place. The calendar is chosen last,
    // as that changes the options of the started module.
    void SetUp() override {
        TwRegisterTidecore();
        // The process id keeps test programs running at the same time apart; remove_all clears
        // what an earlier process with the same id may have left.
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
        // The desktop's address book, as the host makes it.
        std::string error;
        EXPECT_TRUE(DeskEnsureAddressBook(dir_ / "data", error)) << error;
        paths->SetItem(kDeskSettingAddressSource, ZepString::FromUtf8(kDeskAddressSource));
        paths->SetItem(kDeskSettingAddressFields, ZepString::FromUtf8(kDeskAddressFields));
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
    // The desktop is terminated while the service manager is still set, and the folders are
    // deleted last, after both are gone.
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
        // The handler runs after Answer has returned, so path, boxes and the filter text pointer
        // are captured by value. The vector behind offered is not copied and must live until the
        // dialog has run.
        script().PushDialogHandler([=](UiDialog& d) {
            auto& dialog = dynamic_cast<UiFileChooser&>(d);
            // Has to run before the selection changes below, as the star marks the filter that was
            // selected when the dialog opened.
            if (offered) {
                for (size_t i = 0; i < dialog.GetFilterCount(); ++i)
                    offered->push_back(dialog.GetFilterText(i).ToUtf8() +
                                       (i == dialog.GetSelectedFilter() ? " *" : ""));
            }
            // A text that matches no entry leaves the dialog's own selection.
            for (size_t i = 0; i < dialog.GetFilterCount(); ++i)
                if (dialog.GetFilterText(i) == ZepString(filterText))
                    dialog.SetSelectedFilter(i);
            // For a dialog without an options panel the boxes are ignored.
            if (auto* panel = dynamic_cast<KelWindow*>(dialog.GetExtra()))
                for (const auto& [name, on] : boxes)
                    static_cast<UiCheckBox*>(
                        panel->GetControlList().FindByName(name)->GetWindow(false))
                        ->Check(on);
            dialog.SetPath(ZepString::FromUtf8(path.string()));
            // 1 is the result for an accepted dialog; Choose in the vCard commands treats other
            // results as a cancel.
            dialog.EndDialog(1);
        });
    }
    // The titles of the events or tasks of the frame's calendar.
    std::vector<std::string> Titles(Frame& frame, bool events) {
        // A new cursor reads what is stored now. Sorting the titles frees the tests from the order
        // of the rows, so they can compare whole lists.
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

}  // namespace exchangetest
