// Reminders queries: the alarms of events and occurrences in the asked period, their ids,
// the widened search for events, and the updates when events change.
#include "datastore/remindersquery.h"

#include <gtest/gtest.h>

#include "datastore/tests/queriestestsupport.h"
#include "objectmodel/twduration.h"

namespace {

using namespace querytest;

// Opens live reminders queries and checks which alarms they report, under which ids and at which
// times. Reminders builds the property stored with an event, OpenAlarms asks for a period, and
// Read makes the logged lines printable. An alarm's id is that of the event or occurrence, a bar,
// and after it, for a reminder past the first, a character whose code is the position. The tests
// go from first answers through a single record to the updates that follow a change or removal.
TwAny Reminders(std::initializer_list<int64_t> offsets) {
    TwSequence list(TwReminder::StaticClass());
    for (int64_t seconds : offsets) {
        TwReminder r;
        r.Offset = TwDuration::FromSignedSeconds(seconds);
        list.InsertCopy(list.GetLength(), &r);
    }
    return TwAny(&list, TwReminder::StaticClass()->GetSequenceType());
}

constexpr int64_t kMinute = 60;
constexpr int64_t kDay = 24 * 3600;

// The line of an alarm id: the bar and a position character are written as "|" and "|<n>".
std::string Readable(const std::string& line) {
    std::string out;
    for (char c : line) {
        // Control characters become their number, so position 1 reads "<1>". Bytes of multibyte
        // characters are negative where char is signed; the test for c > 0 lets them through
        // unchanged.
        if (c > 0 && c < 32)
            out += "<" + std::to_string(int(c)) + ">";
        else
            out += c;
    }
    return out;
}

class RemindersTest : public QueriesTest {
  public:
    // Alarms exactly at `from` or `to` are reported too, although the two operators on their own
    // are strict; the row "alarms on both bounds" relies on it.
    QueryLog& OpenAlarms(const DateTime& from, const DateTime& to) {
        return Open(u"Reminders.Client.Rights", Query({{u"AlarmDate", kBefore, Moment(to)},
                                                       {u"AlarmDate", kAfter, Moment(from)}}));
    }
    static Lines Read(QueryLog& log) {
        Lines out;
        // Take empties the log, so call ValuesOf before Read when the values of an update are
        // needed.
        for (const std::string& line : log.Take())
            out.push_back(Readable(line));
        return out;
    }
};

TEST_F(RemindersTest, FirstAnswers) {
    const DateTime nine = At(1998, 12, 5, 9);
    const DateTime eleven = At(1998, 12, 5, 11);
    struct Row {
        const char* name;
        std::function<void(RemindersTest&)> store;
        DateTime from, to;
        Lines expected;
    } rows[] = {
        {"the first of two reminders",
         [](RemindersTest& t) {
             // The first alarm is at 9:45, inside the period; the second, a day before the start,
             // falls on 4 December and is left out.
             t.Store(u"e", u"x", At(1998, 12, 5, 10), At(1998, 12, 5, 11),
                     {{u"Reminders", Reminders({-15 * kMinute, -kDay})}});
         },
         nine,
         eleven,
         {"2 e|", "4"}},
        {"the second of two reminders",
         [](RemindersTest& t) {
             // The same reminders in the other order: the id carries the position in the event's
             // list, 1, and not a count of the alarms found.
             t.Store(u"e", u"x", At(1998, 12, 5, 10), At(1998, 12, 5, 11),
                     {{u"Reminders", Reminders({-kDay, -15 * kMinute})}});
         },
         nine,
         eleven,
         {"2 e|<1>", "4"}},
        {"alarms on both bounds",
         [](RemindersTest& t) {
             // The alarm is at 9:00, exactly the start of the period; that of "b" is at 11:00,
             // exactly its end.
             t.Store(u"a", u"x", At(1998, 12, 5, 9, 30), At(1998, 12, 5, 10),
                     {{u"Reminders", Reminders({-30 * kMinute})}});
             t.Store(u"b", u"x", At(1998, 12, 5, 11, 30), At(1998, 12, 5, 12),
                     {{u"Reminders", Reminders({-30 * kMinute})}});
         },
         nine,
         eleven,
         {"2 a|", "2 b|", "4"}},
        {"an event three days after the period",
         [](RemindersTest& t) {
             // The alarm is on 5 December at 10:00 though the event is on the 8th, so the search
             // for events has to reach past the asked period.
             t.Store(u"e", u"x", At(1998, 12, 8, 10), At(1998, 12, 8, 11),
                     {{u"Reminders", Reminders({-3 * kDay})}});
         },
         nine,
         eleven,
         {"2 e|", "4"}},
        {"an event more than five days after the period",
         [](RemindersTest& t) {
             // This alarm would also fall on 5 December at 10:00, but the event lies a week on,
             // beyond the reach of the search, so just the closing line comes.
             t.Store(u"e", u"x", At(1998, 12, 12, 10), At(1998, 12, 12, 11),
                     {{u"Reminders", Reminders({-7 * kDay})}});
         },
         nine,
         eleven,
         {"4"}},
        {"a weekly series, one alarm per occurrence",
         [](RemindersTest& t) {
             // The alarms fall on Sundays at 10:00. Those of 6 and 13 December are inside; that of
             // 29 November is too early, and that of the 20th comes ten hours after the period
             // ends at midnight.
             t.Store(u"w", u"x", At(1998, 11, 30, 10), At(1998, 11, 30, 11),
                     {{u"Reminders", Reminders({-kDay})}, {u"Recurrencies", Rules({Weekly({1})})}});
         },
         At(1998, 12, 1),
         At(1998, 12, 20),
         {"2 w\\19981207\\10000000|", "2 w\\19981214\\10000000|", "4"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        row.store(*this);
        Lines lines = Read(OpenAlarms(row.from, row.to));
        // The closing "4" keeps its place at the end, so an answer that ended otherwise would
        // still fail. The check for an empty list avoids stepping back from its end.
        std::sort(lines.begin(), lines.end() - (lines.empty() ? 0 : 1));  // the cursor's order
        EXPECT_EQ(lines, row.expected);
    }
}

TEST_F(RemindersTest, TheAlarmRecord) {
    Store(u"e", u"x", At(1998, 12, 5, 10), At(1998, 12, 5, 11),
          {{u"Reminders", Reminders({-15 * kMinute})}});
    QueryLog& log = OpenAlarms(At(1998, 12, 5, 9), At(1998, 12, 5, 11));
    // The lookup uses the raw id: a first reminder has nothing after the bar. Its time is 10:00
    // less 15 minutes, 9:45.
    const TwSequence* values = log.ValuesOf("e|");
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(DateOf(*values, u"AlarmDate"), Text(At(1998, 12, 5, 9, 45)));
    EXPECT_EQ(TextOf(*values, u"Uid"), "e|");
}

TEST_F(RemindersTest, ChangesOfTheEvents) {
    Store(u"e", u"x", At(1998, 12, 5, 10), At(1998, 12, 5, 11),
          {{u"Reminders", Reminders({-15 * kMinute, -30 * kMinute})}});
    QueryLog& log = OpenAlarms(At(1998, 12, 5, 9), At(1998, 12, 5, 11));
    ASSERT_EQ(Read(log), (Lines{"2 e|", "2 e|<1>", "4"}));
    TwContainer& client = Layer(u"Client.Rights");
    UpdateVia(client, Stored(u"e"), Values({{u"Reminders", Reminders({-45 * kMinute})}}));
    // Must come before Read, which forgets the updates. The newest update of "e|" is the insertion
    // with the new time, 9:15, not the removal before it.
    const TwSequence* moved = log.ValuesOf("e|");
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(DateOf(*moved, u"AlarmDate"), Text(At(1998, 12, 5, 9, 15)));
    // Changed reminders are not reported as modifications: both old alarms are removed, then the
    // one that is left is inserted, even though its id is the same.
    EXPECT_EQ(Read(log), (Lines{"1 e|", "1 e|<1>", "2 e|"}));
    UpdateVia(client, Stored(u"e"), Values({{u"Reminders", Reminders({-kMinute, -2 * kMinute})}}));
    log.Take();
    // Taken after the second change, so that the difference below counts just the calls made by
    // the removal.
    const int calls = log.calls;
    client.Remove(u"e", Stored(u"e"));
    EXPECT_EQ(Read(log), (Lines{"1 e|", "1 e|<1>"}));
    EXPECT_EQ(log.calls - calls, 2) << "one call per alarm";
}

}  // namespace
