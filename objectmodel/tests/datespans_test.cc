// The date index's spans against a plain list: many spans in few chunks (equal first seconds
// across chunk ends, a load out of order), filed again, dropped and filed anew at random,
// must still be found by every period they meet, each once, and dropped ones never.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "objectmodel/containerobject.h"
#include "objectmodel/dateindex.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/registration.h"
#include "objectmodel/twrecordclass.h"

namespace {

class Span : public TwContainerObject {
    TW_RECORD_CLASS(Span)
  public:
    static void RegisterProperties(TwObjectClass& c) {
        TwContainerObject::RegisterProperties(c);
        c.AddProperty(u"StartDate", TW_OFFSET_OF(Span, StartDate), TwDateTimeType::Instance());
        c.AddProperty(u"EndDate", TW_OFFSET_OF(Span, EndDate), TwDateTimeType::Instance());
    }
    DateTime StartDate{};
    DateTime EndDate{};
};
TW_DEFINE_RECORD_CLASS(Span, u"DateSpansTestSpan", 1)

const DateTime kBase{CalDate(2001, 1, 1), ClockTime(0, 0)};

DateTime At(int64_t seconds) {
    return DateTime::FromTotalSeconds(kBase.TotalSeconds() + seconds);
}

class DateSpansTest : public testing::Test {
  protected:
    void SetUp() override { TwRegisterBaseTypes(); }

    // Random dates: a third share one first second, some have no moment at all.
    Span Random() {
        Span s;
        const int kind = Pick(20);
        if (kind == 0)
            return s;  // no moment
        const int64_t first = kind < 7 ? 5 * 86400 : Pick(60 * 86400);
        static const int64_t lengths[] = {0, 1800, 3600, 86400, 9 * 86400, 400 * 86400};
        s.StartDate = At(first);
        s.EndDate = At(first + lengths[Pick(6)]);
        return s;
    }
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    // An hour from `first` seconds on.
    void FileAt(uint32_t id, int64_t first) {
        Span s;
        s.StartDate = At(first);
        s.EndDate = At(first + 3600);
        spans.File(id, s);
        filed[id] = s;
    }

    void File(uint32_t id) {
        const Span s = Random();
        spans.File(id, s);
        filed[id] = s;
    }

    void Check(int round) {
        ASSERT_EQ(spans.GetCount(), filed.size()) << round;
        for (int k = 0; k < 40; ++k) {
            const int64_t from = Pick(70 * 86400) - 5 * 86400;
            const int64_t to = from + Pick(3) * 86400 + Pick(86400);
            std::vector<uint32_t> found;
            spans.Collect(At(from), At(to), found);
            std::multiset<uint32_t> once(found.begin(), found.end());
            for (uint32_t id : found) {
                ASSERT_EQ(once.count(id), 1u) << "round " << round << " id " << id;
                ASSERT_TRUE(filed.contains(id)) << "round " << round << " dropped id " << id;
            }
            for (const auto& [id, s] : filed) {
                const bool moment = s.StartDate.date.IsValid();
                const bool meets = !moment || (std::min(s.StartDate, s.EndDate) <= At(to) &&
                                               std::max(s.StartDate, s.EndDate) >= At(from));
                if (meets) {
                    ASSERT_TRUE(once.contains(id)) << "round " << round << " id " << id;
                }
            }
        }
    }

    std::mt19937 rng{22};
    TwDateSpans spans{Span::StaticClass()};
    std::map<uint32_t, Span> filed;
};

TEST_F(DateSpansTest, FindsWhatMeetsAPeriodThroughLoadsAndChanges) {
    ASSERT_TRUE(spans.Active());
    spans.BeginBulk();
    for (uint32_t id = 0; id < 6000; ++id)
        File(id);
    spans.EndBulk();
    Check(0);
    uint32_t next = 6000;
    for (int round = 1; round <= 6; ++round) {
        for (int k = 0; k < 1500; ++k) {
            const uint32_t id = static_cast<uint32_t>(Pick(static_cast<int>(next)));
            switch (Pick(3)) {
                case 0:
                    if (filed.contains(id))
                        File(id);  // changed
                    break;
                case 1:
                    spans.Drop(id);
                    filed.erase(id);
                    break;
                default:
                    File(next++);
                    break;
            }
        }
        Check(round);
    }
    spans.Clear();
    filed.clear();
    Check(7);
}

// Spans filed one by one in runs, as an import files them, each run filling and splitting
// chunks: on in time (into the middle of what is filed, and past its end), several at one first
// second across chunk ends, back in time, with drops between the runs.
TEST_F(DateSpansTest, FindsSpansFiledInRuns) {
    uint32_t next = 0;
    const auto run = [&](int64_t from, int64_t step, int count) {
        for (int i = 0; i < count; ++i)
            FileAt(next++, from + step * i);
    };
    run(0, 600, 3000);            // on in time
    run(300, 1200, 1500);         // between those
    run(40 * 86400, 0, 1100);     // one first second, over two chunks
    run(50 * 86400, 60, 900);     // past the end
    run(30 * 86400, -3600, 700);  // back in time
    Check(0);
    for (uint32_t id = 0; id < next; id += 3) {
        spans.Drop(id);
        filed.erase(id);
    }
    run(20 * 86400, 30, 2000);
    run(40 * 86400, 0, 300);
    Check(1);
}

// Spans filed as imports file them into chunks already full: the same dates again and again
// (each run into the middle of the last, a few spans on each time), many at one second, out of
// order, with looks between the inserts and drops and changes after a run. Every look finds
// what meets its period, and spans of one length come in the order of their first seconds.
TEST_F(DateSpansTest, FindsSpansFiledIntoFilledChunks) {
    uint32_t next = 0;
    const auto sorted = [&](int64_t from, int64_t to) {
        std::vector<uint32_t> found;
        spans.Collect(At(from), At(to), found);
        for (size_t i = 1; i < found.size(); ++i)
            ASSERT_LE(filed.at(found[i - 1]).StartDate, filed.at(found[i]).StartDate) << i;
    };
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 2500; ++i) {
            FileAt(next++, int64_t{i} * 1800);
            if (i % 400 == 0)
                sorted(int64_t{i} * 1800 - 86400, int64_t{i} * 1800 + 86400);
        }
        Check(round);
    }
    for (int i = 0; i < 1200; ++i)
        FileAt(next++, 20 * 86400);  // one second, over several chunks
    for (int i = 0; i < 1500; ++i)
        FileAt(next++, Pick(52 * 86400));  // in any order
    Check(4);
    sorted(0, 60 * 86400);
    for (uint32_t id = 1; id < next; id += 2) {
        spans.Drop(id);
        filed.erase(id);
    }
    for (uint32_t id = 0; id < next; id += 10)
        FileAt(id, Pick(52 * 86400));  // changed
    Check(5);
    sorted(0, 60 * 86400);
}

// A span is placed at the seconds of its dates, and only where both are moments: a table of
// dates and times about the edges (leap days, the years' range, the day's end, fields past
// their range).
TEST_F(DateSpansTest, PlacesAtTheSecondsOfItsDates) {
    const TwDateSpans::Placement none = spans.Place(Span());
    const int years[] = {0, 1, 4, 100, 400, 1900, 2000, 2001, 2024, 65535, 65536};
    const int32_t times[] = {0,        1,        99,       5959,     6000,     235959,
                             235999,   23595999, 23600000, 24000000, 24000001, 24590000,
                             99999999, 12345678, -1,       -100};
    int placed = 0;
    for (int year : years) {
        for (int month = 0; month <= 13; ++month) {
            for (int day = 0; day <= 32; ++day) {
                for (int32_t time : times) {
                    Span s;
                    s.StartDate = DateTime{CalDate(year, month, day), ClockTime(time)};
                    s.EndDate = s.StartDate;
                    const TwDateSpans::Placement at = spans.Place(s);
                    const bool moment = s.StartDate.date.IsValid() && s.StartDate.time.IsValid();
                    ASSERT_EQ(at.kind == none.kind, !moment)
                        << year << " " << month << " " << day << " " << time;
                    if (moment) {
                        ASSERT_EQ(at.first, s.StartDate.TotalSeconds()) << year << month << day;
                        ++placed;
                    }
                }
            }
        }
    }
    EXPECT_GT(placed, 1000);
}

// Where an object is placed depends on its own dates only: the same, first thing on a thread of
// its own, and after every other case, on dates that are moments (midnight, the end of a day,
// across a year) and on dates that are none (no date, 31 February, a time past the day's end).
TEST_F(DateSpansTest, PlacesByItsOwnDatesWhateverWasPlacedBefore) {
    const auto span = [](CalDate a, ClockTime at, CalDate b, ClockTime bt) {
        Span s;
        s.StartDate = DateTime{a, at};
        s.EndDate = DateTime{b, bt};
        return s;
    };
    const CalDate day(2001, 3, 1), next(2001, 3, 2), feb31(2001, 2, 31), yearEnd(2000, 12, 31);
    const std::vector<Span> cases = {
        span(day, ClockTime(9, 0), day, ClockTime(10, 0)),
        span(day, ClockTime(23, 0), next, ClockTime(1, 30)),
        span(day, ClockTime::EndOfDay(), next, ClockTime(0, 0)),
        span(next, ClockTime(8, 0), day, ClockTime(8, 0)),  // ends before it starts
        span(yearEnd, ClockTime(12, 0), CalDate(2001, 1, 1), ClockTime(12, 0)),
        span(day, ClockTime(9, 0), CalDate(2003, 3, 1), ClockTime(9, 0)),
        span(feb31, ClockTime(9, 0), day, ClockTime(10, 0)),
        span(day, ClockTime(9, 0), feb31, ClockTime(10, 0)),
        span(CalDate(), ClockTime(0, 0), day, ClockTime(1, 0)),
        span(day, ClockTime(25, 0), day, ClockTime(26, 0)),
        span(CalDate(0, 12, 31), ClockTime(1, 0), day, ClockTime(1, 0)),
    };
    const auto same = [](const TwDateSpans::Placement& a, const TwDateSpans::Placement& b) {
        return a.first == b.first && a.length == b.length && a.kind == b.kind;
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        TwDateSpans::Placement alone;
        std::thread([&] { alone = spans.Place(cases[i]); }).join();
        for (size_t before = 0; before < cases.size(); ++before) {
            spans.Place(cases[before]);
            EXPECT_TRUE(same(spans.Place(cases[i]), alone)) << i << " after " << before;
            spans.Place(cases[(before + 1) % cases.size()]);
            spans.Place(cases[(before + 2) % cases.size()]);
            EXPECT_TRUE(same(spans.Place(cases[i]), alone)) << i << " after " << before << "+2";
        }
    }
    // Reached from the dates the index works from: the first case an hour from 9:00.
    const TwDateSpans::Placement first = spans.Place(cases[0]);
    EXPECT_EQ(first.first, cases[0].StartDate.TotalSeconds());
    EXPECT_EQ(first.length, 3600u);
}

}  // namespace
