// Changes of occurrences through the Recurring.Client.Rights layer: which change moves the
// series, which changes the whole series and which splits it, and how the rules move.
#include "datastore/recurringlayer.h"

#include <gtest/gtest.h>

#include "datastore/occurrenceid.h"
#include "datastore/tests/queriestestsupport.h"

namespace {

using namespace querytest;

// Changes single occurrences through the recurring layer and checks what the calendar then holds.
// Change takes an id made of uid, date and time, and passes the layer the stored event behind it;
// the tests read the old series with Stored and look for a split-off one with NewEvents. Moving
// the first occurrence shifts the series in place, a new title on a later one changes the whole
// series, and a new time on a later one ends the series and starts a second event.
class RecurringLayerTest : public QueriesTest {
  protected:
    // Changes an occurrence (or the event) through the recurring layer, as the data view does:
    // the stored object is the one the id's Uid names.
    void Change(const ZepString& id, TwSequence values) {
        TwContainer& layer = Layer(u"Recurring.Client.Rights");
        layer.PrepareValues(values);
        ZepString uid;
        // Takes the event's uid out of the id: "s\19981203\10000000" gives "s", and a plain "p"
        // stays "p". Update still gets the full id, since the date in it tells which occurrence is
        // meant.
        TwSplitOccurrenceId(id, uid, nullptr);
        layer.Update(id, Stored(uid), values);
    }
    // The events not removed, other than `known`.
    std::vector<TwEvent*> NewEvents(std::initializer_list<const char16_t*> known) {
        std::vector<TwEvent*> out;
        for (auto cursor = events->OpenCursor(nullptr); cursor->HasMore();) {
            auto* e = static_cast<TwEvent*>(cursor->Next());
            bool old = false;
            for (const char16_t* k : known)
                old = old || e->Uid == k;
            // A removed event stays in the container with its Removed mark, so the cursor still
            // meets it and it has to be left out here.
            if (!old && !e->Removed)
                out.push_back(e);
        }
        return out;
    }
    // The event must have at least one rule. The reference points into the event, so it is good
    // only while that rule stays in place.
    static const TwRecurrency& FirstRule(const TwEvent& e) {
        return *static_cast<const TwRecurrency*>(e.Recurrencies.Get(0));
    }
    // A rule without an end date gives "none"; otherwise the packed date, such as "19981202".
    static std::string EndOf(const TwRecurrency& r) {
        return r.EndDate.HasValue()
                   ? std::to_string(static_cast<const CalDate*>(r.EndDate.Get())->Packed())
                   : "none";
    }
    // The days come in stored order; 1 is Monday and 2 is Tuesday.
    static std::vector<uint16_t> WeekDaysOf(const TwRecurrency& r) {
        std::vector<uint16_t> days;
        for (size_t i = 0; i < r.WeekDays.GetLength(); ++i)
            days.push_back(r.WeekDays.At<uint16_t>(i));
        return days;
    }
    // A daily series from 1 December 10:00 to 11:00.
    TwEvent* Series() {
        // The rule has no end date, so an end found later on this series shows that it was split.
        return Store(u"s", u"daily", At(1998, 12, 1, 10), At(1998, 12, 1, 11),
                     {{u"Recurrencies", Rules({Daily()})}});
    }
};

// The value that was sent gives way to the stored one: an end of 9:00 becomes the start, 10:00.
// The event then has no length, so in the second step a start of 12:00 is lowered to that end,
// 10:00 again.
TEST_F(RecurringLayerTest, AnEndBeforeTheStartIsRaisedToIt) {
    Store(u"p", u"plain", At(1998, 12, 1, 10), At(1998, 12, 1, 11));
    Change(u"p", Values({{u"EndDate", Moment(At(1998, 12, 1, 9))}}));
    EXPECT_EQ(Text(Stored(u"p")->EndDate), Text(At(1998, 12, 1, 10)));
    Change(u"p", Values({{u"StartDate", Moment(At(1998, 12, 1, 12))}}));
    EXPECT_EQ(Text(Stored(u"p")->StartDate), Text(At(1998, 12, 1, 10)))
        << "a start after the end is lowered to it";
}

TEST_F(RecurringLayerTest, MovingTheFirstOccurrenceMovesTheSeries) {
    // Mondays from Monday 7 December.
    Store(u"w", u"weekly", At(1998, 12, 7, 10), At(1998, 12, 7, 11),
          {{u"Recurrencies", Rules({Weekly({1})})}});
    // The id names the series' own start, Monday 7 December at 10:00. Moving it one day on moves
    // the weekday of the rule too, from 1 to 2; otherwise the start would no longer fall on a day
    // of the rule.
    Change(u"w\\19981207\\10000000", Values({{u"StartDate", Moment(At(1998, 12, 8, 10))},
                                             {u"EndDate", Moment(At(1998, 12, 8, 11))}}));
    const TwEvent* w = Stored(u"w");
    EXPECT_EQ(Text(w->StartDate), Text(At(1998, 12, 8, 10)));
    EXPECT_EQ(Text(w->EndDate), Text(At(1998, 12, 8, 11)));
    EXPECT_EQ(WeekDaysOf(FirstRule(*w)), (std::vector<uint16_t>{2})) << "now on Tuesdays";
    EXPECT_TRUE(NewEvents({u"w"}).empty());
}

TEST_F(RecurringLayerTest, ChangesOfALaterOccurrence) {
    struct Row {
        const char* name;
        std::vector<NamedValue> values;
        bool splits;
        const char* newStart;
        const char* newEnd;
    } rows[] = {
        {"moved to another day",
         {{u"StartDate", Moment(At(1998, 12, 4, 10))}, {u"EndDate", Moment(At(1998, 12, 4, 11))}},
         true,
         "19981204 10000000",
         "19981204 11000000"},
        {"lengthened",
         {{u"EndDate", Moment(At(1998, 12, 3, 12))}},
         true,
         "19981203 10000000",
         "19981203 12000000"},
        {"only the title", {{u"Title", layertest::Text(u"renamed")}}, false, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The framework has already run SetUp, so each row first takes that calendar down. The
        // last SetUp is matched by the framework's own TearDown.
        TearDown();
        SetUp();
        Series();
        TwSequence values(TwPropertyValue::StaticClass());
        for (const NamedValue& v : row.values)
            TwAddPropertyValue(values, v.name, v.value);
        // The third occurrence of the series that began on 1 December, so a split leaves two days
        // to the old series.
        Change(u"s\\19981203\\10000000", values);
        const TwEvent* s = Stored(u"s");
        std::vector<TwEvent*> added = NewEvents({u"s"});
        EXPECT_EQ(Text(s->StartDate), Text(At(1998, 12, 1, 10))) << "the series keeps its start";
        if (!row.splits) {
            EXPECT_TRUE(added.empty());
            // Without a new time there is no split: the title given for 3 December becomes the
            // title of the whole series.
            EXPECT_EQ(s->Title.ToUtf8(), "renamed");
            EXPECT_EQ(EndOf(FirstRule(*s)), "none");
            continue;
        }
        EXPECT_EQ(EndOf(FirstRule(*s)), "19981202") << "the old series ends the day before";
        ASSERT_EQ(added.size(), 1u);
        // The "lengthened" row sends just an end, so the new start must come from the occurrence,
        // 3 December at 10:00, and not from the series' start on 1 December.
        EXPECT_EQ(Text(added[0]->StartDate), row.newStart);
        EXPECT_EQ(Text(added[0]->EndDate), row.newEnd);
        EXPECT_EQ(added[0]->Title.ToUtf8(), "daily");
        EXPECT_EQ(added[0]->TimeZoneUid.ToUtf8(), "cet");
        ASSERT_EQ(added[0]->Recurrencies.GetLength(), 1u);
        // The new series takes over the open end of the old rule, not the end date that the old
        // one has just been given.
        EXPECT_EQ(EndOf(FirstRule(*added[0])), "none");
    }
}

TEST_F(RecurringLayerTest, OccurrencesOfAnEventInAnotherZone) {
    // 8:00 three hours east is 6:00 one hour east, where the viewer is.
    Store(u"e", u"x", At(1998, 12, 1, 8), At(1998, 12, 1, 9), {{u"Recurrencies", Rules({Daily()})}},
          u"east");
    // The id and the new times are in the viewer's zone. The start of 7:00 is two hours later in
    // the event's zone, hence the 9:00 expected below.
    Change(u"e\\19981203\\6000000", Values({{u"StartDate", Moment(At(1998, 12, 3, 7))},
                                            {u"EndDate", Moment(At(1998, 12, 3, 8))}}));
    std::vector<TwEvent*> added = NewEvents({u"e"});
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(Text(added[0]->StartDate), Text(At(1998, 12, 3, 9))) << "stored in its own zone";
    EXPECT_EQ(EndOf(FirstRule(*Stored(u"e"))), "19981202");
}

TEST_F(RecurringLayerTest, RemovingAnOccurrenceRemovesTheEvent) {
    Series();
    // Given the id of one occurrence, the layer marks the whole series as removed; the event can
    // still be found by its uid.
    Layer(u"Recurring.Client.Rights").Remove(u"s\\19981203\\10000000", Stored(u"s"));
    EXPECT_TRUE(Stored(u"s")->Removed);
}

// The layer adds no values of its own, even for a stored event, so `out` stays as empty as it was.
TEST_F(RecurringLayerTest, ReadsNothing) {
    Series();
    TwSequence out(TwPropertyValue::StaticClass());
    Layer(u"Recurring.Client.Rights").GetValues(Stored(u"s"), nullptr, out);
    EXPECT_TRUE(out.IsEmpty());
}

// The layer belongs to event chains: the same name ending in Tasks gives null.
TEST_F(RecurringLayerTest, TheChainsOfEventsHaveIt) {
    EXPECT_NE(chains->GetLayer(u"Recurring.Client.Rights.Events", u"ann"), nullptr);
    EXPECT_EQ(chains->GetLayer(u"Recurring.Client.Rights.Tasks", u"ann"), nullptr);
}

}  // namespace
