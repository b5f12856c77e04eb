// The comma-separated readers: splitting into rows and fields, the date, time and word
// conversions of both layouts, the column maps over fixture files, and the column count check.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "exchange/csv/csvlayouta.h"
#include "exchange/csv/csvlayoutb.h"
#include "exchange/csv/csvnames.h"
#include "platform/base/clock.h"
#include "platform/base/memorystream.h"
#include "platform/win/uiapplication.h"
#include "platform/win/uimessagebox.h"

namespace {

// The bytes go in as they are, with an explicit length, so code page 850 characters and bare CR or
// LF reach the reader unconverted.
MemoryStream StreamOf(const std::string& text) {
    return MemoryStream(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// The path is relative, so the tests have to run from the directory that holds tests/data. Binary
// mode keeps CR LF pairs intact, which matters for line breaks inside quoted fields. A file that
// cannot be opened records a failure with its name and yields an empty text instead of stopping
// the test.
std::string Fixture(const std::string& name) {
    std::ifstream in("tests/data/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sequence must hold ZepString elements, as At is asked for that type. UTF-8 lets the expected
// values be plain narrow literals.
std::vector<std::string> Texts(const TwSequence& fields) {
    std::vector<std::string> out;
    for (size_t i = 0; i < fields.GetLength(); ++i)
        out.push_back(fields.At<ZepString>(i).ToUtf8());
    return out;
}

using Rows = std::vector<std::vector<std::string>>;

// The header and every row of a text, read as the import command reads them.
Rows ReadAll(const std::string& text) {
    MemoryStream stream = StreamOf(text);
    TwCsvLayoutBEventReader reader(stream);
    Rows rows;
    // The header is pushed whether or not there was one, so the result has at least one row. That
    // is why empty input is expected as one row without fields, not as no rows.
    reader.ReadHeader();
    rows.push_back(Texts(reader.GetHeader()));
    while (reader.ReadRow())
        rows.push_back(Texts(reader.GetRow()));
    EXPECT_TRUE(stream.IsOk()) << "reading to the end is no stream error";
    return rows;
}

// Two rules are easy to miss. A quote may open in the middle of a field and joins what is already
// there, while a closing quote ends the field: ab"c,d"e first collects ab, then c,d, giving
// "abc,d", and e starts a new field. A separator directly before the end of a line or of the input
// still yields an empty last field, but a line with nothing on it yields no row.
TEST(CsvTextReader, SplitsRowsAndFields) {
    struct Case {
        const char* name;
        std::string text;
        Rows rows;
    } cases[] = {
        {"quoted separator", "ab,\"c,d\",e\r\n", {{"ab", "c,d", "e"}}},
        {"doubled quote", "\"say \"\"hi\"\"\"\r\n", {{"say \"hi\""}}},
        {"leading separators", ",,c\r\nx\r\n", {{"", "", "c"}, {"x"}}},
        {"line break in quotes", "h\r\n\"one\r\ntwo\",3\r\n", {{"h"}, {"one\r\ntwo", "3"}}},
        {"quote inside a field", "ab\"c,d\"e\r\n", {{"abc,d", "e"}}},
        {"text after a closing quote is the next field", "\"a\"b,c\r\n", {{"a", "b", "c"}}},
        {"LF line ends", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
        {"CR line ends", "a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}},
        {"empty last field", "a,b,\r\nc\r\n", {{"a", "b", ""}, {"c"}}},
        {"no line end at the end", "h\r\na,b", {{"h"}, {"a", "b"}}},
        {"separator at the very end", "h\r\na,", {{"h"}, {"a", ""}}},
        {"blank lines are skipped", "h\r\n\r\n\r\nx\r\n", {{"h"}, {"x"}}},
        {"end inside quotes", "h\r\n\"open,", {{"h"}, {"open,"}}},
        {"empty input", "", {{}}},
    };
    // EXPECT instead of ASSERT lets the remaining cases run after a failure, and the case name
    // tells which one it was.
    for (const Case& c : cases)
        EXPECT_EQ(ReadAll(c.text), c.rows) << c.name;
}

// 140,000 commas make 140,001 fields, more than a sequence can hold. The row must stop at
// kMaxLength, yet the reader has to go on consuming the line to its end; otherwise the leftover
// commas would come out as further rows and "next" would not be the third one.
TEST(CsvTextReader, TooManyFieldsAreDropped) {
    std::string line(70000 * 2, ',');
    const Rows rows = ReadAll("h\r\n" + line + "\r\nnext\r\n");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].size(), TwSequence::kMaxLength);
    EXPECT_EQ(rows[2], std::vector<std::string>{"next"});
}

// The tables accept English and German words for the same code, such as "Deferred" and its German
// counterpart for 5. A text that is not in the table gives 0, which is also the code of "False",
// so a caller cannot tell an unknown word from an off value by the result alone.
TEST(CsvReader, LookupValue) {
    struct Case {
        const char16_t* const* names;
        const char16_t* text;
        uint16_t code;
    } cases[] = {
        {TwCsvPriorityNames, u"Normal", 3},
        {TwCsvPriorityNames, u"High", 1},
        {TwCsvPriorityNames, u"Niedrig", 5},
        {TwCsvTaskStateNames, u"Erledigt", 3},
        {TwCsvTaskStateNames, u"In Wartestellung", 4},
        {TwCsvTaskStateNames, u"Zur\u00fcckgestellt", 5},
        {TwCsvTaskStateNames, u"Deferred", 5},
        {TwCsvOnOffNames, u"False", 0},
        {TwCsvOnOffNames, u"Ein", 1},
        {TwCsvLayoutBPriorityNames, u"Priority 3", 3},
        {TwCsvPriorityNames, u"Urgent", 0},
        {TwCsvPriorityNames, u"", 0},
        {TwCsvPriorityNames, u"(1)", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TwCsvReader::LookupValue(c.names, ZepString(c.text)), c.code)
            << ZepString(c.text).ToUtf8();
}

// One reader parses all texts of a call, in order, because the date format found for one text is
// kept for those after it. Each call starts with a new reader and so with no format. The stream
// stays empty, since ParseDate works on the given text alone.
template <class Reader>
std::vector<CalDate> Dates(std::initializer_list<const char16_t*> texts) {
    MemoryStream stream;
    Reader reader(stream);
    std::vector<CalDate> out;
    for (const char16_t* text : texts)
        out.push_back(reader.ParseDate(ZepString(text)));
    return out;
}

// The first text with a recognizable pattern fixes the format for the reader. After "15.01.98" an
// ISO date no longer parses, whereas "19980115" or "15 01 98" fixes nothing, so the next text may
// still choose: "01/02/03" is then month, day, year and gives 2 January 2003.
TEST(CsvReader, ParseDate) {
    // Time is pinned before the case table below is built, because the Dates calls run while that
    // table is initialized, not in the loop.
    ManualClock clock(DateTime{CalDate(2005, 6, 7), ClockTime(8, 0)});
    ScopedClock use(clock);
    using A = TwCsvLayoutAEventReader;
    using B = TwCsvLayoutBEventReader;
    // Two-digit years of layout A turn at 50: 49 becomes 2049 and 50 becomes 1950. Layout B does
    // not complete them, so 98 fails its lower limit of 1584. Bad input of either layout, such as
    // 31 February, a letter among the digits or a number too large to be a year, gives the default
    // CalDate and no error.
    struct Case {
        const char* name;
        std::vector<CalDate> got;
        std::vector<CalDate> expected;
    } cases[] = {
        {"MM/DD/YY in layout A", Dates<A>({u"03/04/98"}), {CalDate(1998, 3, 4)}},
        {"two-digit year in layout B is too early", Dates<B>({u"03/04/98"}), {CalDate()}},
        {"ISO in layout B", Dates<B>({u"1998-03-04"}), {CalDate(1998, 3, 4)}},
        {"49 and 50", Dates<A>({u"1.1.49", u"1.1.50"}), {CalDate(2049, 1, 1), CalDate(1950, 1, 1)}},
        {"four-digit year in DD.MM.YY", Dates<A>({u"15.01.1998"}), {CalDate(1998, 1, 15)}},
        {"format stays fixed",
         Dates<A>({u"15.01.98", u"1998-01-15"}),
         {CalDate(1998, 1, 15), CalDate()}},
        {"digits only guess nothing",
         Dates<A>({u"19980115", u"15.01.98"}),
         {CalDate(), CalDate(1998, 1, 15)}},
        {"unknown separator guesses nothing",
         Dates<A>({u"15 01 98", u"01/02/03"}),
         {CalDate(), CalDate(2003, 1, 2)}},
        {"empty", Dates<A>({u""}), {CalDate()}},
        {"letters in a field", Dates<A>({u"1a.2.98"}), {CalDate()}},
        {"missing year", Dates<A>({u"15.01"}), {CalDate()}},
        {"blanks in a field", Dates<B>({u"1998- 3- 4"}), {CalDate(1998, 3, 4)}},
        {"day out of range", Dates<A>({u"31.02.98"}), {CalDate()}},
        {"year before 1584 in layout B",
         Dates<B>({u"1583-12-31", u"1584-01-01"}),
         {CalDate(), CalDate(1584, 1, 1)}},
        {"huge numbers", Dates<A>({u"99999999999.1.1"}), {CalDate()}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name;
}

// Seconds are dropped and minutes may be missing. With a suffix in either case, 12 is the special
// hour: 12:15 AM becomes 0:15 and 12:15 PM stays 12:15, while 10:30 PM adds twelve to give 22:30.
// Hour 25 or minute 75 gives the same default ClockTime as an empty text.
TEST(CsvReader, ParseTime) {
    struct Case {
        const char16_t* text;
        ClockTime time;
    } cases[] = {
        {u"10:30 PM", ClockTime(22, 30)}, {u"9:05:59", ClockTime(9, 5)},
        {u"10:30 pm", ClockTime(22, 30)}, {u"12:15 PM", ClockTime(12, 15)},
        {u"12:15 AM", ClockTime(0, 15)},  {u"7:00 AM", ClockTime(7, 0)},
        {u"14", ClockTime(14, 0)},        {u"", ClockTime()},
        {u"25:00", ClockTime()},          {u"10:75", ClockTime()},
        {u" 8:07", ClockTime(8, 7)},
    };
    MemoryStream stream;
    TwCsvLayoutAEventReader reader(stream);
    for (const Case& c : cases)
        EXPECT_EQ(reader.ParseTime(ZepString(c.text)), c.time) << ZepString(c.text).ToUtf8();
}

TEST(CsvLayoutA, EventsFixture) {
    MemoryStream stream = StreamOf(Fixture("layouta_events.csv"));
    TwCsvLayoutAEventReader reader(stream);
    // The length is the size of the whole stream in bytes, not a number of rows; the import
    // divides the read position by it to show progress.
    EXPECT_EQ(reader.GetLength(), stream.Size());
    // The header is read first because the column count check compares its number of fields with
    // what the layout expects.
    reader.ReadHeader();
    reader.SetDefaultColumns();
    EXPECT_EQ(reader.GetColumnMap().GetLength(), 21u);
    EXPECT_TRUE(reader.CheckColumnCount());

    ASSERT_TRUE(reader.ReadRow());
    EXPECT_EQ(reader.GetString(u"Title"), ZepString(u"Team meeting"));
    // The comma, the inner quotes and the line break all belong to one quoted field, so this also
    // proves that the row did not end at the first CR LF.
    EXPECT_EQ(reader.GetString(u"Description"), ZepString(u"Agenda, \"draft\"\r\nsecond line"));
    EXPECT_EQ(reader.GetDateTime(u"StartDate"),
              (DateTime{CalDate(1998, 1, 15), ClockTime(10, 30)}));
    EXPECT_EQ(reader.GetDateTime(u"EndDate"), (DateTime{CalDate(1998, 1, 15), ClockTime(23, 45)}));
    EXPECT_EQ(reader.GetDateTime(u"Reminders"),
              (DateTime{CalDate(1998, 1, 15), ClockTime(10, 15)}));
    EXPECT_FALSE(reader.GetBool(u"DayEvent"));
    // This flag has its own entry in the column map next to "Reminders", the time itself. The
    // import needs both before it creates a reminder.
    EXPECT_TRUE(reader.GetBool(u"Reminders.Bool"));
    EXPECT_EQ(reader.GetInt(u"Priority"), 1);
    EXPECT_EQ(reader.GetInt(u"AccessLevel"), 2);
    EXPECT_EQ(reader.GetInt(u"BusyType"), 1);
    EXPECT_EQ(reader.GetString(u"Location"), ZepString(u"Room 1"));
    // A name outside the column map reads as an empty string, so callers may ask for properties
    // that a layout does not have.
    EXPECT_EQ(reader.GetString(u"Nothing"), ZepString());
    // Text that is no number reads as 0. For properties whose range starts at 1, the import
    // therefore leaves the item's value alone.
    EXPECT_EQ(reader.GetInt(u"Title"), 0);

    ASSERT_TRUE(reader.ReadRow());
    EXPECT_EQ(reader.GetDateTime(u"StartDate"), (DateTime{CalDate(1999, 2, 1), ClockTime()}));
    EXPECT_TRUE(reader.GetBool(u"DayEvent"));
    EXPECT_FALSE(reader.GetBool(u"Reminders.Bool"));
    EXPECT_EQ(reader.GetInt(u"Priority"), 5);
    EXPECT_EQ(reader.GetInt(u"AccessLevel"), 1);
    EXPECT_EQ(reader.GetInt(u"BusyType"), 2);
    EXPECT_FALSE(reader.ReadRow());
    EXPECT_TRUE(stream.IsOk());
}

// The order of the checks matters here: values are converted when they are asked for, not in
// ReadRow. The format is therefore still empty after the first row was read, and the first
// GetDateTime sets it for the rest of the file.
TEST(CsvLayoutA, TasksFixture) {
    MemoryStream stream = StreamOf(Fixture("layouta_tasks.csv"));
    TwCsvLayoutATaskReader reader(stream);
    reader.ReadHeader();
    reader.SetDefaultColumns();
    EXPECT_TRUE(reader.CheckColumnCount());
    ASSERT_TRUE(reader.ReadRow());
    EXPECT_EQ(reader.GetDateFormat(), "");
    EXPECT_EQ(reader.GetDateTime(u"StartDate").date, CalDate(1998, 3, 4));
    EXPECT_EQ(reader.GetDateFormat(), "MM/DD/YY");
    EXPECT_EQ(reader.GetDateTime(u"DueDate").date, CalDate(1998, 3, 20));
    EXPECT_EQ(reader.GetInt(u"CompletionPercentage"), 30);
    EXPECT_EQ(reader.GetInt(u"TaskState"), 2);
    EXPECT_EQ(reader.GetInt(u"Priority"), 3);
    EXPECT_EQ(reader.GetString(u"Categories"), ZepString(u"Office"));
    ASSERT_TRUE(reader.ReadRow());
    EXPECT_EQ(reader.GetRow().GetLength(), 21u) << "the empty last field counts";
    // The format is already fixed as month first, so 13 is taken as a month and rejected; the
    // reader does not try day first instead.
    EXPECT_EQ(reader.GetDateTime(u"DueDate").date, CalDate()) << "month 13";
    EXPECT_EQ(reader.GetDateTime(u"Reminders"), (DateTime{CalDate(1998, 3, 31), ClockTime(9, 5)}));
    EXPECT_EQ(reader.GetInt(u"CompletionPercentage"), 100);
    EXPECT_EQ(reader.GetInt(u"TaskState"), 3);
    EXPECT_EQ(reader.GetInt(u"AccessLevel"), 1);
    EXPECT_FALSE(reader.ReadRow());
}

TEST(CsvLayoutA, CompletionPercentage) {
    struct Case {
        const char* text;
        uint16_t percent;
    } cases[] = {{"0.5", 50}, {"0.34", 30}, {"1", 100},    {"0,5", 0},
                 {"", 0},     {"x", 0},     {"0.96", 100}, {"0.04", 0}};
    for (const Case& c : cases) {
        // Seven separators put the value into the eighth field, where the default map of layout A
        // tasks expects the percentage. The columns after it are simply absent. CheckColumnCount
        // is left out because the one-field header would not match.
        std::string line(7, ',');
        MemoryStream stream = StreamOf("h\r\n" + line + c.text + "\r\n");
        TwCsvLayoutATaskReader reader(stream);
        reader.ReadHeader();
        reader.SetDefaultColumns();
        ASSERT_TRUE(reader.ReadRow());
        EXPECT_EQ(reader.GetInt(u"CompletionPercentage"), c.percent) << c.text;
    }
}

TEST(CsvLayoutB, EventsFixture) {
    ManualClock clock(DateTime{CalDate(2005, 6, 7), ClockTime(8, 0)});
    ScopedClock use(clock);
    MemoryStream stream = StreamOf(Fixture("layoutb_events.txt"));
    TwCsvLayoutBEventReader reader(stream);
    reader.ReadHeader();
    reader.SetDefaultColumns();
    EXPECT_TRUE(reader.CheckColumnCount());
    ASSERT_TRUE(reader.ReadRow());
    EXPECT_EQ(reader.GetInt(u"AccessLevel"), 3);
    EXPECT_EQ(reader.GetString(u"Categories"), ZepString(u"Private,Birthday"));
    // The file's bytes are not UTF-8; the accented letters come out right only if the reader
    // converts from the code page of this layout.
    EXPECT_EQ(reader.GetString(u"Description"), ZepString(u"Caf\u00e9 with J\u00fcrgen"))
        << "code page 850 text";
    EXPECT_EQ(reader.GetDateTime(u"StartDate"), (DateTime{CalDate(1998, 3, 4), ClockTime(10, 30)}));
    EXPECT_EQ(reader.GetDateTime(u"EndDate"), (DateTime{CalDate(1998, 3, 4), ClockTime(12, 0)}));
    ASSERT_TRUE(reader.ReadRow());
    EXPECT_EQ(reader.GetInt(u"AccessLevel"), 2);
    EXPECT_EQ(reader.GetString(u"Categories"), ZepString());
    // Layout B keeps date and time in one field with a blank between them. Without the blank
    // nothing is parsed, not even a valid date, and the other columns of the row are unaffected.
    EXPECT_EQ(reader.GetDateTime(u"StartDate"), (DateTime{CalDate(), ClockTime()}))
        << "no blank: no date";
    EXPECT_EQ(reader.GetDateTime(u"EndDate"), (DateTime{CalDate(1998, 3, 5), ClockTime(21, 0)}));
    EXPECT_FALSE(reader.GetBool(u"DayEvent"));
    EXPECT_FALSE(reader.ReadRow());
}

TEST(CsvLayoutB, TasksAndYearlyFixtures) {
    {
        MemoryStream stream = StreamOf(Fixture("layoutb_tasks.txt"));
        TwCsvLayoutBTaskReader reader(stream);
        reader.ReadHeader();
        reader.SetDefaultColumns();
        EXPECT_TRUE(reader.CheckColumnCount());
        ASSERT_TRUE(reader.ReadRow());
        EXPECT_EQ(reader.GetInt(u"Priority"), 3);
        EXPECT_EQ(reader.GetInt(u"State"), 0) << "layout B knows no State number";
        EXPECT_EQ(reader.GetDateTime(u"CompletionDate"),
                  (DateTime{CalDate(2000, 1, 5), ClockTime(10, 0)}));
    }
    {
        MemoryStream stream = StreamOf(Fixture("layoutb_yearly.txt"));
        TwCsvLayoutBYearlyReader reader(stream);
        reader.ReadHeader();
        reader.SetDefaultColumns();
        // The map has more names than the file has columns, 10 against 8. The check therefore has
        // to use the expected column count, not the length of the map.
        EXPECT_EQ(reader.GetColumnMap().GetLength(), 10u);
        EXPECT_EQ(reader.GetExpectedColumns(), 8);
        EXPECT_TRUE(reader.CheckColumnCount()) << "8 header fields pass";
        ASSERT_TRUE(reader.ReadRow());
        EXPECT_EQ(reader.GetInt(u"REPEATEDYEARLY"), 1);
        EXPECT_TRUE(reader.GetBool(u"DayEvent"));
        EXPECT_FALSE(reader.GetBool(u"AccessLevel"));
        EXPECT_EQ(reader.GetString(u"Description"), ZepString(u"Anniversary"));
    }
}

// Nine header fields against the eight of the yearly layout bring up the question. Only Yes
// accepts the file; No and Cancel both make the check fail.
TEST(CsvReader, ColumnCountQueryDecides) {
    UiTestScript& script = UiApplication::Instance().Script();
    // Without the script a real message box would open and wait for a user, so the test stops here
    // if it is off.
    ASSERT_TRUE(script.IsEnabled());
    for (int answer : {kUiResultYes, kUiResultNo, kUiResultCancel}) {
        // The script is shared by the whole process. Resetting it in each pass makes the count of
        // shown boxes below refer to this answer only, and the answer has to be queued before the
        // check asks for it.
        script.Reset();
        script.PushAnswer(UiModalKind::kMessageBox, answer);
        MemoryStream stream = StreamOf("a,b,c,d,e,f,g,h,i\r\n");
        TwCsvLayoutBYearlyReader reader(stream);
        reader.ReadHeader();
        reader.SetDefaultColumns();
        EXPECT_EQ(reader.CheckColumnCount(), answer == kUiResultYes);
        // This is an ASSERT because the next line reads the first entry, which must exist.
        ASSERT_EQ(script.Shown().size(), 1u);
        EXPECT_EQ(script.Shown()[0],
                  "message: The file has 9 columns, but 8 were expected. Import it anyway?");
    }
    // Later tests in the same process must not find the recorded box of the last pass.
    script.Reset();
}

}  // namespace
