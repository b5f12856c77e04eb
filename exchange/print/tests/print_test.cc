// Print templates from the template folders only, the templates dialog, and a week printed
// to PDF through the print dialog, read back with poppler's tools.
#include <cstdio>

#include "exchange/commands/tests/exchangemodulefixture.h"
#include "exchange/print/printdialog.h"
#include "exchange/print/weekprintout.h"
#include "platform/base/resourcemanager.h"
#include "platform/win/uilistcontrols.h"

namespace exchangetest {
namespace {

// Runs a shell command and returns its standard output; the result is empty when the command
// cannot be started.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// The temporary stream closes at the end of the statement, so the file is complete before the
// caller goes on.
void WriteTemplate(const fs::path& folder, const std::string& name, const std::string& text) {
    fs::create_directories(folder / "wizard");
    std::ofstream(folder / "wizard" / name, std::ios::binary) << text;
}

// Gives each test a user template folder with one event and one task template, plus two decoys: a
// file whose name does not fit the pattern, and a well-formed template in a folder that is not a
// template folder.
class PrintTest : public ExchangeCommandsTest {
  protected:
    void SetUp() override {
        ExchangeCommandsTest::SetUp();
        user_ = dir_ / "config" / "templates";
        // The two view fields join to "day,week", so this one template serves both views.
        WriteTemplate(user_, "twweek.vor",
                      "# a week\nTitle=Week overview\nField=event\nField=day,\nField=week\n"
                      "Layout=week\nOrientation=landscape\n");
        WriteTemplate(user_, "twtasks.vor", "Title=Task list\nField=task\nField=tasks\n");
        WriteTemplate(user_, "notatemplate.txt", "Title=Other\nField=event\nField=week\n");
        WriteTemplate(dir_ / "elsewhere", "twevil.vor", "Title=Evil\nField=event\nField=week\n");
    }
    // The first path is the parent of user_, which makes user_ the user's template folder; the
    // argument becomes the configured template path.
    ZepRef<DeskPathSettings> Settings(const std::string& templatePath) {
        auto paths =
            ZepRef<DeskPathSettingsObject>::Make(ZepString::FromUtf8((dir_ / "config").string()),
                                                 ZepString::FromUtf8((dir_ / "data").string()));
        paths->SetItem(kTwSettingTemplatePath, ZepString::FromUtf8(templatePath));
        return ZepRef<DeskPathSettings>(static_cast<DeskPathSettings*>(paths.Get()));
    }
    fs::path user_;
};

TEST_F(PrintTest, TemplatesComeFromTheTemplateFoldersOnly) {
    const auto folders =
        TwPrintTemplateFolders(Settings((dir_ / "elsewhere").string() + ";" + user_.string()));
    // "elsewhere" is dropped from the path and user_ stays. The installation's folder is absent
    // too, because the path names a known folder and does not name that one.
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0], user_);
    TwPrintTemplateList events(u"event", folders);
    // The task template is left out by its kind and the .txt file by its name.
    ASSERT_EQ(events.GetCount(), 1u);
    EXPECT_EQ(events.Get(0).title, ZepString(u"Week overview"));
    EXPECT_EQ(events.FindForView(u"week"), 0);
    EXPECT_EQ(events.FindForView(u"day"), 0);
    EXPECT_EQ(events.FindForView(u"month"), -1);
    // The same folders with another kind give the other template.
    TwPrintTemplateList tasks(u"task", folders);
    EXPECT_EQ(tasks.FindForView(u"tasks"), 0);
    // Nothing names a known folder: the installation's and the user's.
    const auto both = TwPrintTemplateFolders(Settings((dir_ / "elsewhere").string()));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0], ResourceManager::ResourceFolder() / "templates");
    EXPECT_EQ(both[1], user_);
}

TEST_F(PrintTest, DeleteAsksFirstAndStaysInsideTheFolders) {
    // Built on user_ alone, so no installed template can change the indexes or the count.
    TwPrintTemplateList list(u"event", {user_});
    std::vector<std::string> loaded;
    // Stands in for the component loader and records the URL and target, joined by a space.
    TwPrintTemplatesDialog dialog(nullptr, list, [&](const ZepString& url, const ZepString& to) {
        loaded.push_back(url.ToUtf8() + " " + to.ToUtf8());
    });
    dialog.FillList();
    dialog.HandleAction(u"!Delete");  // nothing selected: nothing asked
    EXPECT_TRUE(script().Shown().empty());
    dialog.Select(0);
    // The answer has to be queued before the action that opens the message box. With No the file
    // must survive.
    script().PushAnswer(UiModalKind::kMessageBox, kUiResultNo);
    dialog.HandleAction(u"!Delete");
    EXPECT_TRUE(fs::exists(user_ / "wizard" / "twweek.vor"));
    EXPECT_EQ(script().Shown().back(), "message: Delete the print template \"Week overview\"?");
    script().PushAnswer(UiModalKind::kMessageBox, kUiResultYes);
    dialog.HandleAction(u"!Delete");
    EXPECT_FALSE(fs::exists(user_ / "wizard" / "twweek.vor"));
    // Delete has filled the list again; twtasks.vor is still on disk but is of another kind.
    EXPECT_EQ(list.GetCount(), 0u);
    // The list's kind travels as the macro's argument, even when the list is empty.
    dialog.HandleAction(u"!New");
    EXPECT_EQ(loaded, (std::vector<std::string>{
                          "macro://#SchedulePrinting.ScheduleWizard.MASMain(\"event\") _blank"}));
}

TEST_F(PrintTest, AWeekPrintedToPdfThroughThePrintDialog) {
    // Anna's week of 1 June 2026: the fixture's "Welcome" and enough events on the Tuesday to
    // need a second page.
    Frame frame(true);
    {
        std::string text = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
        // Four calls an hour from 06:00, each ten minutes long: number 7 runs from 07:45 to 07:55,
        // number 44 from 17:00 to 17:10. All 45 stay within the one day.
        for (int i = 0; i < 45; ++i) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "BEGIN:VEVENT\r\nSUMMARY:Call %02d\r\nDTSTART:20260602T%02d%02d00Z\r\n"
                          "DTEND:20260602T%02d%02d00Z\r\nEND:VEVENT\r\n",
                          i, 6 + i / 4, (i % 4) * 15, 6 + i / 4, (i % 4) * 15 + 10);
            text += line;
        }
        text +=
            "BEGIN:VEVENT\r\nSUMMARY:Review\r\nDTSTART:20260605T130000Z\r\n"
            "DTEND:20260605T140000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        std::ofstream(dir_ / "week.vcs", std::ios::binary) << text;
        // The import takes its file name and filter from this answer, so it is queued first.
        Answer(dir_ / "week.vcs", u"Events (vCalendar)");
        TwScheduleImport(frame, false);
    }
    TwPrintTemplateList list(u"event", {user_});
    UiPrinter printer;
    printer.EnablePrintFile(true);
    printer.SetPrintFile((dir_ / "week.pdf").string());
    // The dialog: its options button opens the templates dialog, which confirms the template.
    script().PushDialogHandler([](UiDialog& d) {
        auto& dialog = dynamic_cast<TwPrintDialog&>(d);
        dialog.OnOptions();
        dialog.EndDialog(1);
    });
    script().PushDialogHandler([](UiDialog& d) {
        auto& templates = dynamic_cast<TwPrintTemplatesDialog&>(d);
        // The template that serves "week" is already selected when the dialog opens.
        EXPECT_EQ(templates.GetSelected(), 0);
        templates.EndDialog(1);
    });
    // 3 June is a Wednesday, so the printout has to go back to Monday the 1st.
    ASSERT_TRUE(TwPrintCommand(frame, u".zep:Print", list, u"week", CalDate(2026, 6, 3), printer));
    ASSERT_TRUE(fs::exists(dir_ / "week.pdf"));
    const std::string info = Output("pdfinfo '" + (dir_ / "week.pdf").string() + "'");
    // Picks the value out of a "Name:   value" line; a missing name gives an empty string, so the
    // check fails with the whole output shown.
    auto field = [&](const std::string& name) {
        const size_t at = info.find(name + ":");
        if (at == std::string::npos)
            return std::string();
        const size_t start = info.find_first_not_of(' ', at + name.size() + 1);
        return info.substr(start, info.find('\n', start) - start);
    };
    EXPECT_EQ(field("Pages"), "2") << info;
    EXPECT_EQ(field("Title"), "Week overview") << info;
    EXPECT_EQ(field("Page size"), "842 x 595 pts (A4)") << info;  // landscape
    const std::string text = Output("pdftotext -layout '" + (dir_ / "week.pdf").string() + "' -");
    // "Call 44" is the last event of the busiest day and "(continued)" belongs to the second
    // page's heading, so both show that the overflow was printed.
    for (const char* expected :
         {"Week overview", "01.06.2026 to 07.06.2026", "Monday 01.06.2026", "Sunday 07.06.2026",
          "Welcome", "Call 00", "Call 44", "13:00 Review", "(continued)"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // Setting this variable to a path keeps a copy of the PDF for looking at.
    if (const char* keep = std::getenv("TIDE_KEEP_PRINTOUT"); keep && *keep)
        fs::copy_file(dir_ / "week.pdf", keep, fs::copy_options::overwrite_existing);

    // At once, without the dialog; nothing for a view no template serves.
    fs::remove(dir_ / "week.pdf");
    // No template serves "month": the command counts as handled, yet nothing is printed.
    EXPECT_TRUE(
        TwPrintCommand(frame, u".zep:PrintDefault", list, u"month", CalDate(2026, 6, 3), printer));
    EXPECT_FALSE(fs::exists(dir_ / "week.pdf"));
    EXPECT_TRUE(
        TwPrintCommand(frame, u".zep:PrintDefault", list, u"day", CalDate(2026, 6, 3), printer));
    EXPECT_TRUE(fs::exists(dir_ / "week.pdf"));
    // A URL that is neither print command is left to others.
    EXPECT_FALSE(TwPrintCommand(frame, u".zep:Copy", list, u"day", CalDate(2026, 6, 3), printer));
}

}  // namespace
}  // namespace exchangetest
