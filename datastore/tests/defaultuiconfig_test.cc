/*
 * Checks how an environment's options are turned into the interface description for its tasks,
 * events and task columns. The fixture fills one temporary environment with sort keys, a group and
 * a mix of usable and unusable columns, and registers a calendar server whose uid the environment
 * names. TwMakeDefaultUIConfiguration looks that server up: when it is found the cursors and
 * columns are filled, otherwise just the name and uid remain. The server list is shared by the
 * whole process, so the fixture takes its entry out again.
 */
#include "datastore/defaultuiconfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datastore/filelocations.h"
#include "datastore/moduleresources.h"
#include "objectmodel/propertyset.h"
#include "options/browserconfig.h"
#include "options/calendarserverpath.h"
#include "options/cursordescriptors.h"
#include "options/environment.h"
#include "options/options.h"
#include "options/tests/optionstempdir.h"
#include "options/tests/optionstestsetup.h"

namespace {

std::vector<std::string> Texts(const TwSequence& list) {
    std::vector<std::string> out;
    for (size_t i = 0; i < list.GetLength(); ++i)
        out.push_back(list.At<ZepString>(i).ToUtf8());
    return out;
}

// "<field> <width> <fixed><text> <header>" per column.
std::vector<std::string> Columns(const TwSequence& list) {
    std::vector<std::string> out;
    for (size_t i = 0; i < list.GetLength(); ++i) {
        const auto& c = list.At<TwColumnDescriptor>(i);
        // The descriptor's width is a whole number, so a configured 99.9 reads as 99.
        out.push_back(c.PropertyName.ToUtf8() + " " + std::to_string(c.Width) + " " +
                      (c.Fixed ? "F" : "-") + (c.ShowAsText ? "T" : "-") + " " + c.Header.ToUtf8());
    }
    return out;
}

// The defaults give a plain visible text column, so a row below states just what sets it apart. A
// header of 0 lets the field's own heading through, such as `State` for TaskState.
struct Column {
    const char16_t* field;
    uint16_t position;
    double width = 30.0;
    bool hidden = false;
    uint16_t displayType = kTwColumnText;
    bool fixed = false;
    uint16_t header = 0;
};

class UIConfigurationTest : public testing::Test {
  protected:
    void SetUp() override {
        optionstests::RegisterAll();
        // Set before TwOptions::Get is called below, so the test works against its temporary
        // folder.
        TwSetConfigDir(dir.Dir());
        TwCalendarServerPath server;
        server.Uid = u"srv";
        TwOptions::Get().CalendarServers.InsertCopy(TwOptions::Get().CalendarServers.GetLength(),
                                                    &server);
        env.Name = u"Office";
        env.Uid = u"env-1";
        env.CalendarUid = u"anna";
        env.CalendarServerUid = u"srv";
        TwTaskBrowserConfig& style = env.RunningOptions.TaskStyleOptions.TaskBrowserConfig;
        // A new environment may come with its own sorting, grouping and columns; once cleared, the
        // lists hold the rows below alone.
        style.SortInfos.Clear();
        style.ThreadInfos.Clear();
        style.Columns.Clear();
        for (const auto& [field, ascending] : std::vector<std::pair<const char16_t*, bool>>{
                 {u"DueDate", true}, {u"Priority", false}}) {
            const TwSortInfo key(field, ascending);
            style.SortInfos.InsertCopy(style.SortInfos.GetLength(), &key);
        }
        const TwSortInfo group(u"Categories", true);
        style.ThreadInfos.InsertCopy(0, &group);
        // Seven columns are configured, three of which must drop out: Priority is hidden, one has
        // no field, and Description asks for position 9. DueDate and TaskState share position 1 to
        // test the tie.
        const std::vector<Column> columns = {
            {u"Title", 0, 99.9},
            {u"Priority", 1, 30, /*hidden=*/true},
            {u"", 1},
            {u"DueDate", 1, 45, false, /*displayType=*/3, /*fixed=*/true},
            {u"TaskState", 1},
            {u"Description", 9},
            {u"CompletionPercentage", 2, 20, false, kTwColumnText, false, /*header=*/503},
        };
        for (const Column& c : columns) {
            TwBrowserColumnConfig config;
            config.Field = c.field;
            config.Position = c.position;
            config.Width = c.width;
            config.Hidden = c.hidden;
            config.DisplayType = c.displayType;
            config.Fixed = c.fixed;
            config.Header = c.header;
            style.Columns.InsertCopy(style.Columns.GetLength(), &config);
        }
    }
    // The environment is a member and goes with the fixture, but the server sits in the global
    // options and would be seen by later tests.
    void TearDown() override { TwOptions::Get().RemoveCalendarServer(u"srv"); }

    optionstests::TempDir dir;
    TwEnvironmentOptions env{/*temporary=*/true};
};

TEST_F(UIConfigurationTest, DescribesTheEnvironmentsTasksEventsAndColumns) {
    TwUIConfiguration ui;
    TwMakeDefaultUIConfiguration(env, 0, ui);
    EXPECT_EQ(ui.Name, ZepString(u"Office"));
    EXPECT_EQ(ui.Uid, ZepString(u"env-1"));

    const TwCursorDescriptor& tasks = ui.TaskCursorDescriptor;
    EXPECT_EQ(tasks.ContainerName, ZepString(u"Client.Rights.Tasks"));
    EXPECT_EQ(tasks.ContainerUid, ZepString(u"anna"));
    EXPECT_EQ(tasks.ServerPathUid, ZepString(u"srv"));
    EXPECT_TRUE(tasks.TimeZoneUid.IsEmpty());
    ASSERT_EQ(tasks.Sorting.GetLength(), 2u);
    EXPECT_EQ(tasks.Sorting.At<TwSortInfo>(1).Field, ZepString(u"Priority"));
    EXPECT_FALSE(tasks.Sorting.At<TwSortInfo>(1).Ascending);
    ASSERT_EQ(tasks.Grouping.GetLength(), 1u);
    // The expected length comes from MakeQuery on the same options, so the check does not depend
    // on how many conditions the default filter has.
    TwSequence filter(TwPropertyQuery::StaticClass());
    env.RunningOptions.TaskFilterOptions.MakeQuery(filter, 0);
    EXPECT_EQ(tasks.Filter.GetLength(), filter.GetLength());
    // Categories comes from the grouping and Priority from the sorting, though it has no visible
    // column; DueDate is wanted by both the sorting and a column.
    EXPECT_EQ(Texts(tasks.Fields),
              (std::vector<std::string>{"CompletionPercentage", "TaskState", "Title", "Categories",
                                        "DueDate", "Priority", "Uid"}))
        << "each field once, Uid last";

    const TwCursorDescriptor& events = ui.EventCursorDescriptor;
    EXPECT_EQ(events.ContainerName, ZepString(u"Client.Rights.Events"));
    EXPECT_EQ(events.ContainerUid, ZepString(u"anna"));
    EXPECT_EQ(events.ServerPathUid, ZepString(u"srv"));
    EXPECT_EQ(Texts(events.Fields),
              (std::vector<std::string>{"StartDate", "EndDate", "DayEvent", "Title"}));
    EXPECT_EQ(events.Sorting.GetLength(), 0u);

    // Hidden, unnamed and out-of-range columns are left out; two at one position come the
    // later-configured first.
    EXPECT_EQ(
        Columns(ui.TaskStyleDescriptor.Columns),
        (std::vector<std::string>{"Title 99 -T Title", "TaskState 30 -T State", "DueDate 45 F- Due",
                                  "CompletionPercentage 20 -T " + TwModuleString(503).ToUtf8()}));
}

TEST_F(UIConfigurationTest, UnknownServerLeavesOnlyNameAndUid) {
    // No server in the options has this uid, so the lookup fails.
    env.CalendarServerUid = u"removed";
    TwUIConfiguration ui;
    // Filled beforehand to prove that the call empties a reused object and does not just leave it
    // alone.
    ui.TaskCursorDescriptor.ContainerName = u"stale";
    TwMakeDefaultUIConfiguration(env, 0, ui);
    EXPECT_EQ(ui.Name, ZepString(u"Office"));
    EXPECT_TRUE(ui.TaskCursorDescriptor.ContainerName.IsEmpty());
    EXPECT_EQ(ui.TaskCursorDescriptor.Fields.GetLength(), 0u);
    EXPECT_TRUE(ui.EventCursorDescriptor.ContainerName.IsEmpty());
    EXPECT_EQ(ui.TaskStyleDescriptor.Columns.GetLength(), 0u);
}

TEST_F(UIConfigurationTest, AdapterOwnsAFilledConfiguration) {
    ZepRef<TwPropertySet> set = TwMakeUIConfigurationAdapter(env);
    ASSERT_TRUE(set);
    // The pointer belongs to the adapter and is good only while `set` lives.
    const auto* ui = dynamic_cast<const TwUIConfiguration*>(set->GetObject());
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->Name, ZepString(u"Office"));
    EXPECT_EQ(ui->EventCursorDescriptor.Fields.GetLength(), 4u);
}

}  // namespace
