// Behaviour of the option records beyond their tables: construction-day date lists, copies
// that stream byte for byte like their sources, and records that read back equal.
#include <gtest/gtest.h>

#include <vector>

#include "objectmodel/classstamp.h"
#include "options/runningoptions.h"
#include "options/tests/optionstestsetup.h"
#include "platform/base/clock.h"
#include "platform/base/memorystream.h"

namespace {

// RegisterAll runs before each case, so the record classes are registered before a case constructs
// its first record.
class RecordsTest : public ::testing::Test {
  protected:
    void SetUp() override { optionstests::RegisterAll(); }
};

// Sets the version before writing, so that two byte vectors can be compared as products of the
// same stream format. A failed write is reported by an EXPECT only, and the bytes gathered so far
// are still returned.
std::vector<uint8_t> Bytes(const TwObject& object) {
    MemoryStream out;
    out.SetVersion(kTwStreamVersion);
    EXPECT_TRUE(object.WriteTo(out));
    return out.Bytes();
}

// Reads under the same version that Bytes wrote with. The ASSERT leaves this helper alone, so
// after a failed read the calling case still goes on to its own comparisons.
template <class T>
void ReadBack(const TwObject& written, T& read) {
    MemoryStream in(Bytes(written));
    in.SetVersion(kTwStreamVersion);
    ASSERT_TRUE(read.ReadFrom(in));
}

std::vector<uint32_t> Dates(const TwSequence& list) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < list.GetLength(); ++i)
        out.push_back(list.At<TwViewDateObject>(i).Date);
    return out;
}

TEST_F(RecordsTest, DateListsOfTheDayOfConstruction) {
    // The month list starts from the clock's day and steps by whole weeks. From 25 December the
    // steps cross the year's end: seven days on is 19990101, which adding 7 to the packed number
    // 19981225 would not give.
    ManualClock clock(DateTime{CalDate(1998, 12, 25), ClockTime(10, 0)});
    ScopedClock use(clock);
    TwMonthViewOptions month;
    EXPECT_EQ(Dates(month.DateList),
              (std::vector<uint32_t>{19981225, 19990101, 19990108, 19990115}));
    // The day list starts from a fixed date, so the clock set above has no effect on it.
    TwDayViewOptions days;
    EXPECT_EQ(Dates(days.DateList),
              (std::vector<uint32_t>{19980504, 19980505, 19980506, 19980507, 19980508}));
}

TEST_F(RecordsTest, StylesOfTwoDaysDifferOnlyInMonthDatesAndUid) {
    ManualClock clock(DateTime{CalDate(2000, 3, 15), ClockTime(10, 0)});
    ScopedClock use(clock);
    TwEventStyleOptions first;
    // Moving the clock between the two constructions makes the month lists start on 20000315 and
    // 20000316.
    clock.SetNow(DateTime{CalDate(2000, 3, 16), ClockTime(10, 0)});
    TwEventStyleOptions second;
    EXPECT_FALSE(first.Equals(second));
    EXPECT_NE(first.Uid, second.Uid);
    EXPECT_FALSE(first.MonthViewOptionsSingleMonth.Equals(second.MonthViewOptionsSingleMonth));
    EXPECT_FALSE(first.MonthViewOptionsMultiWeek.Equals(second.MonthViewOptionsMultiWeek));
    // Levels the members found to differ. Equals then holds only if no other member depends on the
    // day or is unique to a record, so a new member of that kind makes this case fail.
    second.Uid = first.Uid;
    second.MonthViewOptionsSingleMonth = first.MonthViewOptionsSingleMonth;
    second.MonthViewOptionsMultiWeek = first.MonthViewOptionsMultiWeek;
    EXPECT_TRUE(first.Equals(second));
}

TEST_F(RecordsTest, CopiesStreamLikeTheirSources) {
    TwEventStyleOptions event;
    auto* color = static_cast<TwViewCategoryColorObject*>(
        event.EventViewOptions.CategoryColorList.InsertNew(0));
    color->Category = u"Home";
    color->Color = 0x00FF00;
    // The copy is taken after the list entry was added, so it has to carry the list's contents and
    // not just the plain fields.
    const TwEventStyleOptions eventCopy = event;
    EXPECT_EQ(Bytes(eventCopy), Bytes(event));

    TwTaskStyleOptions task;
    task.TaskBrowserConfig.Columns.At<TwBrowserColumnConfig>(3).Hidden = 0;
    const TwTaskStyleOptions taskCopy = task;
    EXPECT_EQ(Bytes(taskCopy), Bytes(task));
    // A copy keeps its source's Uid, unlike a second record built from scratch.
    EXPECT_EQ(taskCopy.Uid, task.Uid);
}

TEST_F(RecordsTest, RunningOptionsReadBackEqualWithANewComboUid) {
    TwRunningOptions written;
    written.TaskFilter = u"overdue";
    const uint16_t priority = 2;
    written.EventFilterOptions.Priority.Set(&priority);
    written.CombinedViewOptions.Visibility = 5;
    written.CombinedViewOptions.CalendarWidth = 180;
    written.SmallCalendarOptions.ShowEvents = 1;
    written.InspectorDocked = 1;
    TwRunningOptions read;
    ReadBack(written, read);
    EXPECT_TRUE(read.Equals(written));
    // Both records were constructed separately, so equal Uids here were taken over from the
    // stream.
    EXPECT_EQ(read.TaskFilterOptions.Uid, written.TaskFilterOptions.Uid);
    EXPECT_EQ(read.TaskStyleOptions.Uid, written.TaskStyleOptions.Uid);
    EXPECT_EQ(read.EventFilterOptions.Uid, written.EventFilterOptions.Uid);
    EXPECT_EQ(read.EventStyleOptions.Uid, written.EventStyleOptions.Uid);
    // This Uid still differs after the read although Equals held above, so the comparison leaves
    // it out.
    EXPECT_NE(read.CombinedViewOptions.Uid, written.CombinedViewOptions.Uid);
    EXPECT_EQ(read.CombinedViewOptions.Visibility, 5);
}

TEST_F(RecordsTest, BrowserConfigurationsReadBackEqual) {
    TwTaskBrowserConfig written;
    auto* open = static_cast<TwOpenGroupInfo*>(written.OpenGroups.InsertNew(0));
    const uint16_t level = 3;
    open->GroupValue = TwAny(&level, TwUInt16Type::Instance());
    open->Level = 1;
    TwTaskBrowserConfig read;
    // Emptied first, so that the 14 columns counted below come from the stream and not from the
    // constructor.
    read.Columns.Clear();
    ReadBack(written, read);
    EXPECT_TRUE(read.Equals(written));
    EXPECT_EQ(read.Columns.GetLength(), 14u);

    TwBrowserConfig empty;
    TwBrowserConfig emptyRead;
    ReadBack(empty, emptyRead);
    EXPECT_TRUE(emptyRead.Columns.IsEmpty());
}

// Members by property name, as the views and dialogs reach them.
TEST_F(RecordsTest, PropertiesByName) {
    TwRunningOptions running;
    TwAny value;
    running.GetProperty(u"InspectorHeight", value);
    EXPECT_EQ(*value.As<uint16_t>(TwUInt16Type::Instance()), 155);
    // The pointer leads to the member inside running, not to a copy, which is why the write
    // through combo below shows up in running itself.
    TwObject* combo = running.GetObjectProperty(u"CombinedViewOptions");
    ASSERT_NE(combo, nullptr);
    // A fresh TwAny, because one still holding the height could not show that the lookup found
    // nothing.
    TwAny name;
    combo->GetProperty(u"Name", name);
    EXPECT_FALSE(name.HasValue()) << "the combined view's named part is no property";
    const uint16_t zero = 0;
    EXPECT_TRUE(combo->SetProperty(u"Visibility", TwAny(&zero, TwUInt16Type::Instance())));
    EXPECT_EQ(running.CombinedViewOptions.Visibility, 0);
}

}  // namespace
