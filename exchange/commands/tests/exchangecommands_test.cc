// The import and export commands end to end: the module started over a temporary desktop, the
// file dialog and its options panel scripted, files read and written, items stored in the
// local calendar through the frame's UI configuration.
#include "datastore/calendardatabase.h"
#include "datastore/moduleresources.h"
#include "datastore/twcalendarserver.h"
#include "exchange/commands/tests/exchangemodulefixture.h"
#include "exchange/commands/vcardcommands.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/storagecontainer.h"

namespace exchangetest {
namespace {

TEST_F(ExchangeCommandsTest, ImportOffersTheFileTypesOfTheCommand) {
    Frame frame(true);
    std::vector<std::string> tasks, all, contained;
    // The third URL below has text before and after the command and still gets the list of
    // ScheduleImport, so commands are recognised inside a longer URL. ScheduleImportTasks itself
    // contains ScheduleImport, so the two must still be told apart. Each vector receives the
    // filters its dialog offered, with " *" behind the one selected at opening.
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
    // The single entry also shows that showPropertyDialog, dispatched just before, loaded nothing.
    EXPECT_EQ(
        frame.loaded,
        (std::vector<std::string>{"macro://#Schedule.CalendarMain.CalWayfinderTable -> _blank"}));
    EXPECT_FALSE(TwExchangeDispatch(frame, u".zep:tw/goto_today"));
}

// One frame goes through an import and several exports, so each step builds on the calendar and
// settings left by the one before. One call of Answer serves one dialog and has to come before the
// command that opens it.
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
    // In quoted-printable, =0D=0A is an encoded line break and the = after it a soft break that
    // continues the value on the next line. This and the missing CATEGORIES are how the test
    // recognises flavour 1.
    EXPECT_NE(text.find("=0D=0A="), std::string::npos) << text;
    EXPECT_EQ(text.find("CATEGORIES"), std::string::npos);
    EXPECT_EQ(text.find("BEGIN:VEVENT"), text.find("BEGIN:VEVENT"));
    EXPECT_FALSE(fs::exists(dir_ / "out.vcs.part"));
    // The log was cleared before this export; the number after "end" is the last value set before
    // End(), here 99 of a range of 100.
    EXPECT_EQ(frame.progress, (std::vector<std::string>{"start Exporting events 100", "end 99"}));

    // The view shows only "Board": with the filter used, only it is written; without, all.
    frame.titleFilter = u"Board";
    Answer(dir_ / "filtered.vcs", u"Events (vCalendar)", {{u"VCalExportUseFilter", true}});
    TwScheduleExport(frame, false);
    const std::string filtered = ReadAll(dir_ / "filtered.vcs");
    EXPECT_NE(filtered.find("SUMMARY:Board"), std::string::npos) << filtered;
    EXPECT_EQ(filtered.find("SUMMARY:Election"), std::string::npos) << filtered;
    // The title filter is still set in the frame, so Election can appear only because the box is
    // off.
    Answer(dir_ / "all.vcs", u"Events (vCalendar)", {{u"VCalExportUseFilter", false}});
    TwScheduleExport(frame, false);
    EXPECT_NE(ReadAll(dir_ / "all.vcs").find("SUMMARY:Election"), std::string::npos);
    frame.titleFilter = ZepString();

    // Cancelled: nothing is written.
    fs::remove(dir_ / "out.vcs");
    TwScheduleExport(frame, false);
    EXPECT_FALSE(fs::exists(dir_ / "out.vcs"));

    // Items that cannot be read: the user is told, and no empty file stands for the export.
    frame.unreadable = true;
    Answer(dir_ / "unread.vcs", u"Events (vCalendar)");
    script().PushAnswer(UiModalKind::kMessageBox, kUiResultOk);
    TwScheduleExport(frame, false);
    EXPECT_FALSE(fs::exists(dir_ / "unread.vcs"));
    ASSERT_FALSE(script().Shown().empty());
    EXPECT_NE(script().Shown().back().find("could not be read for the export"), std::string::npos)
        << script().Shown().back();
}

// Frame(false) works on the tasks folder, and without an indicator the import has to run with a
// null progress pointer. The same short file is imported twice: No leaves the list empty, Yes
// stores its one row.
TEST_F(ExchangeCommandsTest, CommaSeparatedImportAsksAboutTheColumnCount) {
    Frame frame(false);
    frame.withIndicator = false;
    {
        // The enclosing block closes the stream, so the bytes are in the file before the import
        // opens it.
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
    // One task is "Short" from the import before, two come from this file.
    EXPECT_EQ(Titles(frame, false).size(), 1u + 2u);
}

// An export of more events than a 16-bit count holds writes every one of them.
TEST_F(ExchangeCommandsTest, ExportOfALongCalendarWritesEveryEvent) {
    // A 16-bit counter wraps at 65536 and would turn 66000 into 464, so an export counting that
    // way would stop far too early.
    constexpr size_t kMany = 66000;
    TwStorageContainer* events = TwGetLocalCalendarDatabase()->GetContainer(u"Events", u"anna");
    ASSERT_NE(events, nullptr);
    const size_t before = events->GetCount();
    std::vector<TwSequence> all;
    all.reserve(kMany);
    const DateTime start{CalDate(2026, 7, 1), ClockTime(9, 0)};
    const DateTime end{CalDate(2026, 7, 1), ClockTime(10, 0)};
    for (size_t i = 0; i < kMany; ++i) {
        // The number makes each Uid and title unique, and the prefix lets these events be counted
        // apart from those already in the calendar.
        const ZepString name = ZepString::FromUtf8("many" + std::to_string(i));
        const ZepString owner(u"anna");
        TwSequence& values = all.emplace_back(TwPropertyValue::StaticClass());
        TwAddPropertyValue(values, u"Uid", TwAny(&name, TwUStringType::Instance()));
        TwAddPropertyValue(values, u"OwnerUid", TwAny(&owner, TwUStringType::Instance()));
        TwAddPropertyValue(values, u"Title", TwAny(&name, TwUStringType::Instance()));
        TwAddPropertyValue(values, u"StartDate", TwAny(&start, TwDateTimeType::Instance()));
        TwAddPropertyValue(values, u"EndDate", TwAny(&end, TwDateTimeType::Instance()));
        events->PrepareValues(values);
    }
    const std::vector<TwObject*> kept = events->InsertAll(all);
    // A null entry ends the test here, since the counts below rely on all kMany items being
    // stored.
    ASSERT_EQ(std::count(kept.begin(), kept.end(), nullptr), 0);

    Frame frame(true);
    Answer(dir_ / "long.vcs", u"Events (vCalendar)", {{u"VCalExportUseFilter", false}});
    TwScheduleExport(frame, false);
    const std::string text = ReadAll(dir_ / "long.vcs");
    size_t written = 0, many = 0;
    for (size_t at = text.find("BEGIN:VEVENT"); at != std::string::npos;
         at = text.find("BEGIN:VEVENT", at + 1))
        ++written;
    for (size_t at = text.find("SUMMARY:many"); at != std::string::npos;
         at = text.find("SUMMARY:many", at + 1))
        ++many;
    EXPECT_EQ(written, before + kMany);
    EXPECT_EQ(many, kMany);
    // Numbering starts at 0, so 65999 is the last item, and its number lies above the 16-bit limit
    // of 65535. The line end makes sure the title is complete.
    EXPECT_NE(text.find("SUMMARY:many65999\r\n"), std::string::npos);
}

// The manager's address-book commands, handed to it as the library starts.
TEST_F(ExchangeCommandsTest, AddressBookThroughTheManagersCommands) {
    TwRegisterExchangeCommands();
    ZepRef<ZepInterface> manager = TwNewManager();
    auto dispatch = ZepQuery<DeskDispatch>(manager.Get(), kZepIdDispatch);
    ASSERT_TRUE(dispatch);
    Answer(std::string(TIDE_VCARD_TEST_DATA) + "/others.vcf", u"");
    dispatch->Dispatch(u".zep:tw/ImportVCard", {});
    Answer(dir_ / "book.vcf", u"");
    dispatch->Dispatch(u".zep:tw/ExportVCard", {});
    const std::string text = ReadAll(dir_ / "book.vcf");
    EXPECT_NE(text.find("N:Berg;Anna\r\n"), std::string::npos) << text;
    // The u umlaut is expected as the single byte FC, not as the two bytes C3 BC of UTF-8.
    EXPECT_NE(text.find("N:M\xfcller;Hans\r\n"), std::string::npos) << text;
    // A text that is no vCard: the message, nothing stored.
    std::ofstream(dir_ / "bad.vcf") << "not a card";
    Answer(dir_ / "bad.vcf", u"");
    dispatch->Dispatch(u".zep:tw/ImportVCard", {});
    EXPECT_EQ(script().Shown().back(), "message: " + TwModuleString(607).ToUtf8());
    // A drop: the bytes and the target's row set.
    const std::string card = "BEGIN:VCARD\r\nN:Dropped;Dora\r\nEND:VCARD\r\n";
    ZepSequence bytes(ZepTypeInfo::ForByte(), card.size());
    for (size_t i = 0; i < card.size(); ++i)
        bytes.At<uint8_t>(i) = static_cast<uint8_t>(card[i]);
    std::vector<DeskNamedValue> drop(2);
    drop[0].Name = u"vCardStream";
    drop[0].Value = ZepAny(bytes.Type(), &bytes);
    // No value is set, as Drop checks that dbCursor is present but does not read it. It cannot be
    // left out: Drop returns unless there are exactly two arguments.
    drop[1].Name = u"dbCursor";
    dispatch->Dispatch(u".zep:tw/DropVCard", drop);
    Answer(dir_ / "book.vcf", u"");
    dispatch->Dispatch(u".zep:tw/ExportVCard", {});
    EXPECT_NE(ReadAll(dir_ / "book.vcf").find("N:Dropped;Dora\r\n"), std::string::npos);
    // Undoes the registration made at the start, so the handler does not stay set for later tests.
    TwSetManagerCommandHandler(nullptr);
}

}  // namespace
}  // namespace exchangetest
