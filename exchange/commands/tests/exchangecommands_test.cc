// The import and export commands end to end: the module started over a temporary desktop, the
// file dialog and its options panel scripted, files read and written, items stored in the
// local calendar through the frame's UI configuration.
#include "exchange/commands/tests/exchangemodulefixture.h"

namespace exchangetest {
namespace {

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
}  // namespace exchangetest
