// The class tables of the option records, written out independently of the code: class name,
// Version, and per property its index, name, type name and flags, with the value a new object
// holds where it is fixed. These tables are the file format of schedule.cfg.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "objectmodel/classstamp.h"
#include "options/options.h"
#include "options/templatebackup.h"
#include "options/tests/classtablecheck.h"
#include "options/tests/optionstestsetup.h"
#include "platform/base/memorystream.h"

namespace {

using optionstests::Narrow;

using optionstests::ClassCase;
using optionstests::Row;

// Puts the three rows of TwNamedOptions in front, as the classes do that call its
// RegisterProperties first, so a class's own rows start at index 3. Named({}) is the table of
// TwNamedOptions itself.
std::vector<Row> Named(std::vector<Row> own) {
    std::vector<Row> rows = {{u"Name", u"UString"}, {u"Uid", u"UString"}, {u"Modifiable", u"BOOL"}};
    rows.insert(rows.end(), own.begin(), own.end());
    return rows;
}

// Eleven rows with the named part. In the type names "[]" marks a sequence and "?" a value that
// may be absent, such as ScheduleFinish in TwOptions.
std::vector<Row> FilterRows() {
    return Named({
        {u"Categories", u"UString"},
        {u"DefaultCategory", u"UString"},
        {u"Title", u"UString"},
        {u"DateProperty", u"?UString"},
        {u"DateOperator", u"UINT16"},
        {u"Priority", u"?UINT16"},
        {u"MeParticipates", u"BOOL"},
        {u"Conditions", u"[]TwPropertyQuery"},
    });
}

// Shared by the base browser configuration and its task and users variants: their tables are equal
// and only name and version tell them apart.
std::vector<Row> BrowserRows() {
    return {
        {u"SortInfos", u"[]TwSortInfo"},          {u"ThreadInfos", u"[]TwSortInfo"},
        {u"OpenGroups", u"[]TwOpenGroupInfo"},    {u"CreateField", u"UString"},
        {u"Columns", u"[]TwBrowserColumnConfig"}, {u"AutoSize", u"BOOL"},
    };
}

// StaticClass is stored as a function pointer and not called here, so building the list registers
// nothing; ExpectClassTable makes the call.
std::vector<ClassCase> Cases() {
    // Status is the one row that task filters have beyond event filters. It is appended, so it
    // gets index 11 and the shared rows keep theirs.
    std::vector<Row> taskFilter = FilterRows();
    taskFilter.push_back({u"Status", u"?UINT16"});
    // The cases follow the order of TwRegisterOptionClasses up to TwTemplateBackup.
    // TwComboViewOptions is written without Named() although it derives from TwNamedOptions,
    // because its named part is not registered. Password in TwCalendarServerPath is the only row
    // with flags other than 0. A change to a record's rows or version has to be repeated here by
    // hand, which is what makes an accidental change of the file format show up.
    return {
        {"TwNamedOptions", TwNamedOptions::StaticClass, u"TwNamedOptions", 1, Named({})},
        {"TwFilterOptions", TwFilterOptions::StaticClass, u"TwFilterOptions", 2, FilterRows()},
        {"TwEventFilterOptions", TwEventFilterOptions::StaticClass, u"TwEventFilterOptions", 2,
         FilterRows()},
        {"TwTaskFilterOptions", TwTaskFilterOptions::StaticClass, u"TwTaskFilterOptions", 2,
         taskFilter},
        {"TwSortInfo",
         TwSortInfo::StaticClass,
         u"TwSortInfo",
         0,
         {{u"Field", u"UString"}, {u"Ascending", u"BOOL"}}},
        {"TwOpenGroupInfo",
         TwOpenGroupInfo::StaticClass,
         u"TwOpenGroupInfo",
         0,
         {{u"GroupValue", u"TwAny"}, {u"Level", u"UINT16"}}},
        {"TwBrowserColumnConfig",
         TwBrowserColumnConfig::StaticClass,
         u"TwBrowserColumnConfig",
         1998120601,
         {{u"Header", u"UINT16"},
          {u"Field", u"UString"},
          {u"Position", u"UINT16"},
          {u"Width", u"double"},
          {u"DisplayType", u"UINT16"},
          {u"Alignment", u"UINT16"},
          {u"Sortable", u"BOOL"},
          {u"Groupable", u"BOOL"},
          {u"Hidden", u"BOOL"},
          {u"Fixed", u"BOOL"}}},
        {"TwBrowserConfig", TwBrowserConfig::StaticClass, u"TwBrowserConfig", 1998071901,
         BrowserRows()},
        {"TwTaskBrowserConfig", TwTaskBrowserConfig::StaticClass, u"TwTaskBrowserConfig",
         1998092801, BrowserRows()},
        {"TwUsersBrowserConfig", TwUsersBrowserConfig::StaticClass, u"TwUsersBrowserConfig", 0,
         BrowserRows()},
        {"TwViewCategoryColorObject",
         TwViewCategoryColorObject::StaticClass,
         u"TwViewCategoryColorObject",
         1998032702,
         {{u"Category", u"UString"}, {u"Color", u"UINT32"}}},
        {"TwViewCategoryColorList",
         TwViewCategoryColorList::StaticClass,
         u"TwViewCategoryColorList",
         0,
         {{u"CategoriesAndColors", u"[]TwViewCategoryColorObject"}}},
        {"TwViewDateObject",
         TwViewDateObject::StaticClass,
         u"TwViewDateObject",
         1998052102,
         {{u"Date", u"UINT32"}}},
        {"TwViewDateList",
         TwViewDateList::StaticClass,
         u"TwViewDateList",
         0,
         {{u"Dates", u"[]TwViewDateObject"}}},
        {"TwSmallCalendarOptions",
         TwSmallCalendarOptions::StaticClass,
         u"TwSmallCalendarOptions",
         1998040601,
         {{u"ShowWeekNumbers", u"BOOL"}, {u"ShowEvents", u"BOOL"}}},
        {"TwEventViewOptions",
         TwEventViewOptions::StaticClass,
         u"TwEventViewOptions",
         1998260701,
         {{u"NumberOfTimeZones", u"UINT16"},
          {u"TimeZone2", u"UString"},
          {u"DeltaTime", u"UINT16"},
          {u"FirstVisibleTime", u"UINT16"},
          {u"AutoSizeDayRegion", u"BOOL"},
          {u"DayRegionHeight", u"UINT16"},
          {u"CompressWeekendVertically", u"BOOL"},
          {u"CompressWeekendHorizontally", u"BOOL"},
          {u"ScrollBarRangeInMonths", u"UINT32"},
          {u"ShowEndTimes", u"BOOL"},
          {u"WeekDays", u"UINT16"},
          {u"CategoryColorList", u"[]TwViewCategoryColorObject"}}},
        {"TwDayViewOptions",
         TwDayViewOptions::StaticClass,
         u"TwDayViewOptions",
         1998270501,
         {{u"DateList", u"[]TwViewDateObject"}}},
        {"TwMonthViewOptions",
         TwMonthViewOptions::StaticClass,
         u"TwMonthViewOptions",
         1998240602,
         {{u"DateList", u"[]TwViewDateObject"}}},
        {"TwTaskStyleOptions", TwTaskStyleOptions::StaticClass, u"TwTaskStyleOptions", 1,
         Named({{u"TaskBrowserConfig", u"TwTaskBrowserConfig"}})},
        {"TwEventStyleOptions", TwEventStyleOptions::StaticClass, u"TwEventStyleOptions",
         1998190602,
         Named({{u"EventViewOptions", u"TwEventViewOptions"},
                {u"DayViewOptionsMultiDay", u"TwDayViewOptions"},
                {u"MonthViewOptionsSingleMonth", u"TwMonthViewOptions"},
                {u"MonthViewOptionsMultiWeek", u"TwMonthViewOptions"}})},
        {"TwComboViewOptions",
         TwComboViewOptions::StaticClass,
         u"TwComboViewOptions",
         1998060701,
         {{u"Visibility", u"UINT16"},
          {u"WhichEventView", u"UINT16"},
          {u"CalendarWidth", u"UINT16"},
          {u"CalendarHeight", u"UINT16"},
          {u"AddressbookHeight", u"UINT16"}}},
        {"TwRunningOptions",
         TwRunningOptions::StaticClass,
         u"TwRunningOptions",
         1998190601,
         {{u"TaskFilter", u"UString"},
          {u"TaskFilterOptions", u"TwTaskFilterOptions"},
          {u"TaskStyle", u"UString"},
          {u"TaskStyleOptions", u"TwTaskStyleOptions"},
          {u"EventFilter", u"UString"},
          {u"EventFilterOptions", u"TwEventFilterOptions"},
          {u"EventStyle", u"UString"},
          {u"EventStyleOptions", u"TwEventStyleOptions"},
          {u"CombinedViewOptions", u"TwComboViewOptions"},
          {u"SmallCalendarOptions", u"TwSmallCalendarOptions"},
          {u"InspectorVisible", u"BOOL"},
          {u"InspectorDocked", u"BOOL"},
          {u"InspectorHeight", u"UINT16"}}},
        {"TwTemplates",
         TwTemplates::StaticClass,
         u"TwTemplates",
         0,
         {{u"TaskFilterOptionsTemplates", u"[]TwTaskFilterOptions"},
          {u"EventFilterOptionsTemplates", u"[]TwEventFilterOptions"},
          {u"TaskStyleOptionsTemplates", u"[]TwTaskStyleOptions"},
          {u"EventStyleOptionsTemplates", u"[]TwEventStyleOptions"}}},
        {"TwCalendarOptions",
         TwCalendarOptions::StaticClass,
         u"TwCalendarOptions",
         0,
         {{u"ShowAlarms", u"BOOL"}, {u"CalendarUid", u"UString"}}},
        {"TwCalendarServerPath", TwCalendarServerPath::StaticClass, u"TwCalendarServerPath", 2,
         Named({{u"Login", u"UString"},
                {u"ServerURL", u"UString"},
                {u"ShareCalendar", u"BOOL"},
                {u"SharePort", u"UINT16"},
                {u"Password", u"UString", 1},
                {u"Calendars", u"[]TwCalendarOptions"}})},
        {"TwEnvironmentOptions", TwEnvironmentOptions::StaticClass, u"TwEnvironmentOptions", 5,
         Named({{u"Type", u"UString"},
                {u"CalendarUid", u"UString"},
                {u"CalendarServerUid", u"UString"},
                {u"Templates", u"TwTemplates"},
                {u"RunningOptions", u"TwRunningOptions"}})},
        {"TwOptions",
         TwOptions::StaticClass,
         u"TwOptions",
         12,
         {{u"Environments", u"[]TwEnvironmentOptions"},
          {u"Templates", u"TwTemplates"},
          {u"DefaultEnvironmentUid", u"UString"},
          {u"ServiceName", u"UString"},
          {u"ScheduleFinish", u"?DateTime"},
          {u"UsersBrowserConfig", u"TwUsersBrowserConfig"},
          {u"WarnReminders", u"BOOL"},
          {u"FirstWeekDay", u"UINT16"},
          {u"WeekCountStart", u"UINT16"},
          {u"TimeZoneUid", u"UString"},
          {u"CalendarServers", u"[]TwCalendarServerPath"},
          {u"DefaultEnvironment", u"TwEnvironmentOptions"}}},
        {"TwTemplateBackup",
         TwTemplateBackup::StaticClass,
         u"TwTemplateBackup",
         0,
         {{u"TaskFilterOptions", u"TwTaskFilterOptions"},
          {u"TaskStyleOptions", u"TwTaskStyleOptions"},
          {u"EventFilterOptions", u"TwEventFilterOptions"},
          {u"EventStyleOptions", u"TwEventStyleOptions"}}},
    };
}

class ClassTablesTest : public ::testing::Test {
  protected:
    // Runs before each test, so the registration has to stand being repeated; the lookup by name
    // in ExpectClassTable depends on it.
    void SetUp() override { optionstests::RegisterAll(); }
};

TEST_F(ClassTablesTest, NamesVersionsAndPropertyTables) {
    // A wrong property count ends only the check of that class, since a fatal assertion returns
    // from the helper alone; the loop goes on and reports the remaining classes too.
    for (const ClassCase& c : Cases())
        optionstests::ExpectClassTable(c);
}

// What a new object holds, by property name, for the classes with fixed defaults.
TEST_F(ClassTablesTest, ClassDefaults) {
    // The objects below are built directly, not read from a stream, so the values come from the
    // constructors and member initialisers.
    TwEventViewOptions view;
    EXPECT_EQ(view.NumberOfTimeZones, 1);
    EXPECT_EQ(view.DeltaTime, 30);
    EXPECT_EQ(view.FirstVisibleTime, 800);
    EXPECT_TRUE(view.AutoSizeDayRegion);
    EXPECT_EQ(view.DayRegionHeight, 20);
    EXPECT_FALSE(view.CompressWeekendVertically);
    EXPECT_TRUE(view.CompressWeekendHorizontally);
    EXPECT_EQ(view.ScrollBarRangeInMonths, 12u);
    EXPECT_TRUE(view.ShowEndTimes);
    EXPECT_EQ(view.WeekDays, 31);
    EXPECT_TRUE(view.CategoryColorList.IsEmpty());

    TwSmallCalendarOptions small;
    EXPECT_TRUE(small.ShowWeekNumbers);
    EXPECT_FALSE(small.ShowEvents);

    TwComboViewOptions combo;
    // All three panes: kTwComboTasks 1, kTwComboEvents 2 and kTwComboCalendar 4 add up to 7.
    EXPECT_EQ(combo.Visibility, 7);
    EXPECT_EQ(combo.WhichEventView, 0);
    EXPECT_EQ(combo.AddressbookHeight, 100);

    TwRunningOptions running;
    EXPECT_EQ(running.InspectorHeight, 155);
    EXPECT_FALSE(running.InspectorVisible);

    TwCalendarServerPath server;
    EXPECT_EQ(server.SharePort, 4243);
    EXPECT_FALSE(server.ShareCalendar);
    // Modifiable belongs to the named part, so this checks a default that the server path
    // inherits.
    EXPECT_TRUE(server.Modifiable);
    TwCalendarOptions calendar;
    EXPECT_FALSE(calendar.ShowAlarms);

    TwOptions options;
    EXPECT_TRUE(options.WarnReminders);
    EXPECT_EQ(options.FirstWeekDay, 1);
    EXPECT_EQ(options.WeekCountStart, 1);
    // The optional value starts out absent, which differs from holding a zero date.
    EXPECT_FALSE(options.ScheduleFinish.HasValue());
    EXPECT_TRUE(options.Environments.IsEmpty());
    EXPECT_FALSE(options.DefaultEnvironment.IsTemporary());

    // A bare column, before any configuration sets it up; the built-in columns checked in
    // BuiltInColumnSets override most of these values.
    TwBrowserColumnConfig column;
    EXPECT_EQ(column.Width, 30.0);
    EXPECT_EQ(column.DisplayType, 1);
    EXPECT_EQ(column.Alignment, 1);
    EXPECT_TRUE(column.Sortable && column.Groupable);
    EXPECT_FALSE(column.Hidden || column.Fixed);
}

// One expected column. Position and Alignment have no field because ExpectColumns derives the
// first from the index and expects the same value of the second throughout. The four flags stand
// in the order hidden, sortable, groupable, fixed, which is not the order of the class table.
struct ColumnRow {
    const char16_t* field;
    uint16_t header;
    uint16_t displayType;
    double width;
    bool hidden, sortable, groupable, fixed;
};

void ExpectColumns(const TwBrowserConfig& config, const std::vector<ColumnRow>& rows) {
    // Fatal, because the loop indexes the configuration by the length of `rows` and would run past
    // the end of a shorter one.
    ASSERT_EQ(config.Columns.GetLength(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& c = config.Columns.At<TwBrowserColumnConfig>(i);
        EXPECT_EQ(Narrow(c.Field), Narrow(ZepString(rows[i].field)));
        // Positions are gapless from 0, so a column inserted in the middle of a built-in set has
        // to shift the Position of all that follow.
        EXPECT_EQ(c.Position, i);
        EXPECT_EQ(c.Header, rows[i].header);
        EXPECT_EQ(c.DisplayType, rows[i].displayType);
        // Exact comparison works here: the expected widths are whole numbers, which a double holds
        // without rounding.
        EXPECT_EQ(c.Width, rows[i].width);
        EXPECT_EQ(c.Alignment, 1);
        // The conversion compares truth values, so a TwBool holding any non-zero number equals
        // true.
        EXPECT_EQ(bool(c.Hidden), rows[i].hidden);
        EXPECT_EQ(bool(c.Sortable), rows[i].sortable);
        EXPECT_EQ(bool(c.Groupable), rows[i].groupable);
        EXPECT_EQ(bool(c.Fixed), rows[i].fixed);
    }
}

TEST_F(ClassTablesTest, BuiltInColumnSets) {
    // A task configuration is usable as constructed: it arrives with its columns, a sort order and
    // the field for new entries.
    TwTaskBrowserConfig tasks;
    EXPECT_EQ(Narrow(tasks.CreateField), "Title");
    // Fatal, so that At(0) below is not reached with an empty list.
    ASSERT_EQ(tasks.SortInfos.GetLength(), 1u);
    EXPECT_EQ(Narrow(tasks.SortInfos.At<TwSortInfo>(0).Field), "Title");
    EXPECT_TRUE(tasks.SortInfos.At<TwSortInfo>(0).Ascending);
    EXPECT_TRUE(tasks.ThreadInfos.IsEmpty() && tasks.OpenGroups.IsEmpty());
    EXPECT_TRUE(tasks.AutoSize);
    // Fourteen columns, of which only the first three are visible at first. CompletionDate stands
    // at 1 and 5 and CloseDate at 6 and 7, so a field name doesn't identify a column; its position
    // does. The fixed columns 0, 1 and 7 are exactly those with a header number, and exactly those
    // that can't be sorted or grouped. The first has an empty field name.
    ExpectColumns(tasks, {
                             {u"", 626, 8, 21.0, false, false, false, true},
                             {u"CompletionDate", 315, 3, 18.0, false, false, false, true},
                             {u"Title", 0, 2, 200.0, false, true, true, false},
                             {u"StartDate", 0, 5, 60.0, true, true, true, false},
                             {u"DueDate", 0, 5, 60.0, true, true, true, false},
                             {u"CompletionDate", 0, 5, 60.0, true, true, true, false},
                             {u"CloseDate", 0, 5, 60.0, true, true, true, false},
                             {u"CloseDate", 320, 3, 18.0, true, false, false, true},
                             {u"Priority", 0, 4, 30.0, true, true, true, false},
                             {u"TaskState", 0, 4, 60.0, true, true, true, false},
                             {u"Categories", 0, 6, 60.0, true, true, true, false},
                             {u"CompletionPercentage", 0, 4, 35.0, true, true, true, false},
                             {u"AccessLevel", 0, 4, 60.0, true, true, true, false},
                             {u"Participants", 0, 1, 60.0, true, true, true, false},
                         });

    TwUsersBrowserConfig users;
    EXPECT_EQ(Narrow(users.CreateField), "Name");
    ASSERT_EQ(users.SortInfos.GetLength(), 1u);
    EXPECT_EQ(Narrow(users.SortInfos.At<TwSortInfo>(0).Field), "Name");
    // Unlike the task columns, all four are visible, sortable and groupable, none is fixed, and
    // each has a header number.
    ExpectColumns(users, {
                             {u"IsAdministrator", 625, 3, 50.0, false, true, true, false},
                             {u"Name", 617, 2, 150.0, false, true, true, false},
                             {u"Login", 618, 2, 50.0, false, true, true, false},
                             {u"Password", 619, 7, 50.0, false, true, true, false},
                         });
}

// The stamp and count that open every record in the stream.
struct Stamp {
    // Holds the version without the top bit, as StampOf masks it off.
    uint32_t version;
    uint16_t count;
};
// Writes the object to memory and reads back just the first ten bytes: version, format word and
// property count. The rest of the record is left unread, so the helper works for any class.
Stamp StampOf(const TwObject& object) {
    MemoryStream out;
    // Set before writing, so that the record is written for a definite stream version.
    out.SetVersion(kTwStreamVersion);
    // A fatal assertion is not possible in a function that returns a value, so after a failed
    // write the reads below still run and their numbers mean nothing.
    EXPECT_TRUE(object.WriteTo(out));
    // A second stream over the written bytes, so that reading starts at the beginning of the
    // record.
    MemoryStream in(out.Bytes());
    Stamp s;
    // The mask keeps the low 31 bits. The class versions lie below 2147483648, so a value such as
    // 1998060701 comes through unchanged.
    s.version = in.ReadUInt32() & 0x7FFFFFFF;
    // The value is not needed, but the read moves the position from byte 4 to byte 8, where the
    // count starts.
    in.ReadUInt32();  // format word
    s.count = in.ReadUInt16();
    return s;
}

TEST_F(ClassTablesTest, StreamStampsFollowTheClass) {
    TwComboViewOptions combo;
    // Five is the number of rows in the class's own table; with Name, Uid and Modifiable it would
    // be eight.
    EXPECT_EQ(StampOf(combo).count, 5) << "the named part is not stored";
    EXPECT_EQ(StampOf(combo).version, 1998060701u);

    TwTaskBrowserConfig task;
    TwBrowserConfig plain;
    // The plain configuration gets the sort order, columns and create field of the task one, so
    // that the differing stamps below can only come from the class and not from the contents.
    plain.SortInfos = task.SortInfos;
    plain.Columns = task.Columns;
    plain.CreateField = task.CreateField;
    EXPECT_EQ(StampOf(task).version, 1998092801u);
    EXPECT_EQ(StampOf(plain).version, 1998071901u);
    // The new object has no ScheduleFinish, yet all twelve properties are counted, so an absent
    // optional value still takes its place. That the class version is 12 as well is a coincidence;
    // this line checks the count.
    EXPECT_EQ(StampOf(TwOptions()).count, 12);
}

}  // namespace
