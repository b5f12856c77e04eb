// Dates shown in the viewer's zone within a run of reads: the conversion made once per item zone
// (TwOccurrenceZones::ConvertValue) against each date's own conversion, for random zones whose
// periods begin at fixed moments and by rules, with values on both sides of every change of
// period and values that are no moments; and the client layer within a run against the same
// layer outside one, while zones and the view zone change.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "datastore/occurrencezones.h"
#include "datastore/tests/layerstestsupport.h"

namespace {

using namespace layertest;

std::string Show(const DateTime& t) {
    return std::to_string(t.date.Packed()) + " " + std::to_string(t.time.Packed());
}

DateTime At(int year, int month, int day, int hours = 0) {
    return DateTime{CalDate(year, month, day), ClockTime(hours, 0)};
}

// The date `name` of a read as Show gives it; "none" without one.
std::string ShownDate(const TwSequence& read, const char16_t* name) {
    const TwAny* v = Find(read, name);
    const DateTime* t = v ? v->As<DateTime>(TwDateTimeType::Instance()) : nullptr;
    return t ? Show(*t) : std::string("none");
}

// Ann's events through the client layer twice, seen from one zone: read within runs of reads
// (inRun) and outside any (each).
struct RunAndEachView {
    explicit RunAndEachView(TwCalendarDatabase& db) : runView(db, u"ann"), eachView(db, u"ann") {}
    void ViewFrom(const TwTimeZone* zone) {
        runView.SetTimeZone(zone);
        eachView.SetTimeZone(zone);
    }
    TwChainList runView;
    TwChainList eachView;
    TwContainer* inRun = runView.GetLayer(u"Client.Rights.Events", u"ann");
    TwContainer* each = eachView.GetLayer(u"Client.Rights.Events", u"ann");
};

class ClientZonesTest : public DatabaseTest {
  protected:
    std::mt19937 rng{22};
    int64_t Pick(int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(rng);
    }

    // Random periods: a first one from 1900, then fixed beginnings or rules (summer time and
    // its end, a monthly one), now and then two with the same beginning.
    TwSequence RandomPeriods(bool byRules) {
        TwRecurrency monthly;
        monthly.Type = kTwRecurMonthly;
        monthly.DayOfMonth = static_cast<uint16_t>(Pick(1, 28));
        const TwRecurrency rules[] = {Yearly(3, 5), Yearly(10, 5), Yearly(4, 1), monthly};
        TwSequence periods(TwTimeZoneInfo::StaticClass());
        auto add = [&](const DateTime& start, int64_t offset, const TwRecurrency* rule) {
            TwTimeZoneInfo period;
            period.StartDate = start;
            period.Offset = TwDuration::FromSignedSeconds(offset);
            if (rule)
                period.StartRecurrencies.InsertCopy(0, rule);
            periods.InsertCopy(periods.GetLength(), &period);
        };
        add(At(1900, 1, 1), Pick(-12, 12) * 1800, nullptr);
        for (int64_t n = Pick(0, 3); n-- > 0;) {
            const DateTime start = DateTime::FromTotalSeconds(
                At(1990 + static_cast<int>(Pick(0, 10)), 1, 1).TotalSeconds() +
                Pick(0, 200) * 86400 + Pick(0, 23) * 3600);
            const TwRecurrency* rule = byRules && Pick(0, 2) != 0 ? &rules[Pick(0, 3)] : nullptr;
            add(start, Pick(-14, 14) * 1800, rule);
        }
        if (Pick(0, 3) == 0) {
            const auto& last = periods.At<TwTimeZoneInfo>(periods.GetLength() - 1);
            add(last.StartDate, Pick(-14, 14) * 3600, nullptr);
        }
        return periods;
    }

    // A value to convert: mostly moments near the changes of a zone's periods (the hours
    // around each beginning of its rules and fixed periods), in no order, some with hundredths
    // or at 24:00; now and then no valid moment at all.
    DateTime RandomValue(const TwTimeZone& zone) {
        switch (Pick(0, 19)) {
            case 0:
                return DateTime{CalDate(), ClockTime(10, 0)};
            case 1:
                return DateTime{CalDate(0, 1, 1), ClockTime(Pick(0, 23), 0)};
            case 2:
                return DateTime{CalDate(1, 1, 1), ClockTime(Pick(0, 3), 0)};
            case 3:
                return DateTime{CalDate(CalDate::kMaxYear, 12, 31), ClockTime(23, 0)};
            case 4:
                return DateTime{CalDate(1998, 2, 30), ClockTime(10, 0)};
            case 5:
                return DateTime{CalDate(1998, 5, 5), ClockTime(25, 0)};
            default:
                break;
        }
        DateTime t;
        const TwSequence& infos = zone.TimeZoneInfos;
        const auto& period = infos.At<TwTimeZoneInfo>(
            static_cast<size_t>(Pick(0, static_cast<int64_t>(infos.GetLength()) - 1)));
        if (!period.StartRecurrencies.IsEmpty()) {
            // A beginning of the rule in some year, give or take a few hours.
            const auto& rule = *static_cast<const TwRecurrency*>(period.StartRecurrencies.Get(0));
            DateTime begin;
            const DateTime year = At(1990 + static_cast<int>(Pick(0, 20)), 12, 31, 23);
            if (!rule.GetLastOccurrence(period.StartDate, year, begin))
                begin = year;
            t = DateTime::FromTotalSeconds(begin.TotalSeconds() + Pick(-3, 3) * 3600 +
                                           Pick(-2, 2) * 1800 + Pick(-1, 1));
        } else {
            t = DateTime::FromTotalSeconds(period.StartDate.TotalSeconds() + Pick(-30, 30) * 3600 +
                                           Pick(-1, 1) * 60);
        }
        if (Pick(0, 9) == 0)
            t.time = ClockTime(t.time.Packed() + static_cast<int32_t>(Pick(1, 99)));
        if (Pick(0, 19) == 0)
            t = DateTime{t.date, ClockTime::EndOfDay()};
        return t;
    }

    // Stores an event of ann's in the zone `zone` (its uid).
    TwObject* StoreEvent(const ZepString& uid, const ZepString& zone, const DateTime& start,
                         const DateTime& end) {
        TwSequence values = Values({{u"Uid", Text(uid)},
                                    {u"OwnerUid", Text(u"ann")},
                                    {u"TimeZoneUid", Text(zone)},
                                    {u"StartDate", TwAny(&start, TwDateTimeType::Instance())},
                                    {u"EndDate", TwAny(&end, TwDateTimeType::Instance())}});
        TwStorageContainer* stored = db->GetContainer(u"Events", u"ann");
        stored->PrepareValues(values);
        return stored->Insert(values);
    }
    // Gives a stored zone other periods (TwTimeZoneInfo).
    bool ChangePeriods(TwTimeZone* zone, const TwSequence& periods) {
        TwSequence values = Values(
            {{u"TimeZoneInfos", TwAny(&periods, periods.GetElementType()->GetSequenceType())}});
        db->GetTimeZones().PrepareValues(values);
        return db->GetTimeZones().Update(zone->Uid, zone, values);
    }
};

// One conversion per zone pair, its walks shared by all of them, converts every value as the
// two zones' own conversions do, whatever order the values come in (also those it converts by
// a span of moments of one shift).
TEST_F(ClientZonesTest, OneConversionPerZoneConvertsAsEachDateOnItsOwn) {
    size_t checked = 0;
    size_t moments = 0;
    for (int round = 0; round < 150; ++round) {
        const bool byRules = round % 4 != 0;
        std::vector<const TwTimeZone*> zones{nullptr};
        for (int z = 0; z < 3; ++z) {
            zones.push_back(StoreZone(ZepString::FromUtf8("z" + std::to_string(round * 3 + z)),
                                      RandomPeriods(byRules)));
            ASSERT_NE(zones.back(), nullptr);
        }
        TwOccurrenceZones::Walks walks;
        std::vector<std::unique_ptr<TwOccurrenceZones>> conversions;
        std::vector<std::pair<const TwTimeZone*, const TwTimeZone*>> pairs;
        for (const TwTimeZone* from : zones) {
            for (const TwTimeZone* to : zones) {
                if (from == to)
                    continue;
                conversions.push_back(std::make_unique<TwOccurrenceZones>(from, to, &walks));
                pairs.emplace_back(from, to);
            }
        }
        // Enough values per conversion that it also converts by spans of one shift.
        for (int n = 0; n < 400; ++n) {
            const size_t which = static_cast<size_t>(Pick(0, int64_t(pairs.size()) - 1));
            const auto [from, to] = pairs[which];
            const TwTimeZone* near = from ? from : to;
            const DateTime value = RandomValue(Pick(0, 1) == 0 && to ? *to : *near);
            DateTime mine = value;
            conversions[which]->ConvertValue(mine);
            DateTime theirs = value;
            if (from)
                from->LocalToUtc(theirs);
            if (to)
                to->UtcToLocal(theirs);
            ASSERT_EQ(Show(mine), Show(theirs)) << Show(value) << " round " << round;
            ++checked;
            moments += value.date.IsValid() && value.time.IsValid();
        }
    }
    EXPECT_GT(checked, 50000u);
    EXPECT_GT(moments, 40000u);
}

// Zones of fixed periods convert a moment after both zones' last change by that change's shift
// alone: at the change and a second before it (of either zone), across midnight, with offsets
// of up to a week, and near the first and last years of the calendar, each value converts as
// the zones' own conversions convert it.
TEST_F(ClientZonesTest, FixedZonesConvertAfterTheirLastChangeAsEachDateOnItsOwn) {
    auto periods = [](std::initializer_list<std::pair<DateTime, int64_t>> list) {
        TwSequence out(TwTimeZoneInfo::StaticClass());
        for (const auto& [start, offset] : list) {
            TwTimeZoneInfo period;
            period.StartDate = start;
            period.Offset = TwDuration::FromSignedSeconds(offset);
            out.InsertCopy(out.GetLength(), &period);
        }
        return out;
    };
    constexpr int64_t kWeek = 7 * 86400;
    const DateTime change{CalDate(2030, 3, 10), ClockTime(2, 0)};
    const std::vector<const TwTimeZone*> zones{
        nullptr,
        StoreZone(u"plus1", periods({{At(1900, 1, 1), 3600}})),
        StoreZone(u"minus5", periods({{At(1900, 1, 1), -5 * 3600}})),
        StoreZone(u"weekahead", periods({{At(1900, 1, 1), kWeek}})),
        StoreZone(u"weekbehind", periods({{At(1900, 1, 1), -kWeek}})),
        StoreZone(u"changes", periods({{At(1900, 1, 1), 3600}, {change, 2 * 3600}})),
        StoreZone(u"changesback", periods({{At(1900, 1, 1), -3600}, {change, -9 * 3600}}))};
    for (size_t i = 1; i < zones.size(); ++i)
        ASSERT_NE(zones[i], nullptr);
    std::vector<DateTime> values;
    for (int year : {2, 3, 1998, CalDate::kMaxYear - 3, CalDate::kMaxYear - 2}) {
        for (const auto& [month, day] : {std::pair{1, 1}, {1, 8}, {12, 25}, {12, 31}}) {
            for (int32_t packed : {0, 10000, 5959900, 12000000, 23000000, 23595900})
                values.push_back(DateTime{CalDate(year, month, day), ClockTime(packed)});
        }
    }
    // Around the change, as local times of either zone.
    for (int64_t around : {-9 * 3600, -3600, 0, 3600, 2 * 3600, 9 * 3600, 11 * 3600}) {
        for (int64_t by : {-1, 0, 1})
            values.push_back(DateTime::FromTotalSeconds(change.TotalSeconds() + around + by));
    }
    values.push_back(DateTime{CalDate(1998, 5, 5), ClockTime(10, 0, 0, 50)});
    values.push_back(DateTime{CalDate(1998, 5, 5), ClockTime::EndOfDay()});
    values.push_back(DateTime{CalDate(1998, 2, 30), ClockTime(10, 0)});
    TwOccurrenceZones::Walks walks;
    for (const TwTimeZone* from : zones) {
        for (const TwTimeZone* to : zones) {
            const TwOccurrenceZones conversion(from, to, &walks);
            for (const DateTime& value : values) {
                DateTime mine = value;
                conversion.ConvertValue(mine);
                DateTime theirs = value;
                if (from)
                    from->LocalToUtc(theirs);
                if (to)
                    to->UtcToLocal(theirs);
                EXPECT_EQ(Show(mine), Show(theirs))
                    << Show(value) << " from " << (from ? from->Uid.ToUtf8() : "none") << " to "
                    << (to ? to->Uid.ToUtf8() : "none");
            }
        }
    }
}

// One conversion asked for the shift of many series, in any order, answers as a conversion made
// for each series alone, and every moment of a series it promises a shift for converts by it
// as the zones convert it.
TEST_F(ClientZonesTest, OneConversionForManySeriesAnswersAsOneForEach) {
    size_t promised = 0;
    size_t checked = 0;
    for (int round = 0; round < 40; ++round) {
        const TwTimeZone* from =
            StoreZone(ZepString::FromUtf8("f" + std::to_string(round)), RandomPeriods(true));
        const TwTimeZone* to =
            StoreZone(ZepString::FromUtf8("t" + std::to_string(round)), RandomPeriods(true));
        ASSERT_TRUE(from && to);
        TwOccurrenceZones::Walks walks;
        const TwOccurrenceZones shared(from, to, &walks);
        for (int n = 0; n < 150; ++n) {
            const DateTime first = RandomValue(Pick(0, 1) == 0 ? *from : *to);
            if (!TwOccurrenceZones::IsWholeSeconds(first))
                continue;
            const int64_t lastSeconds = first.TotalSeconds() + Pick(0, 40) * 86400 / 4;
            const DateTime last = DateTime::FromTotalSeconds(lastSeconds);
            const int64_t duration = Pick(0, 4) == 0 ? -Pick(0, 7200) : Pick(0, 2 * 86400);
            int64_t shift = 0;
            int64_t alone = 0;
            const bool mine = shared.ConstantShift(first, last, duration, shift);
            const TwOccurrenceZones own(from, to);
            ASSERT_EQ(mine, own.ConstantShift(first, last, duration, alone))
                << Show(first) << " round " << round;
            if (!mine)
                continue;
            ASSERT_EQ(shift, alone);
            ++promised;
            for (int k = 0; k < 10; ++k) {
                const DateTime local =
                    DateTime::FromTotalSeconds(Pick(first.TotalSeconds(), lastSeconds));
                DateTime start;
                DateTime end;
                ASSERT_TRUE(
                    TwOccurrenceZones::ShiftStartAndEnd(local, shift, duration, start, end));
                DateTime theirs = local;
                DateTime theirsEnd = DateTime::FromTotalSeconds(local.TotalSeconds() + duration);
                for (DateTime* t : {&theirs, &theirsEnd}) {
                    from->LocalToUtc(*t);
                    to->UtcToLocal(*t);
                }
                ASSERT_EQ(Show(start), Show(theirs)) << Show(local) << " round " << round;
                ASSERT_EQ(Show(end), Show(theirsEnd)) << Show(local) << " round " << round;
                ++checked;
            }
        }
    }
    EXPECT_GT(promised, 1000u);
    EXPECT_GT(checked, 10000u);
}

// The client layer shows the same dates within a run of reads as another user's view outside
// one, also after a zone changed or came through its container, the view zone changed, the run
// restarted or another run nested in it, while the run lasted.
TEST_F(ClientZonesTest, ARunOfReadsShowsWhatEachReadShows) {
    AddUser(u"ann");
    RunAndEachView views(*db.Get());
    ASSERT_TRUE(views.inRun && views.each);
    std::vector<TwTimeZone*> zones;
    for (int z = 0; z < 4; ++z)
        zones.push_back(
            StoreZone(ZepString::FromUtf8("zone" + std::to_string(z)), RandomPeriods(z != 0)));
    std::vector<TwObject*> items;
    for (int i = 0; i < 40; ++i) {
        const TwTimeZone& near = *zones[static_cast<size_t>(Pick(0, 3))];
        const DateTime start = RandomValue(near);
        const DateTime end = RandomValue(near);
        const ZepString zone = i % 9 == 0 ? ZepString(u"later")
                               : i % 13 == 0
                                   ? ZepString()
                                   : ZepString::FromUtf8("zone" + std::to_string(Pick(0, 3)));
        items.push_back(StoreEvent(ZepString::FromUtf8("e" + std::to_string(i)), zone, start, end));
        ASSERT_NE(items.back(), nullptr);
    }
    auto shown = [&](TwContainer& layer, const TwObject* item) {
        const TwSequence read = Read(layer, item, {u"Title", u"StartDate", u"EndDate"});
        std::string text;
        for (const char16_t* name : {u"StartDate", u"EndDate"})
            text += ShownDate(read, name) + "; ";
        return text;
    };
    size_t checked = 0;
    for (int round = 0; round < 30; ++round) {
        views.ViewFrom(Pick(0, 4) == 0 ? nullptr : zones[static_cast<size_t>(Pick(0, 3))]);
        TwReadRun run(*views.inRun);
        for (int step = 0; step < 4; ++step) {
            for (const TwObject* item : items) {
                ASSERT_EQ(shown(*views.inRun, item), shown(*views.each, item))
                    << "round " << round << " step " << step;
                ++checked;
            }
            switch (Pick(0, 5)) {
                case 0: {
                    TwTimeZone* zone = zones[static_cast<size_t>(Pick(0, 3))];
                    ASSERT_TRUE(ChangePeriods(zone, RandomPeriods(true)));
                    break;
                }
                case 1:
                    ASSERT_NE(StoreZone(u"later", RandomPeriods(true)), nullptr);
                    break;
                case 2:
                    views.ViewFrom(zones[static_cast<size_t>(Pick(0, 3))]);
                    break;
                case 3:
                    run.Restart();
                    break;
                case 4: {
                    TwReadRun nested(*views.inRun);
                    for (const TwObject* item : items)
                        ASSERT_EQ(shown(*views.inRun, item), shown(*views.each, item)) << "nested";
                    break;
                }
                default:
                    break;
            }
        }
    }
    EXPECT_EQ(checked, 30u * 4u * 40u);
}

// Whole seconds are exactly the valid moments of whole seconds from year 2 to the calendar's
// last years, around every month's last days.
TEST_F(ClientZonesTest, WholeSecondsAreTheValidMomentsOfTheCalendar) {
    size_t whole = 0;
    for (const int year : {0, 1, 2, 3, 1900, 1999, 2000, 2004, 65532, 65533, 65534, 65535}) {
        for (const int month : {0, 1, 2, 4, 12, 13}) {
            for (const int day : {0, 1, 27, 28, 29, 30, 31, 32}) {
                for (const ClockTime time :
                     {ClockTime(0, 0), ClockTime(12, 34, 56), ClockTime(12, 34, 56, 7),
                      ClockTime::EndOfDay(), ClockTime(25, 0), ClockTime(9, 60)}) {
                    const DateTime t{CalDate(year, month, day), time};
                    const bool expected = t.time.IsValid() && !t.time.IsEndOfDay() &&
                                          t.time.Hundredths() == 0 && t.date.IsValid() &&
                                          year >= 2 && year < CalDate::kMaxYear - 1;
                    ASSERT_EQ(TwOccurrenceZones::IsWholeSeconds(t), expected) << Show(t);
                    DateTime start{};
                    DateTime end{};
                    ASSERT_EQ(TwOccurrenceZones::ShiftStartAndEnd(t, 0, 0, start, end), expected)
                        << Show(t);
                    if (expected) {
                        EXPECT_EQ(Show(start), Show(t));
                    }
                    whole += expected;
                }
            }
        }
    }
    EXPECT_EQ(whole, 326u);  // 8 years of 20 such days (21 in 3 leap years), 2 times each
}

// A date read again right after a change of its zone, of the view's zone or of the run shows
// what a read outside the run shows, not what the run showed before.
TEST_F(ClientZonesTest, ADateReadAgainAfterAChangeIsConvertedAgain) {
    AddUser(u"ann");
    RunAndEachView views(*db.Get());
    ASSERT_TRUE(views.inRun && views.each);
    TwTimeZone* east = StoreZone(u"east", RandomPeriods(false));
    TwTimeZone* west = StoreZone(u"west", RandomPeriods(true));
    ASSERT_TRUE(east && west);
    const DateTime start = At(1998, 6, 1, 9);
    const TwObject* item = StoreEvent(u"e1", u"east", start, start);
    ASSERT_NE(item, nullptr);
    auto shown = [&](TwContainer& layer) {
        return ShownDate(Read(layer, item, {u"StartDate"}), u"StartDate");
    };
    views.ViewFrom(west);
    TwReadRun run(*views.inRun);
    for (int change = 0; change < 12; ++change) {
        SCOPED_TRACE("change " + std::to_string(change));
        ASSERT_EQ(shown(*views.inRun), shown(*views.each));
        ASSERT_EQ(shown(*views.inRun), shown(*views.each));
        if (change % 3 == 0) {
            TwSequence periods(TwTimeZoneInfo::StaticClass());
            TwTimeZoneInfo period;
            period.StartDate = At(1900, 1, 1);
            period.Offset = TwDuration::FromSignedSeconds((change + 1) * 1800);
            periods.InsertCopy(0, &period);
            ASSERT_TRUE(ChangePeriods(east, periods));
        } else if (change % 3 == 1) {
            views.ViewFrom(change % 2 == 0 ? east : west);
        } else {
            run.Restart();
        }
    }
}

}  // namespace
