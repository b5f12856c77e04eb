// The date index against a full walk: random calendars of plain events and series in several
// zones, changed, removed and revived at random, answer every random period with the same
// entries whether the time-range query visits what the index finds or every event.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "datastore/tests/queriestestsupport.h"
#include "datastore/timerangequery.h"
#include "objectmodel/dateindex.h"

namespace {

using namespace querytest;

// Every object for a period (PassThrough leaves the period cursor to the default).
using FullWalk = PassThrough;

// Checks the date index by redundancy: seeded random changes go into the event container, then one
// random period is put to the time-range query twice, over the client layer and over a PassThrough
// of that same layer. Both answers are reduced to sorted lines and must hold the same entries. The
// changes are interleaved with the queries, so the index must keep up with inserts, updates and
// removals instead of being right once. A second test fills an index by hand and compares what it
// collects with a plain overlap check.
class DateIndexTest : public QueriesTest {
  protected:
    // The zone goes in after the base set-up. Its 30 hours exceed a whole day, so dates move by
    // one or two: 3 March 00:00 universal time is 1 March 18:00 there.
    void SetUp() override {
        QueriesTest::SetUp();
        // Far from universal time, so that the index's margin is the zones' and not a guess.
        far = AddZone(u"far", -30 * 3600);
    }

    // Moments fall within 121 days, 1 January to 1 May 1998, to the minute. The narrow span makes
    // events and periods meet often.
    DateTime RandomMoment() {
        const int day = std::uniform_int_distribution<int>(0, 120)(rng);
        const int minutes = std::uniform_int_distribution<int>(0, 24 * 60 - 1)(rng);
        return DateTime{CalDate(1998, 1, 1) + day, ClockTime(minutes / 60, minutes % 60)};
    }
    // Gives 0 to n - 1, so n must be at least 1.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    // Random StartDate, EndDate and rules for an event.
    TwSequence RandomDates() {
        // About one event in 40 has no valid start date; its end is then the same empty value.
        const DateTime start = Pick(40) == 0 ? DateTime{} : RandomMoment();
        static const int64_t lengths[] = {0,         1800,       3600,  86400,
                                          3 * 86400, 40 * 86400, -7200, 800 * 86400};
        // The lengths include 0 and -7200, which puts the end two hours before the start, and 800
        // days, which outlasts the whole span of random moments.
        const int64_t length = lengths[Pick(8)];
        DateTime end = start;
        // Seconds are only added to a valid start, and only while the sum stays positive.
        if (start.date.IsValid() && start.TotalSeconds() + length > 0)
            end = DateTime::FromTotalSeconds(start.TotalSeconds() + length);
        TwSequence values = Values({{u"StartDate", Moment(start)}, {u"EndDate", Moment(end)}});
        if (Pick(3) == 0) {
            TwRecurrency rule;
            switch (Pick(3)) {
                case 0:
                    rule = Daily(static_cast<uint16_t>(1 + Pick(5)));
                    break;
                case 1:
                    rule = Weekly({static_cast<uint16_t>(1 + Pick(7))});
                    break;
                default:
                    rule.Type = kTwRecurMonthly;
                    // Days 29 to 31 are drawn too, which some months lack.
                    rule.DayOfMonth = static_cast<uint16_t>(1 + Pick(31));
                    break;
            }
            // The last day is drawn independently of the start, so a series may end before it
            // begins.
            if (Pick(2) == 0)
                rule = Until(rule, RandomMoment().date);
            TwAddPropertyValue(values, u"Recurrencies", Rules({rule}));
        } else {
            // The empty list is written out so that an update can turn a series back into a plain
            // event.
            TwAddPropertyValue(values, u"Recurrencies", Rules({}));
        }
        return values;
    }
    const char16_t* RandomZone() {
        static const char16_t* zones[] = {u"cet", u"east", u"far", u"", u"missing"};
        return zones[Pick(5)];
    }

    // A failed ASSERT here leaves only this method; the calling test goes on with its loop.
    void Change(const ZepString& uid) {
        TwEvent* event = Stored(uid);
        // A removed event is inserted again under its old uid, which is how events are revived.
        if (!event || event->Removed) {
            TwSequence values = RandomDates();
            for (const NamedValue& v : {NamedValue{u"Uid", layertest::Text(uid)},
                                        NamedValue{u"OwnerUid", layertest::Text(u"ann")},
                                        NamedValue{u"Title", layertest::Text(u"t")},
                                        NamedValue{u"TimeZoneUid", layertest::Text(RandomZone())}})
                TwAddPropertyValue(values, v.name, v.value);
            events->PrepareValues(values);
            ASSERT_NE(events->Insert(values), nullptr);
            return;
        }
        // Half of the draws remove the event, through one of two overloads; the other half update
        // it.
        switch (Pick(4)) {
            case 0:
                ASSERT_TRUE(events->Remove(uid, event));
                break;
            case 1:
                ASSERT_TRUE(events->Remove(*event, false));
                break;
            default: {
                // An update always replaces dates and rules, but the zone only one time in three,
                // so dates also change under an unchanged zone.
                TwSequence values = RandomDates();
                if (Pick(3) == 0)
                    TwAddPropertyValue(values, u"TimeZoneUid", layertest::Text(RandomZone()));
                events->PrepareValues(values);
                ASSERT_TRUE(events->Update(uid, event, values));
            }
        }
    }

    // Every entry of the answer as "id start end title", sorted.
    std::vector<std::string> Answer(TwContainer& layer, const TwTimeZone* zone,
                                    const TwPropertySetQuery& period) {
        TwSequence names = Names({u"Title", u"StartDate", u"EndDate"});
        layer.Prepare(names);
        // Prepare works on a copy, because the caller passes the same period again for the other
        // layer.
        TwPropertySetQuery q = period;
        layer.Prepare(q.Query);
        TwTimeRangeQuery query(zone, db->GetTimeZones(), layer, names, q);
        TwSequence answer(TwPropertySetUpdate::StaticClass());
        query.RunQuery(answer);
        std::vector<std::string> lines;
        for (size_t i = 0; i < answer.GetLength(); ++i) {
            const auto& u = answer.At<TwPropertySetUpdate>(i);
            lines.push_back(std::to_string(u.Type) + " " + u.Uid.ToUtf8() + " " +
                            DateOf(u.Values, u"StartDate") + " " + DateOf(u.Values, u"EndDate"));
        }
        // Sorting drops the order of visiting, which may differ between the two ways, and
        // set_difference requires it.
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    TwPropertySetQuery RandomPeriod() {
        const DateTime from = RandomMoment();
        static const int64_t lengths[] = {1800, 3600, 86400, 7 * 86400, 31 * 86400};
        const DateTime to = DateTime::FromTotalSeconds(from.TotalSeconds() + lengths[Pick(5)]);
        // No period without an end: the open series would fill any answer to its limit.
        switch (Pick(5)) {
            case 0:  // no start
                return Query({{u"StartDate", kBefore, Moment(from)}});
            case 1:  // whole days
                // Only the dates are passed, so a period of 1800 seconds mostly names the same day
                // in both conditions.
                return Query(
                    {{u"StartDate", kBefore, Day(to.date)}, {u"EndDate", kAfter, Day(from.date)}});
            default:
                return Query(
                    {{u"StartDate", kBefore, Moment(to)}, {u"EndDate", kAfter, Moment(from)}});
        }
    }

    // The fixed seed starts each test with the same sequence, so a failing round can be repeated.
    std::mt19937 rng{20261219};
    TwTimeZone* far = nullptr;
};

TEST_F(DateIndexTest, IndexedQueriesAnswerAsAFullWalk) {
    TwContainer& client = Layer(u"Client.Rights");
    FullWalk walk(client);
    const TwTimeZone* viewers[] = {cet, east, far, nullptr};
    constexpr int kEvents = 150;
    size_t entries = 0;
    for (int round = 0; round < 10; ++round) {
        // Uids are drawn with repeats, so the first 150 changes already update and remove some
        // events and leave other uids unused.
        for (int i = 0; i < (round == 0 ? kEvents : kEvents / 3); ++i)
            Change(ZepString::FromUtf8("e" + std::to_string(Pick(kEvents))));
        for (int k = 0; k < 15; ++k) {
            const TwPropertySetQuery period = RandomPeriod();
            const TwTimeZone* viewer = viewers[Pick(4)];
            const std::vector<std::string> indexed = Answer(client, viewer, period);
            const std::vector<std::string> walked = Answer(walk, viewer, period);
            // Two answers cut at the limit could hold different entries without either being
            // wrong, so the limit must not be reached.
            ASSERT_LT(walked.size(), TwSequence::kMaxLength) << "an answer cut at its limit";
            // Repeated lines count: one found three times by the walk and twice through the index
            // leaves one in missing.
            std::vector<std::string> missing, extra;
            std::set_difference(walked.begin(), walked.end(), indexed.begin(), indexed.end(),
                                std::back_inserter(missing));
            std::set_difference(indexed.begin(), indexed.end(), walked.begin(), walked.end(),
                                std::back_inserter(extra));
            ASSERT_TRUE(missing.empty() && extra.empty())
                << "round " << round << " query " << k << ": " << missing.size()
                << " missing, first " << (missing.empty() ? "" : missing[0]) << "; " << extra.size()
                << " extra, first " << (extra.empty() ? "" : extra[0]);
            entries += indexed.size();
        }
    }
    // Two empty answers would agree as well; over 150 queries this asks for more than six entries
    // on average.
    EXPECT_GT(entries, 1000u) << "the periods find something";
}

// The index's own promise, straight: every object that can meet a period is found, and a
// narrow period finds few.
TEST_F(DateIndexTest, FindsWhatMeetsThePeriod) {
    // Each uid is used once here, so these calls do not change an event made by an earlier one.
    for (int i = 0; i < 200; ++i)
        Change(ZepString::FromUtf8("e" + std::to_string(i)));
    TwDateIndex index(TwEvent::StaticClass());
    ASSERT_TRUE(index.Active());
    for (auto cursor = events->OpenCursor(nullptr); cursor->HasMore();)
        index.Refresh(static_cast<TwContainerObject*>(cursor->Next()));
    // Events without a valid date must be counted too.
    EXPECT_EQ(index.GetCount(), events->GetCount());
    for (int k = 0; k < 50; ++k) {
        const DateTime from = RandomMoment();
        const DateTime to = DateTime::FromTotalSeconds(from.TotalSeconds() + 86400);
        std::vector<TwContainerObject*> found;
        index.Collect(from, to, found);
        for (auto cursor = events->OpenCursor(nullptr); cursor->HasMore();) {
            const auto* e = static_cast<const TwEvent*>(cursor->Next());
            // Series are left out because their stored dates do not show their later occurrences;
            // undated events have nothing to compare.
            if (!e->Recurrencies.IsEmpty() || !e->StartDate.date.IsValid())
                continue;
            // An end before the start is possible (length -7200), so the two are put in order
            // first.
            const DateTime lo = std::min(e->StartDate, e->EndDate);
            const DateTime hi = std::max(e->StartDate, e->EndDate);
            // Touching counts as meeting: an event ending exactly at the period's start must be
            // found. Stored values are compared as they stand, without zone conversion.
            if (lo <= to && hi >= from) {
                EXPECT_NE(std::find(found.begin(), found.end(), e), found.end()) << e->Uid.ToUtf8();
            }
        }
        // Collect may return more than what meets the period, but not everything; otherwise an
        // index that returned all events would pass.
        EXPECT_LT(found.size(), events->GetCount());
    }
    EXPECT_FALSE(TwDateIndex(TwTimeZone::StaticClass()).Active()) << "no dates, no index";
}

}  // namespace
