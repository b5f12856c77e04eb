// The options file: the built-in defaults for a missing, empty or unusable schedule.cfg, and a
// populated options object saved and read back.
#include "options/optionsfile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "datastore/moduleresources.h"
#include "datastore/preparestorage.h"
#include "objectmodel/classstamp.h"
#include "options/tests/optionstempdir.h"
#include "options/tests/optionstestsetup.h"
#include "platform/base/memorystream.h"
#include "platform/ctl/localeweek.h"

namespace {

using optionstests::Narrow;
using optionstests::TempDir;

// Loads and saves TwOptions through storage files in a folder made for the running test. SetUp
// registers the types first; a test then puts a file in place, or leaves it out, and loads it. The
// result is held against ExpectBuiltInDefaults or against the object that was saved. Populated
// builds the rich object on top of the built-in defaults, so a change to the order of those
// defaults has to be carried into both helpers.
class OptionsFileTest : public ::testing::Test {
  protected:
    // Runs before each test of the fixture, so within one process the registration is repeated and
    // has to bear that.
    void SetUp() override { optionstests::RegisterAll(); }

    // Reads the raw bytes past the storage layer. A file that can't be opened gives an empty
    // string, not an error, so a check that some text is absent needs a second check that proves
    // the file was read.
    std::string FileBytes(const char* name) const {
        std::ifstream in(dir_.Path() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // An absent stream must still report kStorageOk; only the return value tells it from a present
    // one. The error starts at -1 so that a null file, which skips HasStream, fails the
    // expectation instead of passing for a plain "no".
    bool HasConfigStream(const char* name) const {
        auto file = TwPrepareStorageFile(dir_.File(name));
        int error = -1;
        const bool has = file && file->HasStream(kTwOptionsStream, error);
        EXPECT_EQ(error, kStorageOk) << name;
        return has;
    }

    // Built and destroyed with the fixture object, of which googletest makes a new one per test,
    // so no file carries over to the next test.
    TempDir dir_;
};

// The pointer leads into the environment's own list, so it is good only while that list stays
// alive and unchanged. The index goes straight through and has to be below the list's length.
const TwTaskStyleOptions* TaskStyle(const TwEnvironmentOptions& e, size_t i) {
    return &e.Templates.TaskStyleOptionsTemplates.At<TwTaskStyleOptions>(i);
}

// The built-in defaults, as a missing schedule.cfg gives them.
void ExpectBuiltInDefaults(TwOptions& o) {
    // The option counts days one higher than the locale function: a locale value of 0 has to
    // arrive here as 1, and 6 as 7.
    EXPECT_EQ(o.FirstWeekDay, PlatformLocaleFirstWeekday() + 1);
    EXPECT_EQ(o.WeekCountStart, PlatformLocaleWeekCountStart());
    EXPECT_EQ(Narrow(o.TimeZoneUid), "CET(Europe/Berlin)");
    EXPECT_EQ(Narrow(o.DefaultEnvironmentUid), "events");

    // A failing ASSERT leaves this helper only, not the test that called it. It stands here to
    // guard the access to element 0 on the next line.
    ASSERT_EQ(o.CalendarServers.GetLength(), 1u);
    const auto& local = o.CalendarServers.At<TwCalendarServerPath>(0);
    EXPECT_TRUE(local.Uid.IsEmpty());
    EXPECT_EQ(local.Name, TwModuleString(701));
    // The built-in server and its single calendar both go by an empty Uid, so an empty Uid is a
    // valid identity here and not a sign of missing data.
    ASSERT_EQ(local.Calendars.GetLength(), 1u);
    EXPECT_TRUE(local.Calendars.At<TwCalendarOptions>(0).ShowAlarms);
    EXPECT_TRUE(local.Calendars.At<TwCalendarOptions>(0).CalendarUid.IsEmpty());
    EXPECT_EQ(local.SharePort, 4243);

    // Pairs of string resource number and Uid in the order the lists must hold them; the empty
    // last row demands an empty list. The lists are held by reference, so the object itself is
    // examined.
    const struct {
        const TwSequence& list;
        std::vector<std::pair<uint16_t, const char*>> entries;
    } templates[] = {
        {o.Templates.TaskFilterOptionsTemplates,
         {{521, "notcompleted"}, {510, "duetoday"}, {511, "overdue"}}},
        {o.Templates.EventFilterOptionsTemplates, {{508, "notin"}}},
        {o.Templates.TaskStyleOptionsTemplates,
         {{513, "groupcategory"}, {519, "groupparticipant"}}},
        {o.Templates.EventStyleOptionsTemplates, {}},
    };
    for (const auto& t : templates) {
        ASSERT_EQ(t.list.GetLength(), t.entries.size());
        for (size_t i = 0; i < t.entries.size(); ++i) {
            // The lists hold different option classes, so the comparison goes through
            // TwNamedOptions, which supplies the Name and Uid they have in common.
            const auto* named = static_cast<const TwNamedOptions*>(t.list.Get(i));
            EXPECT_EQ(named->Name, TwModuleString(t.entries[i].first));
            EXPECT_EQ(Narrow(named->Uid), t.entries[i].second);
        }
    }
    // Position 2 relies on the order just checked: notcompleted, duetoday, overdue.
    const auto& overdue = o.Templates.TaskFilterOptionsTemplates.At<TwTaskFilterOptions>(2);
    ASSERT_EQ(overdue.Conditions.GetLength(), 3u);
    EXPECT_EQ(overdue.Conditions.At<TwPropertyQuery>(0).Operator, 32);
    // TwAny takes the address of a value together with its type, so the zero has to be a real
    // uint16_t variable to fit TwUInt16Type.
    const uint16_t zero = 0;
    EXPECT_TRUE(overdue.Conditions.At<TwPropertyQuery>(0).Value.Equals(
        TwAny(&zero, TwUInt16Type::Instance())));
    EXPECT_EQ(overdue.Conditions.At<TwPropertyQuery>(2).Operator, 0x4004);
    const auto& dueToday = o.Templates.TaskFilterOptionsTemplates.At<TwTaskFilterOptions>(1);
    // The property is optional, and its value is dereferenced on the next line, so a missing one
    // must end the helper here.
    ASSERT_TRUE(dueToday.DateProperty.HasValue());
    EXPECT_EQ(Narrow(*static_cast<const ZepString*>(dueToday.DateProperty.Get())), "DueDate");
    EXPECT_EQ(dueToday.DateOperator, 2);
    const auto& byCategory = o.Templates.TaskStyleOptionsTemplates.At<TwTaskStyleOptions>(0);
    // Grouping is checked through ThreadInfos, whereas the order of the duelist style further down
    // is checked through SortInfos.
    ASSERT_EQ(byCategory.TaskBrowserConfig.ThreadInfos.GetLength(), 1u);
    EXPECT_EQ(Narrow(byCategory.TaskBrowserConfig.ThreadInfos.At<TwSortInfo>(0).Field),
              "Categories");

    // Tasks come first and events second. Populated and the read-back test address environments by
    // these positions, and the default Uid "events" names the second one.
    ASSERT_EQ(o.Environments.GetLength(), 2u);
    auto& tasks = o.Environments.At<TwEnvironmentOptions>(0);
    auto& events = o.Environments.At<TwEnvironmentOptions>(1);
    EXPECT_EQ(Narrow(tasks.Uid), "tasks");
    EXPECT_EQ(tasks.Name, TwModuleString(504));
    EXPECT_EQ(Narrow(tasks.Type), "task");
    EXPECT_EQ(Narrow(events.Uid), "events");
    EXPECT_EQ(events.Name, TwModuleString(503));
    EXPECT_EQ(Narrow(events.Type), "event");
    EXPECT_FALSE(tasks.IsTemporary() || events.IsTemporary());

    // DefaultEnvironment is an object beside the Environments list, so a loop over the list alone
    // would miss it. In all three, style 0 is the standard one and can't be modified.
    for (TwEnvironmentOptions* e : {&tasks, &events, &o.DefaultEnvironment}) {
        EXPECT_EQ(Narrow(e->RunningOptions.TaskStyle), "DefaultTaskStyle");
        EXPECT_EQ(Narrow(e->RunningOptions.EventStyle), "DefaultEventStyle");
        EXPECT_FALSE(TaskStyle(*e, 0)->Modifiable);
        EXPECT_EQ(TaskStyle(*e, 0)->Name, TwModuleString(505));
        EXPECT_TRUE(e->CalendarUid.IsEmpty() && e->CalendarServerUid.IsEmpty());
    }
    EXPECT_EQ(events.Templates.TaskStyleOptionsTemplates.GetLength(), 1u);
    EXPECT_EQ(events.RunningOptions.CombinedViewOptions.Visibility, 7);
    ASSERT_EQ(tasks.Templates.TaskStyleOptionsTemplates.GetLength(), 2u);
    EXPECT_EQ(tasks.RunningOptions.CombinedViewOptions.Visibility, 1);
    // The standard task style of a task folder shows start, due date and priority.
    const auto& standardColumns = TaskStyle(tasks, 0)->TaskBrowserConfig.Columns;
    // Columns are addressed by position; a column inserted ahead of these shifts the numbers here
    // and in the duelist checks below.
    EXPECT_FALSE(standardColumns.At<TwBrowserColumnConfig>(3).Hidden);  // StartDate
    EXPECT_FALSE(standardColumns.At<TwBrowserColumnConfig>(4).Hidden);  // DueDate
    EXPECT_FALSE(standardColumns.At<TwBrowserColumnConfig>(8).Hidden);  // Priority
    EXPECT_TRUE(standardColumns.At<TwBrowserColumnConfig>(9).Hidden);   // TaskState
    const TwTaskStyleOptions* due = TaskStyle(tasks, 1);
    EXPECT_EQ(Narrow(due->Uid), "duelist");
    EXPECT_EQ(due->Name, TwModuleString(514));
    ASSERT_EQ(due->TaskBrowserConfig.SortInfos.GetLength(), 1u);
    EXPECT_EQ(Narrow(due->TaskBrowserConfig.SortInfos.At<TwSortInfo>(0).Field), "DueDate");
    // The reverse of the standard style, where column 9 is hidden and column 3 shown. This tells
    // the two column sets apart.
    EXPECT_FALSE(due->TaskBrowserConfig.Columns.At<TwBrowserColumnConfig>(9).Hidden);
    EXPECT_TRUE(due->TaskBrowserConfig.Columns.At<TwBrowserColumnConfig>(3).Hidden);

    EXPECT_EQ(o.DefaultEnvironment.Name, TwModuleString(503));
    EXPECT_EQ(Narrow(o.DefaultEnvironment.Type), "event");
}

// The plain load reports the missing file with false and leaves the fallback to
// TwLoadOptionsOrDefaults, which then fills the same object.
TEST_F(OptionsFileTest, MissingFileGivesTheBuiltInDefaultsAndWritesNothing) {
    TwOptions o;
    EXPECT_FALSE(TwLoadOptions(o, dir_.File("schedule.cfg")));
    TwLoadOptionsOrDefaults(o, dir_.File("schedule.cfg"));
    ExpectBuiltInDefaults(o);
    // HasConfigStream goes through TwPrepareStorageFile, which other tests use to make a new
    // storage, so it belongs after the loads that need the file to be missing.
    EXPECT_FALSE(HasConfigStream("schedule.cfg"));
}

// Zero bytes count as nothing read and bring the defaults. A single byte is already enough to stop
// them, as the cut of 1 in DamagedStreamsKeepWhatWasRead shows.
TEST_F(OptionsFileTest, EmptyConfigStreamGivesTheDefaults) {
    ASSERT_EQ(TwPrepareStorageFile(dir_.File("schedule.cfg"))->WriteStream(kTwOptionsStream, {}),
              0);
    TwOptions o;
    TwLoadOptionsOrDefaults(o, dir_.File("schedule.cfg"));
    ExpectBuiltInDefaults(o);
}

// Here the storage itself opens and holds data, but under another stream name, so the choice of
// defaults must hang on the options stream and not on the file being there.
TEST_F(OptionsFileTest, StorageWithoutTheConfigStreamGivesTheDefaults) {
    const uint8_t other[] = {1, 2, 3};
    ASSERT_EQ(TwPrepareStorageFile(dir_.File("schedule.cfg"))->WriteStream("other", other), 0);
    TwOptions o;
    TwLoadOptionsOrDefaults(o, dir_.File("schedule.cfg"));
    ExpectBuiltInDefaults(o);
}

TEST_F(OptionsFileTest, ForeignFileIsMovedAsideAndTheDefaultsUsed) {
    const std::string garbage(1000, '\x5a');
    // The stream object is a temporary: it is flushed and closed at the end of this statement, so
    // the full 1000 bytes are on disk before the load.
    std::ofstream(dir_.Path() / "schedule.cfg", std::ios::binary) << garbage;
    TwOptions o;
    TwLoadOptionsOrDefaults(o, dir_.File("schedule.cfg"));
    ExpectBuiltInDefaults(o);
    EXPECT_EQ(FileBytes("schedule.cfg.unusable"), garbage);
    // With the foreign file renamed, its old name is free, and saving there has to produce a
    // proper storage again.
    EXPECT_TRUE(TwSaveOptions(o, dir_.File("schedule.cfg")));
    EXPECT_TRUE(HasConfigStream("schedule.cfg"));
}

// Sets values at many depths: plain fields, an optional date, a typed any and entries of nested
// lists. The result has two servers and three environments, and the tests rely on those positions.
TwOptions Populated() {
    TwOptions o;
    // Has to come first: the server inserted at 1 and the environment fetched at 0 both need the
    // default entries.
    o.ApplyBuiltInDefaults();
    o.ServiceName = u"My schedule";
    o.FirstWeekDay = 7;
    DateTime finish{CalDate(2000, 3, 15), ClockTime(9, 30)};
    o.ScheduleFinish.Set(&finish);
    auto* server = static_cast<TwCalendarServerPath*>(o.CalendarServers.InsertNew(1));
    server->Name = u"Office";
    server->ServerURL = u"zep://office:4243";
    server->Login = u"anna";
    // The umlaut takes the text beyond ASCII, while its ASCII start is what the read-back test
    // searches for in the file.
    server->Password = u"s3cret-Pässword";
    server->ShareCalendar = 1;
    server->SharePort = 5000;
    auto& tasks = o.Environments.At<TwEnvironmentOptions>(0);
    tasks.RunningOptions.TaskFilter = u"overdue";
    tasks.RunningOptions.TaskFilterOptions.Categories = u"Work";
    const uint16_t status = 3;
    tasks.RunningOptions.TaskFilterOptions.Status.Set(&status);
    tasks.RunningOptions.InspectorVisible = 1;
    auto* group = static_cast<TwOpenGroupInfo*>(
        tasks.RunningOptions.TaskStyleOptions.TaskBrowserConfig.OpenGroups.InsertNew(0));
    const ZepString work(u"Work");
    group->GroupValue = TwAny(&work, TwUStringType::Instance());
    group->Level = 1;
    auto* color = static_cast<TwViewCategoryColorObject*>(
        o.DefaultEnvironment.RunningOptions.EventStyleOptions.EventViewOptions.CategoryColorList
            .InsertNew(0));
    color->Category = u"Home";
    color->Color = 0xFF8000;
    // Lands at index 2, behind tasks and events, where the read-back test looks for "srv". It
    // follows the last use of tasks, a reference into the list that grows here.
    o.AddEventEnvironment(false, ZepString(u"srv"), ZepString(u"cal"));
    return o;
}

TEST_F(OptionsFileTest, PopulatedOptionsReadBackEqual) {
    const TwOptions saved = Populated();
    ASSERT_TRUE(TwSaveOptions(saved, dir_.File("schedule.cfg")));

    TwOptions read;
    ASSERT_TRUE(TwLoadOptions(read, dir_.File("schedule.cfg")));
    // The combined view's named part is not stored; give the read one the saved Uids.
    for (size_t i = 0; i < read.Environments.GetLength(); ++i)
        read.Environments.At<TwEnvironmentOptions>(i).RunningOptions.CombinedViewOptions.Uid =
            saved.Environments.At<TwEnvironmentOptions>(i).RunningOptions.CombinedViewOptions.Uid;
    // The loop covers the Environments list only; the default environment needs the same treatment
    // before Equals can hold.
    read.DefaultEnvironment.RunningOptions.CombinedViewOptions.Uid =
        saved.DefaultEnvironment.RunningOptions.CombinedViewOptions.Uid;
    EXPECT_TRUE(read.Equals(saved));
    const auto& server = read.CalendarServers.At<TwCalendarServerPath>(1);
    EXPECT_EQ(server.Password, ZepString(u"s3cret-Pässword"));
    EXPECT_EQ(Narrow(read.Environments.At<TwEnvironmentOptions>(2).CalendarServerUid), "srv");

    // The password is scrambled in the file.
    EXPECT_EQ(FileBytes("schedule.cfg").find("s3cret"), std::string::npos);
    // The counterpart of the password search: finding the URL proves that the file was read and
    // that its text can be found as narrow bytes. Without it, the search above would pass on an
    // empty string too.
    EXPECT_NE(FileBytes("schedule.cfg").find("zep://office"), std::string::npos);
}

// The saved object never got the built-in defaults, so its lists are empty by choice. Loading must
// respect that and not refill them; "UTC" in place of the default zone shows that the stored data
// was used.
TEST_F(OptionsFileTest, AnEmptyEnvironmentListStaysEmpty) {
    TwOptions saved;
    saved.TimeZoneUid = u"UTC";
    ASSERT_TRUE(TwSaveOptions(saved, dir_.File("schedule.cfg")));
    TwOptions read;
    TwLoadOptionsOrDefaults(read, dir_.File("schedule.cfg"));
    EXPECT_TRUE(read.Environments.IsEmpty());
    EXPECT_TRUE(read.CalendarServers.IsEmpty());
    EXPECT_EQ(Narrow(read.TimeZoneUid), "UTC");
}

// Cut or spoiled streams: never a crash, what was read stays and no default is added.
TEST_F(OptionsFileTest, DamagedStreamsKeepWhatWasRead) {
    MemoryStream whole;
    // The version is set before writing, so that the bytes are produced for the same stream
    // version as the one named here.
    whole.SetVersion(kTwStreamVersion);
    ASSERT_TRUE(Populated().WriteTo(whole));
    const std::vector<uint8_t>& bytes = whole.Bytes();
    // Three cuts fall at fixed places near the start and three scale with the stream, down to the
    // loss of just the final byte.
    for (size_t cut :
         {size_t{1}, size_t{9}, size_t{12}, bytes.size() / 3, bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
        ASSERT_EQ(TwPrepareStorageFile(dir_.File("cut.cfg"))->WriteStream(kTwOptionsStream, part),
                  0);
        TwOptions read;
        TwLoadOptionsOrDefaults(read, dir_.File("cut.cfg"));
        // Once anything was read, no default is added: a cut stamp leaves the class defaults.
        if (cut <= 12) {
            // These short cuts end before the time zone is reached, so the field keeps the empty
            // value of a new TwOptions, not the built-in "CET(Europe/Berlin)".
            EXPECT_TRUE(read.TimeZoneUid.IsEmpty());
            EXPECT_TRUE(read.Environments.IsEmpty());
        }
    }
    // Spreads at most 23 damaged positions over the stream. With 2300 bytes the step is 101 and
    // the offsets run 0, 101, up to 2222; the added 1 keeps the step above zero for short streams.
    for (size_t at = 0; at < bytes.size(); at += bytes.size() / 23 + 1) {
        std::vector<uint8_t> spoiled = bytes;
        // XOR with a nonzero constant changes the byte whatever it was: 0x00 becomes 0xA5, and
        // 0xA5 becomes 0x00.
        spoiled[at] ^= 0xA5;
        ASSERT_EQ(
            TwPrepareStorageFile(dir_.File("bad.cfg"))->WriteStream(kTwOptionsStream, spoiled), 0);
        TwOptions read;
        // Nothing is compared afterwards, since a changed byte may still read as a valid value;
        // the load only has to return.
        TwLoadOptionsOrDefaults(read, dir_.File("bad.cfg"));
    }
}

// The parent folder doesn't exist, and saving must answer with false.
TEST_F(OptionsFileTest, SavingIntoAnUnusablePlaceChangesNothing) {
    TwOptions o;
    EXPECT_FALSE(TwSaveOptions(o, dir_.File("no-such-folder/schedule.cfg")));
}

}  // namespace
