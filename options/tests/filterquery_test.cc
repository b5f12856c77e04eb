// The filter-to-query builder: a table of filters, the day they are built on, and the
// conditions they append.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "objectmodel/datetypes.h"
#include "objectmodel/stringtypes.h"
#include "options/filteroptions.h"
#include "options/tests/optionstestsetup.h"
#include "platform/base/clock.h"

namespace {

using optionstests::Narrow;

// Builds queries from filters and compares the appended conditions one by one, in order. Each row
// of Cases changes a default filter; the main test sets the clock to the row's day, calls
// MakeQuery on an empty sequence and hands the result to ExpectConditions. The small helpers wrap
// expected values together with their type. The remaining tests check that existing conditions and
// the filter itself are left alone, which property index a condition gets, and that a built
// category pattern works in the matcher.
struct Expected {
    const char16_t* property;
    uint16_t op;
    // Left empty for a condition that carries no value.
    TwAny value;
};

TwAny Date(int y, int m, int d) {
    const CalDate date(y, m, d);
    return TwAny(&date, TwDateType::Instance());
}
TwAny U16(uint16_t v) {
    return TwAny(&v, TwUInt16Type::Instance());
}
TwAny Text(const char16_t* s) {
    const ZepString text(s);
    return TwAny(&text, TwUStringType::Instance());
}
// Category patterns are expected under this type and titles under the plain string type, although
// both are text.
TwAny Split(const char16_t* s) {
    const ZepString text(s);
    return TwAny(&text, TwSplitUStringType::Instance());
}

// Adds at the end, so conditions keep the order of the calls; MakeQuery is then expected to emit
// them in reverse.
void AddCondition(TwFilterOptions& f, const char16_t* property, uint16_t op, TwAny value = {}) {
    auto* q = static_cast<TwPropertyQuery*>(f.Conditions.InsertNew(f.Conditions.GetLength()));
    q->PropertyName = property;
    q->Operator = op;
    q->Value = value;
}

// Sets both halves, because a date operator without a property appends nothing.
void DateRange(TwFilterOptions& f, const char16_t* property, uint16_t op) {
    const ZepString name(property);
    f.DateProperty.Set(&name);
    f.DateOperator = op;
}

struct Case {
    const char* name;
    CalDate today;
    // Counts from Monday as 0, so 6 is Sunday. For Wednesday 15 March 2000 the week begins on the
    // 13th with 0 and on the 12th with 6.
    int firstWeekday;
    // Receives a newly built filter, so a row states only what differs from the defaults.
    std::function<void(TwTaskFilterOptions&)> setUp;
    std::vector<Expected> expected;
    bool asEvent = false;  // build with an event filter holding the same base values
};

// A day well inside its week and month; rows about month or year ends bring their own date.
const CalDate kWednesday(2000, 3, 15);

// Filter and query operators are separate number sets: 16 as DateOperator means this week, while
// 16 in a condition means on or after. Single days give one condition with operator 2. Weeks and
// months give two, the upper bound (0x4001) before the lower (16), both ends included. Months are
// taken whole, whatever today's day: from 31 March 2000, last month runs from 1 to 29 February,
// and from 31 December, next month falls in the new year.
std::vector<Case> Cases() {
    // Categories are taken last to first, stripped of blanks, and each becomes one alternative of
    // the pattern. The text after a trailing comma counts as well, so "A," gives two. Conditions
    // with operator 32 or 64 hold a number of days, which becomes a date: 3 days before 15 March
    // is the 12th. Such a condition is dropped when its value is not a number, as with the text
    // "3".
    return {
        {"default filter appends nothing", kWednesday, 0, [](auto&) {}, {}},
        {"title contains, case ignored",
         kWednesday,
         0,
         [](auto& f) { f.Title = u"Report"; },
         {{u"Title", 0x2008, Text(u"Report")}}},
        {"a blank title is a title",
         kWednesday,
         0,
         [](auto& f) { f.Title = u" "; },
         {{u"Title", 0x2008, Text(u" ")}}},
        {"priority bound",
         kWednesday,
         0,
         [](auto& f) {
             // The bound is an upper one: 0x4001 is also the operator that closes the date ranges,
             // so priorities up to 3 pass.
             const uint16_t p = 3;
             f.Priority.Set(&p);
         },
         {{u"Priority", 0x4001, U16(3)}}},
        {"yesterday on 2 March",
         CalDate(2000, 3, 2),
         0,
         [](auto& f) { DateRange(f, u"StartDate", 1); },
         {{u"StartDate", 2, Date(2000, 3, 1)}}},
        {"tomorrow",
         kWednesday,
         0,
         [](auto& f) { DateRange(f, u"StartDate", 4); },
         {{u"StartDate", 2, Date(2000, 3, 16)}}},
        {"today (2) and unknown operators (0, 3) alike",
         kWednesday,
         0,
         [](auto& f) { DateRange(f, u"DueDate", 2); },
         {{u"DueDate", 2, Date(2000, 3, 15)}}},
        {"operator 3 counts as today",
         kWednesday,
         0,
         [](auto& f) { DateRange(f, u"DueDate", 3); },
         {{u"DueDate", 2, Date(2000, 3, 15)}}},
        {"this week from Monday on a Wednesday",
         kWednesday,
         0,
         [](auto& f) { DateRange(f, u"DueDate", 16); },
         {{u"DueDate", 0x4001, Date(2000, 3, 19)}, {u"DueDate", 16, Date(2000, 3, 13)}}},
        {"this week from Sunday",
         kWednesday,
         6,
         [](auto& f) { DateRange(f, u"DueDate", 16); },
         {{u"DueDate", 0x4001, Date(2000, 3, 18)}, {u"DueDate", 16, Date(2000, 3, 12)}}},
        {"last week",
         kWednesday,
         0,
         [](auto& f) { DateRange(f, u"DueDate", 8); },
         {{u"DueDate", 0x4001, Date(2000, 3, 12)}, {u"DueDate", 16, Date(2000, 3, 6)}}},
        {"next week",
         kWednesday,
         0,
         [](auto& f) { DateRange(f, u"DueDate", 32); },
         {{u"DueDate", 0x4001, Date(2000, 3, 26)}, {u"DueDate", 16, Date(2000, 3, 20)}}},
        {"last month on 31 March (leap year)",
         CalDate(2000, 3, 31),
         0,
         [](auto& f) { DateRange(f, u"DueDate", 64); },
         {{u"DueDate", 0x4001, Date(2000, 2, 29)}, {u"DueDate", 16, Date(2000, 2, 1)}}},
        {"last month on 1 January",
         CalDate(2001, 1, 1),
         0,
         [](auto& f) { DateRange(f, u"DueDate", 64); },
         {{u"DueDate", 0x4001, Date(2000, 12, 31)}, {u"DueDate", 16, Date(2000, 12, 1)}}},
        {"this month",
         CalDate(2001, 2, 10),
         0,
         [](auto& f) { DateRange(f, u"DueDate", 128); },
         {{u"DueDate", 0x4001, Date(2001, 2, 28)}, {u"DueDate", 16, Date(2001, 2, 1)}}},
        {"next month on 31 January",
         CalDate(2001, 1, 31),
         0,
         [](auto& f) { DateRange(f, u"DueDate", 256); },
         {{u"DueDate", 0x4001, Date(2001, 2, 28)}, {u"DueDate", 16, Date(2001, 2, 1)}}},
        {"next month on 31 December",
         CalDate(2000, 12, 31),
         0,
         [](auto& f) { DateRange(f, u"DueDate", 256); },
         {{u"DueDate", 0x4001, Date(2001, 1, 31)}, {u"DueDate", 16, Date(2001, 1, 1)}}},
        {"a date operator without a property",
         kWednesday,
         0,
         [](auto& f) { f.DateOperator = 2; },
         {}},
        {"one category",
         kWednesday,
         0,
         [](auto& f) { f.Categories = u"A"; },
         {{u"Categories", 0x3008, Split(u"((^|, *)A(,|$))")}}},
        {"categories last first, blanks stripped",
         kWednesday,
         0,
         [](auto& f) { f.Categories = u"  Work ,Home"; },
         {{u"Categories", 0x3008, Split(u"((^|, *)Home(,|$))|((^|, *)Work(,|$))")}}},
        {"an empty category is an alternative too",
         kWednesday,
         0,
         [](auto& f) { f.Categories = u"A,"; },
         {{u"Categories", 0x3008, Split(u"((^|, *)(,|$))|((^|, *)A(,|$))")}}},
        {"conditions last first",
         kWednesday,
         0,
         [](auto& f) {
             AddCondition(f, u"C1", 2, U16(1));
             AddCondition(f, u"C2", 4);
             // The flag in 0x4004 comes through unchanged, whereas a days-ago condition with
             // 0x4040 loses its flag when it is turned into a date condition.
             AddCondition(f, u"C3", 0x4004);
         },
         {{u"C3", 0x4004, {}}, {u"C2", 4, {}}, {u"C1", 2, U16(1)}}},
        {"days ago: on or after, flags dropped",
         kWednesday,
         0,
         [](auto& f) { AddCondition(f, u"DueDate", 0x4040, U16(3)); },
         {{u"DueDate", 16, Date(2000, 3, 12)}}},
        {"days ago: on or before (overdue)",
         kWednesday,
         0,
         [](auto& f) { AddCondition(f, u"DueDate", 32, U16(0)); },
         {{u"DueDate", 0x4001, Date(2000, 3, 15)}}},
        {"days ago without a number of days is dropped",
         kWednesday,
         0,
         [](auto& f) { AddCondition(f, u"DueDate", 32, Text(u"3")); },
         {}},
        {"task state last",
         kWednesday,
         0,
         [](auto& f) {
             // The state is set before the title yet expected after it: the order of the result
             // comes from MakeQuery, not from the order of the calls here.
             const uint16_t s = 2;
             f.Status.Set(&s);
             f.Title = u"x";
         },
         {{u"Title", 0x2008, Text(u"x")}, {u"TaskState", 2, U16(2)}}},
        {"every step in order",
         CalDate(2000, 3, 2),
         0,
         [](auto& f) {
             // Fixes the order of the steps: title, priority, date, categories, then the filter's
             // own conditions. The place of the task state is covered by the row before. Yesterday
             // is 1 March, as today is the 2nd.
             f.Title = u"t";
             const uint16_t p = 2;
             f.Priority.Set(&p);
             DateRange(f, u"StartDate", 1);
             f.Categories = u"A";
             AddCondition(f, u"BusyType", 2, U16(4));
         },
         {{u"Title", 0x2008, Text(u"t")},
          {u"Priority", 0x4001, U16(2)},
          {u"StartDate", 2, Date(2000, 3, 1)},
          {u"Categories", 0x3008, Split(u"((^|, *)A(,|$))")},
          {u"BusyType", 2, U16(4)}}},
    };
}

class FilterQueryTest : public ::testing::Test {
  protected:
    void SetUp() override { optionstests::RegisterAll(); }
};

// The parameter from is the number of conditions that were there before the build. A length
// mismatch ends this helper, not the test that called it, and it protects the indexing below.
void ExpectConditions(const TwSequence& got, size_t from, const std::vector<Expected>& expected) {
    ASSERT_EQ(got.GetLength(), from + expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& q = got.At<TwPropertyQuery>(from + i);
        EXPECT_EQ(Narrow(q.PropertyName), Narrow(ZepString(expected[i].property)));
        // The whole number is compared, flags included, so 0x2008 and 0x3008 are different
        // results.
        EXPECT_EQ(q.Operator, expected[i].op);
        EXPECT_TRUE(q.Value.Equals(expected[i].value))
            << "type " << Narrow(q.Value.GetType()->GetName());
    }
}

TEST_F(FilterQueryTest, FiltersAndTheirConditions) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        ManualClock clock(DateTime{c.today, ClockTime(12, 0)});
        // Declared after the clock it refers to, so it is destroyed first. Both last for one row,
        // and the next row starts with its own day.
        ScopedClock use(clock);
        TwTaskFilterOptions filter;
        c.setUp(filter);
        TwSequence conditions(TwPropertyQuery::StaticClass());
        filter.MakeQuery(conditions, c.firstWeekday);
        ExpectConditions(conditions, 0, c.expected);
    }
}

TEST_F(FilterQueryTest, AppendsAfterWhatIsThereAndLeavesTheFilterAlone) {
    TwEventFilterOptions filter;
    filter.Title = u"a";
    TwSequence conditions(TwPropertyQuery::StaticClass());
    AddCondition(filter, u"X", 2, U16(9));
    auto* first = static_cast<TwPropertyQuery*>(conditions.InsertNew(0));
    first->PropertyName = u"Existing";
    // Taken just before the build, to show afterwards that MakeQuery changed nothing in the
    // filter.
    const TwEventFilterOptions before = filter;
    // No clock is set here: neither a title nor a condition with operator 2 depends on the current
    // day.
    filter.MakeQuery(conditions, 0);
    EXPECT_EQ(Narrow(conditions.At<TwPropertyQuery>(0).PropertyName), "Existing");
    ExpectConditions(conditions, 1, {{u"Title", 0x2008, Text(u"a")}, {u"X", 2, U16(9)}});
    EXPECT_TRUE(filter.Equals(before));
}

TEST_F(FilterQueryTest, NewConditionsAreUnresolvedCopiesKeepTheirIndex) {
    TwEventFilterOptions filter;
    filter.Title = u"a";
    AddCondition(filter, u"X", 2, U16(9));
    // A recognisable index on the filter's own condition. It must arrive as 7, while the condition
    // built from the title starts at -1, which stands for not yet resolved.
    filter.Conditions.At<TwPropertyQuery>(0).PropertyIndex = 7;
    TwSequence conditions(TwPropertyQuery::StaticClass());
    filter.MakeQuery(conditions, 0);
    ASSERT_EQ(conditions.GetLength(), 2u);
    EXPECT_EQ(conditions.At<TwPropertyQuery>(0).PropertyIndex, -1);
    EXPECT_EQ(conditions.At<TwPropertyQuery>(1).PropertyIndex, 7);
}

// The built conditions are the matcher's: a category pattern finds any element of a list.
TEST_F(FilterQueryTest, CategoryPatternMatchesListElements) {
    TwEventFilterOptions filter;
    // The blank after the comma is stripped when the pattern is built, so the second alternative
    // is for "Home" and not " Home".
    filter.Categories = u"Work, Home";
    TwSequence conditions(TwPropertyQuery::StaticClass());
    filter.MakeQuery(conditions, 0);
    ASSERT_EQ(conditions.GetLength(), 1u);
    const auto& q = conditions.At<TwPropertyQuery>(0);
    // The rows try the edges of an element. "home" matches without regard to case, and "Homework"
    // fails because an element has to end at a comma or at the end of the text. "A,Home,B" shows
    // that blanks after a comma are optional. The empty text fails since this filter has no empty
    // category.
    const struct {
        const char16_t* categories;
        bool match;
    } rows[] = {
        {u"home", true}, {u"Business, Work", true}, {u"Homework", false},
        {u"", false},    {u"A,Home,B", true},
    };
    for (const auto& row : rows) {
        const ZepString value(row.categories);
        // Operator and pattern both come from the built condition, so this fails if the builder
        // and the matcher disagree about either.
        EXPECT_EQ(TwSplitUStringType::Instance()->Match(&value, q.Operator, q.Value), row.match)
            << Narrow(value);
    }
}

}  // namespace
