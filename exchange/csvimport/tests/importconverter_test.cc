/*
 * Runs whole imports against a test store and reads the stored items back. Import sends a CSV text
 * through a reader and the converter into an inserting cursor; Items then opens a second cursor on
 * the same view and copies its rows, keyed by title. The checks therefore see what was really
 * stored, including values that the converter derived. Both helpers use the view opened in SetUp,
 * and Items depends on Import having run first.
 */
#include "exchange/csvimport/importconverter.h"

#include <fstream>

#include "datastore/tests/dataviewtestsupport.h"
#include "exchange/csv/csvlayouta.h"
#include "exchange/csv/csvlayoutb.h"
#include "exchange/vcalendar/rowaccess.h"
#include "objectmodel/items/itemparts.h"
#include "objectmodel/recurrence/twrecurrency.h"
#include "objectmodel/twobject.h"
#include "options/registration.h"
#include "platform/base/memorystream.h"

namespace viewtest {
namespace {

// The directory comes from a macro defined outside this code. Binary mode keeps the CR LF pairs of
// quoted fields.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(TIDE_CSV_TEST_DATA) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

MemoryStream StreamOf(const std::string& text) {
    return MemoryStream(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Copies of cursor rows.
using Rows = std::map<std::string, TwObjectCopy>;

class CsvImportTest : public DataViewTest {
  protected:
    // The base class sets up the store first; only then can the view be opened on it.
    void SetUp() override {
        DataViewTest::SetUp();
        TwRegisterOptionClasses();
        view = View(u"anna");
    }
    // The reverse order of use: the cursors go before the view they were opened on, and both
    // before the base class tears down its part.
    void TearDown() override {
        keep.clear();
        view = nullptr;
        DataViewTest::TearDown();
    }
    template <class Reader>
    void Import(const std::string& text, bool events) {
        MemoryStream stream = StreamOf(text);
        Reader reader(stream);
        reader.ReadHeader();
        reader.SetDefaultColumns();
        // A failed ASSERT leaves only this function, not the calling test, and needs a function
        // that returns void. The test would go on and then fail on the missing items.
        ASSERT_TRUE(reader.CheckColumnCount());
        TwImportConverter c(reader, nullptr);
        TwItemCursor cursor =
            TwOpenViewCursor(view, events ? u"Client.Rights.Events" : u"Client.Rights.Tasks",
                             u"anna", events, true, TwSequence(TwPropertyQuery::StaticClass()));
        if (events)
            c.ImportEvents(cursor);
        else
            c.ImportTasks(cursor);
        // A row that the store refuses does not stop the import, so without this check it would
        // only show up as a missing title.
        EXPECT_EQ(cursor.GetStoreFailures(), 0u) << cursor.GetFirstFailure();
    }
    // Two items with the same title would share one entry and the later row would win, so the test
    // data needs distinct titles.
    Rows Items(bool events) {
        Rows out;
        TwItemCursor cursor =
            TwOpenViewCursor(view, events ? u"Client.Rights.Events" : u"Client.Rights.Tasks",
                             u"anna", events, false, TwSequence(TwPropertyQuery::StaticClass()));
        for (uint16_t i = 0; i < cursor.GetRowCount(); ++i) {
            // Each row is cloned because the cursor moves on to the next one.
            cursor.MoveTo(i);
            out[TwRowText(*cursor.CurrentRow(), u"Title")->ToUtf8()].reset(
                cursor.CurrentRow()->Clone());
        }
        // Held until TearDown, so the cursor outlives the copies that a test takes from it.
        keep.push_back(cursor);
        return out;
    }
    // The member is dereferenced at once, so the item must have one of this name and exactly this
    // type.
    static uint16_t U16(TwObject& o, const char16_t* name) {
        return *TwRowMember<uint16_t>(o, name, TwUInt16Type::Instance());
    }
    static DateTime Time(TwObject& o, const char16_t* name) {
        return *TwRowMember<DateTime>(o, name, TwDateTimeType::Instance());
    }

    ZepRef<ScheduleDataView> view;
    std::vector<TwItemCursor> keep;
};

TEST_F(CsvImportTest, LayoutAEvents) {
    Import<TwCsvLayoutAEventReader>(Fixture("layouta_events.csv"), true);
    Rows items = Items(true);
    // Asserted before the lookup, because operator[] on a map would add an empty copy for a
    // missing title and the next line would dereference it.
    ASSERT_EQ(items.count("Team meeting"), 1u);
    TwObject& meeting = *items["Team meeting"];
    EXPECT_EQ(Time(meeting, u"StartDate"), (DateTime{CalDate(1998, 1, 15), ClockTime(10, 30)}));
    EXPECT_EQ(U16(meeting, u"BusyType"), 1);  // "3" of that program is free
    EXPECT_EQ(TwRowText(meeting, u"Location")->ToUtf8(), "Room 1");
    TwSequence& reminders = *TwRowSequence(meeting, u"Reminders");
    ASSERT_EQ(reminders.GetLength(), 1u);
    EXPECT_EQ(reminders.At<TwReminder>(0).Type, 3);
    // The fixture has the reminder at 10:15 for a start at 10:30, 15 minutes or 900 seconds
    // earlier.
    EXPECT_EQ(reminders.At<TwReminder>(0).Offset.SignedSeconds(), -900);
    ASSERT_EQ(items.count("Holiday"), 1u);
    // The reminder flag of this row is off, so no reminder may be created.
    EXPECT_EQ(TwRowSequence(*items["Holiday"], u"Reminders")->GetLength(), 0u);
    EXPECT_EQ(U16(*items["Holiday"], u"AccessLevel"), 1);
}

TEST_F(CsvImportTest, LayoutATasksAreCompletedNow) {
    Import<TwCsvLayoutATaskReader>(Fixture("layouta_tasks.csv"), false);
    Rows items = Items(false);
    ASSERT_EQ(items.count("Taxes"), 1u);
    TwObject& taxes = *items["Taxes"];
    EXPECT_EQ(U16(taxes, u"TaskState"), 3);
    EXPECT_EQ(U16(taxes, u"CompletionPercentage"), 100);
    // The optional holds a plain date, so only the day of the import is kept, without its time.
    TwOptional* done = TwRowOptional(taxes, u"CompletionDate");
    ASSERT_TRUE(done && done->HasValue());
    EXPECT_EQ(*static_cast<const CalDate*>(done->Get()), CalDate(2026, 6, 1));  // the test clock
    // "13/40/98" is no date: the due date is cleared.
    EXPECT_FALSE(TwRowOptional(taxes, u"DueDate")->HasValue());
    EXPECT_EQ(U16(*items["Report"], u"Priority"), 3);
}

// The three rows separate the conditions for a yearly rule. "Christmas" has a readable start and
// the flag "1" and gets one; "Once" has the flag "0" and stays a single event. "No time" has the
// flag, but its date lacks the blank and the time, so it has no start to build an end or a rule
// from. The header needs eight fields to pass the count check, but its words are not property
// names.
TEST_F(CsvImportTest, LayoutBYearlyRowsBecomeYearlyAllDayEvents) {
    Import<TwCsvLayoutBYearlyReader>(
        "Private,Categories,Date,Text,A,B,Yearly,C\r\n"
        "\"0\",\"Family;Home\",\"1998-12-24 00:00\",\"Christmas\",\"\",\"\",\"1\",\"\"\r\n"
        "\"1\",\"\",\"1998-07-14 00:00\",\"Once\",\"\",\"\",\"0\",\"\"\r\n"
        "\"0\",\"\",\"1998-07-15\",\"No time\",\"\",\"\",\"1\",\"\"\r\n",
        true);
    Rows items = Items(true);
    TwObject& christmas = *items["Christmas"];
    EXPECT_EQ(Time(christmas, u"StartDate"), (DateTime{CalDate(1998, 12, 24), ClockTime()}));
    EXPECT_EQ(Time(christmas, u"EndDate"), (DateTime{CalDate(1998, 12, 25), ClockTime()}));
    // The semicolon of the file has become the comma that separates stored categories.
    EXPECT_EQ(TwRowText(christmas, u"Categories")->ToUtf8(), "Family,Home");
    TwSequence& rules = *TwRowSequence(christmas, u"Recurrencies");
    ASSERT_EQ(rules.GetLength(), 1u);
    const auto& r = rules.At<TwRecurrency>(0);
    EXPECT_EQ(r.Type, kTwRecurYearly);
    EXPECT_EQ(r.Month, 12);
    EXPECT_EQ(r.DayOfMonth, 24);
    EXPECT_FALSE(r.EndDate.HasValue());
    EXPECT_EQ(TwRowSequence(*items["Once"], u"Recurrencies")->GetLength(), 0u);
    // "1" in the first column is stored as access level 3.
    EXPECT_EQ(U16(*items["Once"], u"AccessLevel"), 3);
    EXPECT_FALSE(Time(*items["No time"], u"StartDate").date.IsValid());
    EXPECT_EQ(TwRowSequence(*items["No time"], u"Recurrencies")->GetLength(), 0u);
}

}  // namespace
}  // namespace viewtest
