// Frame filters: conditions of a frame and its ancestors reach the live queries opened in it,
// also the ranges of a date-range query, and follow every change of a filter set.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "datastore/daterangequery.h"
#include "datastore/filelocations.h"
#include "datastore/tidecoreregistrar.h"
#include "frames/twframe.h"
#include "objectmodel/items/event.h"
#include "options/filteroptions.h"
#include "platform/win/uiwindow.h"

namespace {

// Builds small frame trees, sets title filters on them and reads back the conditions that arrive
// in live queries. A filter set on a frame applies to queries opened in that frame or below it,
// and a later change is pushed into queries already open. The frame class here adds only a window
// and its place in the tree; the fixture supplies registered classes and a private options folder,
// which must exist before a test body runs.
class PlainFrame final : public TwFrame {
  public:
    explicit PlainFrame(TwFrame* parent = nullptr) : TwFrame(parent, nullptr), window_(nullptr) {
        if (parent)
            parent->AddChild(this);
    }
    ~PlainFrame() override {
        // The parent is called from the child's destructor, so it must outlive the child. The
        // tests get this by declaring root before pane, as locals are destroyed in reverse order.
        if (GetParent())
            GetParent()->RemoveChild(this);
    }
    UiWindow* GetWindow() override { return &window_; }

  private:
    UiWindow window_;
};

TwEventFilterOptions Filter(const char16_t* title) {
    TwEventFilterOptions filter;
    filter.Title = title;
    return filter;
}

std::vector<std::string> Values(const TwSequence& conditions) {
    std::vector<std::string> out;
    for (size_t i = 0; i < conditions.GetLength(); ++i) {
        const auto& c = conditions.At<TwPropertyQuery>(i);
        // A value that yields no string gives null and is listed as "?", so a mismatch shows up in
        // the comparison instead of a null dereference.
        const ZepString* text = c.Value.As<ZepString>(c.Value.GetType());
        out.push_back(c.PropertyName.ToUtf8() + "=" + (text ? text->ToUtf8() : "?"));
    }
    return out;
}

class FiltersTest : public ::testing::Test {
  protected:
    // The options the filters read live in a folder of the test's own.
    void SetUp() override {
        TwRegisterTidecore();
        // The process id keeps test processes running at the same time out of each other's folder.
        dir_ = std::filesystem::temp_directory_path() / ("tw-filters-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        TwSetConfigDir(ZepString::FromUtf8(dir_.string()));
        TwSetDataDir(ZepString::FromUtf8(dir_.string()));
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload reports failure without throwing, so a failed cleanup does not
        // fail the test.
        std::filesystem::remove_all(dir_, ec);
    }
    std::filesystem::path dir_;
};

TEST_F(FiltersTest, AncestorsConditionsReachTheQueryAndFollowChanges) {
    PlainFrame root;
    PlainFrame pane(&root);
    auto outer = Filter(u"report");
    root.SetFilterOptions(&outer);
    auto query = ZepRef<TwLiveQuery>::Make(nullptr, u"Recurring.Client.Rights.Events", u"cal",
                                           TwEvent::StaticClass(), nullptr);
    pane.ApplyFilter(*query);
    EXPECT_EQ(Values(query->GetConditions()).size(), 1u);
    {
        auto inner = Filter(u"weekly");
        pane.SetFilterOptions(&inner);
    }  // the frame keeps its own copy: the set given may go
    // The frame's own condition comes first, then its parent's. Changing root below replaces only
    // the second one, in a query that was opened through pane.
    EXPECT_EQ(Values(query->GetConditions()),
              (std::vector<std::string>{"Title=weekly", "Title=report"}));
    auto changed = Filter(u"monthly");
    root.SetFilterOptions(&changed);
    EXPECT_EQ(Values(query->GetConditions()),
              (std::vector<std::string>{"Title=weekly", "Title=monthly"}));
}

TEST_F(FiltersTest, AnEqualFilterDoesNotRefilterAndADeadQueryIsDropped) {
    PlainFrame root;
    auto a = Filter(u"report");
    root.SetFilterOptions(&a);
    auto query = ZepRef<TwLiveQuery>::Make(nullptr, u"Recurring.Client.Rights.Events", u"cal",
                                           TwEvent::StaticClass(), nullptr);
    root.ApplyFilter(*query);
    // Emptying the list by hand makes a re-filter visible: it would put Title=report back, so a
    // length of 0 afterwards proves that none ran.
    query->SetConditions(TwSequence(TwPropertyQuery::StaticClass()));  // marks it
    TwEventFilterOptions same = a;  // equal content, Uid included
    root.SetFilterOptions(&same);
    EXPECT_EQ(query->GetConditions().GetLength(), 0u) << "equal content: no re-filter";
    // This drops the test's only reference. The frame must not keep the query alive, and the next
    // real filter change clears its entry, bringing the count to 0.
    query = nullptr;
    auto other = Filter(u"other");
    root.SetFilterOptions(&other);
    EXPECT_EQ(root.GetLiveQueryCount(), 0u);
}

TEST_F(FiltersTest, DateRangeQueriesCarryTheFrameFilterBeforeTheirDates) {
    PlainFrame root;
    auto filter = Filter(u"report");
    root.SetFilterOptions(&filter);
    TwDateRangeQuery ranges(nullptr, u"Recurring.Client.Rights.Events", u"cal",
                            TwEvent::StaticClass(), nullptr, &root, nullptr);
    // Two dates this far apart stay separate ranges, each with a live query of its own registered
    // at root, hence the count of 2. The condition list holds the frame's title filter alone; the
    // dates do not appear in it.
    ranges.MergeDates({CalDate(2026, 6, 1), CalDate(2026, 8, 1)});
    ASSERT_EQ(ranges.GetRangeCount(), 2u);
    EXPECT_EQ(Values(ranges.GetRange(0).GetConditions()),
              (std::vector<std::string>{"Title=report"}));
    EXPECT_EQ(root.GetLiveQueryCount(), 2u);
    ranges.Clear();
}

}  // namespace
