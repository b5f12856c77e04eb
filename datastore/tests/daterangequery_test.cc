/*
 * Checks how a list of days becomes live queries over date ranges, and how several such queries
 * look like one to their listener. MergeDates creates the ranges without running them, so
 * RefreshAll must follow; Rebuild does both. Answers wait in a queue until Pump, after which the
 * log holds lines of flag, uid and title: 4 added, 8 and 16 before and after a change, 32 about to
 * go, 64 cleared, 128 end of answer. An event that falls in two ranges is held twice but shown
 * once.
 */
#include "datastore/daterangequery.h"

#include <gtest/gtest.h>

#include "datastore/tests/livequerytestsupport.h"

namespace {

using namespace livetest;
using Lines = std::vector<std::string>;

std::vector<CalDate> December(std::initializer_list<int> days) {
    std::vector<CalDate> out;
    for (int d : days)
        out.push_back(CalDate(1998, 12, d));
    return out;
}

class DateRangeTest : public LiveQueryTest {
  protected:
    TwDateRangeQuery& Make() {
        set = std::make_unique<TwDateRangeQuery>(ZepRef<XRemoteScheduleDataView>(view.Get()),
                                                 u"Recurring.Client.Rights.Events", u"cal",
                                                 TwEvent::StaticClass(), nullptr, &log);
        return *set;
    }
    void TearDown() override {
        // The set holds the view and a pointer to the log, so it goes before the base class takes
        // its fixture down.
        set.reset();
        LiveQueryTest::TearDown();
    }
    std::unique_ptr<TwDateRangeQuery> set;
};

TEST_F(DateRangeTest, DatesMergeIntoRangesWithGapsOfAtMostFifteenDays) {
    struct Row {
        const char* name;
        std::vector<CalDate> dates;
        std::vector<std::pair<uint32_t, uint32_t>> ranges;
    };
    // The gap counts the days strictly between two dates: 3 to 20 leaves 4 to 19, which is 16 and
    // splits; 1 to 17 leaves 2 to 16, which is 15 and joins.
    const std::vector<Row> rows = {
        {"16 days between: two ranges",
         December({1, 2, 3, 20}),
         {{19981201, 19981203}, {19981220, 19981220}}},
        {"15 days between: one range", December({1, 17}), {{19981201, 19981217}}},
        {"one date", December({5}), {{19981205, 19981205}}},
        {"no dates", {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TwDateRangeQuery& s = Make();
        s.MergeDates(row.dates);
        ASSERT_EQ(s.GetRangeCount(), row.ranges.size());
        for (size_t i = 0; i < row.ranges.size(); ++i) {
            EXPECT_EQ(s.GetRange(i).FromDate.Packed(), row.ranges[i].first);
            EXPECT_EQ(s.GetRange(i).ToDate.Packed(), row.ranges[i].second);
            EXPECT_EQ(s.GetRange(i).GetQueryId(), -1) << "created, not run";
        }
    }
}

TEST_F(DateRangeTest, OneClearAndOneEndOfAnswerForAllRanges) {
    view->items = {{"a", "A", At(1998, 12, 1, 9), At(1998, 12, 1, 10)},
                   {"b", "B", At(1998, 12, 20, 9), At(1998, 12, 20, 10)}};
    TwDateRangeQuery& s = Make();
    // 29 and 18 days lie between these dates, so none of them merge.
    s.Rebuild({CalDate(1998, 11, 1), CalDate(1998, 12, 1), CalDate(1998, 12, 20)});
    ASSERT_EQ(s.GetRangeCount(), 3u);
    EXPECT_EQ(log.Take(), (Lines{"64"}));
    Pump();
    EXPECT_EQ(log.Take(), (Lines{"4 b B", "4 a A", "128"})) << "ranges run from the last";

    // Running them again: each range clears, the view hears it once.
    s.RefreshAll();
    EXPECT_EQ(log.Take(), (Lines{"64"}));
    Pump();
    EXPECT_EQ(log.Take(), (Lines{"4 b B", "4 a A", "128"}));
}

TEST_F(DateRangeTest, AnEventInTwoRangesIsShownOnceAndItsCopyStandsIn) {
    // The event runs from the 2nd to the 21st and so meets both ranges, 1 to 3 and 20 to 20.
    view->items = {{"long", "Long", At(1998, 12, 2), At(1998, 12, 21)}};
    TwDateRangeQuery& s = Make();
    s.MergeDates(December({1, 2, 3, 20}));
    s.RefreshAll();
    Pump();
    // The last range answers first; the first range's copy then replaces its one.
    EXPECT_EQ(log.Take(), (Lines{"4 long Long", "32 long Long", "4 long Long", "128"}));
    EXPECT_NE(s.FindByUid(u"long"), nullptr);
    ZepString title;
    s.GetTitle(title, s.GetRange(0).GetObjectAt(0));
    EXPECT_EQ(title.ToUtf8(), "long");

    // A change reaches the view once, without the 8.
    view->Modify("long", "Longer");
    Pump();
    EXPECT_EQ(log.Take(), (Lines{"16 long Longer"}));

    // Removing it from the range that shows it brings the other range's copy.
    TwSequence removal(TwPropertySetUpdate::StaticClass());
    const Item gone{"long", "", {}, {}};
    FakeDataView::AppendUpdate(removal, kTwUpdateRemove, &gone);
    // The removal goes straight to the first range and leaves the view's item alone, so the second
    // range still holds its copy.
    s.GetRange(0).updateQuery(removal);
    Pump();
    EXPECT_EQ(log.Take(), (Lines{"32 long Longer", "4 long Longer"}));
    EXPECT_EQ(s.FindByUid(u"long"), s.GetRange(1).GetObjectAt(0));
}

// With a single range there is no second copy to reconcile, so the 8 before a change comes through
// as well.
TEST_F(DateRangeTest, OneRangePassesEverything) {
    view->items = {{"a", "A", At(1998, 12, 1, 9), At(1998, 12, 1, 10)}};
    TwDateRangeQuery& s = Make();
    s.MergeDates(December({1, 2}));
    s.RefreshAll();
    Pump();
    log.Take();
    view->Modify("a", "A2");
    Pump();
    EXPECT_EQ(log.Take(), (Lines{"8 a A", "16 a A2"}));
}

TEST_F(DateRangeTest, UpdateRebuildsOnlyWhenTheDatesLeaveTheRanges) {
    TwDateRangeQuery& s = Make();
    bool changed = false;
    s.Update(December({1, 2, 3, 20}), changed);
    EXPECT_TRUE(changed);
    ASSERT_EQ(s.GetRangeCount(), 2u);
    Pump();
    log.Take();
    const int created = view->created;

    // Leaving out the 2nd keeps each date inside a range and the first date the same, so the
    // queries stay.
    s.Update(December({1, 3, 20}), changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(view->created, created);
    EXPECT_TRUE(log.lines.empty());

    // With 10 added the gaps are 6 and 9 days, so 1 to 20 becomes one range.
    s.Update(December({1, 2, 3, 10, 20}), changed);  // 10 lies outside both ranges
    EXPECT_TRUE(changed);
    EXPECT_EQ(s.GetRangeCount(), 1u);
    // These dates all lie within 1 to 20; the start moving from 1 to 2 is what forces the rebuild.
    s.Update(December({2, 3, 10, 20}), changed);  // a new first date
    EXPECT_TRUE(changed);
    s.Update({}, changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(s.GetRangeCount(), 0u);
    s.Update({}, changed);
    EXPECT_FALSE(changed);
}

}  // namespace
