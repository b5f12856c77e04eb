// Appointment records: golden bytes for the packer, and unpacking back into images.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conduit/appointmentrecord.h"
#include "conduit/conduitdatabase.h"
#include "conduit/tests/conduittestsetup.h"
#include "platform/base/clock.h"

namespace {

using Bytes = std::vector<uint8_t>;

class AppointmentTest : public ::testing::Test {
  protected:
    void SetUp() override { conduittests::RegisterAll(); }

    static Bytes Pack(TwEventInfo& e, uint8_t* attributes = nullptr) {
        RecordBuffer r(1);
        EXPECT_TRUE(PackAppointment(e, r));
        if (attributes)
            *attributes = r.Attributes();
        return Bytes(r.Data().begin(), r.Data().end());
    }
    static bool Unpack(const Bytes& bytes, TwEventInfo& e, bool isNew, uint8_t attributes = 0) {
        RecordBuffer r(1);
        std::copy(bytes.begin(), bytes.end(), r.Block().begin());
        r.SetSize(static_cast<uint32_t>(bytes.size()));
        r.SetAttributes(attributes);
        r.SetRecordId(42);
        return UnpackAppointment(r, e, isNew);
    }
    static TwEventInfo Timed(CalDate day, ClockTime from, CalDate endDay, ClockTime to) {
        TwEventInfo e;
        e.StartDate = {day, from};
        e.EndDate = {endDay, to};
        e.Title = u"A";
        return e;
    }
    static TwRecurrency& AddRule(TwEventInfo& e, uint16_t type) {
        auto* r = static_cast<TwRecurrency*>(e.Recurrencies.InsertNew(0));
        r->Type = type;
        return *r;
    }
};

const CalDate kDay(1998, 10, 7);  // a Wednesday

TEST_F(AppointmentTest, GoldenRecords) {
    struct Row {
        const char* name;
        TwEventInfo (*make)();
        Bytes bytes;
    };
    const Row rows[] = {
        {"timed, public, no note",
         [] { return Timed(kDay, ClockTime(9, 30), kDay, ClockTime(10, 0)); },
         {0x09, 0x1E, 0x0A, 0x00, 0xBD, 0x47, 0x04, 0x00, 0x41, 0x00}},
        {"untimed, empty title, with a note",
         [] {
             TwEventInfo e = Timed(kDay, ClockTime(0, 0), kDay, ClockTime::EndOfDay());
             e.DayEvent = 1;
             e.Title = u"";
             e.Description = u"x\r\ny";
             return e;
         },
         {0xFF, 0xFF, 0xFF, 0xFF, 0xBD, 0x47, 0x14, 0x00, 0x00, 'x', '\n', 'y', 0x00}},
        {"over midnight ends at 24:00",
         [] { return Timed(kDay, ClockTime(22, 0), kDay + 1, ClockTime(2, 0)); },
         {0x16, 0x00, 0x18, 0x00, 0xBD, 0x47, 0x04, 0x00, 0x41, 0x00}},
        {"alarm 15 minutes, weekly on Monday and Sunday until 2000-12-31, one exception",
         [] {
             TwEventInfo e = Timed(kDay, ClockTime(9, 30), kDay, ClockTime(10, 0));
             auto* rem = static_cast<TwReminder*>(e.Reminders.InsertNew(0));
             rem->Type = 1;
             rem->Offset = TwDuration{0, 900};
             TwRecurrency& r = AddRule(e, kTwRecurWeekly);
             r.Frequency = 2;
             *static_cast<uint16_t*>(r.WeekDays.InsertNew(0)) = 1;
             *static_cast<uint16_t*>(r.WeekDays.InsertNew(1)) = 7;
             const CalDate end(2000, 12, 31), skip(1998, 10, 12);
             r.EndDate.Set(&end);
             r.Exceptions.InsertCopy(0, &skip);
             return e;
         },
         {0x09, 0x1E, 0x0A, 0x00, 0xBD, 0x47, 0x6C, 0x00,  // alarm, repeat, exceptions, text
          0x0F, 0x00,                                      // 15 minutes
          0x02, 0x00, 0xC1, 0x9F, 0x02, 0x03, 0x01, 0x00,  // weekly, every 2nd week
          0x00, 0x01, 0xBD, 0x4C,                          // one exception: 12 October
          0x41, 0x00}},
        {"untimed over four days becomes a daily repeat to the third",
         [] {
             TwEventInfo e = Timed(kDay, ClockTime(0, 0), kDay + 3, ClockTime(0, 0));
             e.DayEvent = 1;
             return e;
         },
         {0xFF, 0xFF, 0xFF, 0xFF, 0xBD, 0x47, 0x24, 0x00, 0x01, 0x00, 0xBD, 0x49, 0x01, 0x00, 0x01,
          0x00, 0x41, 0x00}},
        {"yearly by weekday goes monthly every 12 months",
         [] {
             TwEventInfo e = Timed(kDay, ClockTime(9, 30), kDay, ClockTime(10, 0));
             TwRecurrency& r = AddRule(e, kTwRecurYearly);
             r.ByWeekDay = 1;
             r.WeekNumber = 1;
             return e;
         },
         {0x09, 0x1E, 0x0A, 0x00, 0xBD, 0x47, 0x24, 0x00, 0x03, 0x00, 0xFF, 0xFF, 0x0C, 0x03, 0x01,
          0x00, 0x41, 0x00}},
        {"an unknown rule type goes as no repeat",
         [] {
             TwEventInfo e = Timed(kDay, ClockTime(9, 30), kDay, ClockTime(10, 0));
             AddRule(e, 20);
             return e;
         },
         {0x09, 0x1E, 0x0A, 0x00, 0xBD, 0x47, 0x24, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x01,
          0x00, 0x41, 0x00}},
    };
    for (const Row& row : rows) {
        TwEventInfo e = row.make();
        EXPECT_EQ(Pack(e), row.bytes) << row.name;
    }
}

TEST_F(AppointmentTest, PrivateAttributeAndRepeatOnCodes) {
    TwEventInfo e = Timed(kDay, ClockTime(9, 30), kDay, ClockTime(10, 0));
    e.AccessLevel = 3;
    uint8_t attributes = 0;
    Pack(e, &attributes);
    EXPECT_EQ(attributes, kRecordPrivate);

    struct Row {
        CalDate start;
        uint16_t weekNumber;
        uint8_t repeatOn;
    };
    const Row rows[] = {{CalDate(1998, 10, 25), 5, 28}, {CalDate(1998, 10, 5), 1, 1}};
    for (const Row& row : rows) {
        TwEventInfo m = Timed(row.start, ClockTime(9, 0), row.start, ClockTime(10, 0));
        TwRecurrency& r = AddRule(m, kTwRecurMonthly);
        r.ByWeekDay = 1;
        r.WeekNumber = row.weekNumber;
        EXPECT_EQ(Pack(m)[13], row.repeatOn);
    }
}

TEST_F(AppointmentTest, RoundTrips) {
    // Untimed: back as a day event from 00:00 to 24:00.
    TwEventInfo day = Timed(kDay, ClockTime(0, 0), kDay, ClockTime::EndOfDay());
    day.DayEvent = 1;
    TwEventInfo back;
    ASSERT_TRUE(Unpack(Pack(day), back, true));
    EXPECT_TRUE(back.DayEvent);
    EXPECT_EQ(back.StartDate, (DateTime{kDay, ClockTime(0, 0)}));
    EXPECT_EQ(back.EndDate, (DateTime{kDay, ClockTime::EndOfDay()}));
    EXPECT_EQ(back.BusyType, 1);  // a new untimed appointment is free time
    EXPECT_EQ(back.RecId, 42u);

    // Over midnight: a copy of the PC item keeps its end; a new image ends at 24:00.
    TwEventInfo late = Timed(kDay, ClockTime(22, 0), kDay + 1, ClockTime(2, 0));
    const Bytes lateBytes = Pack(late);
    TwEventInfo copy = late;
    ASSERT_TRUE(Unpack(lateBytes, copy, false));
    EXPECT_EQ(copy.EndDate, late.EndDate);
    TwEventInfo fresh;
    ASSERT_TRUE(Unpack(lateBytes, fresh, true));
    EXPECT_EQ(fresh.EndDate, (DateTime{kDay, ClockTime::EndOfDay()}));

    // Four untimed days: back to the same span without a rule.
    TwEventInfo span = Timed(kDay, ClockTime(0, 0), kDay + 3, ClockTime(0, 0));
    span.DayEvent = 1;
    span.RecId = 42;
    TwEventInfo spanCopy = span;
    ASSERT_TRUE(Unpack(Pack(span), spanCopy, false));
    EXPECT_TRUE(spanCopy.Equals(span));
    EXPECT_TRUE(spanCopy.Recurrencies.IsEmpty());

    // Yearly by weekday: frequency 1 comes back yearly, 30 (written 255) monthly.
    for (uint16_t frequency : {1, 30}) {
        TwEventInfo y = Timed(kDay, ClockTime(9, 0), kDay, ClockTime(10, 0));
        TwRecurrency& r = AddRule(y, kTwRecurYearly);
        r.ByWeekDay = 1;
        r.Frequency = frequency;
        TwEventInfo yb;
        ASSERT_TRUE(Unpack(Pack(y), yb, true));
        const auto& rb = yb.Recurrencies.At<TwRecurrency>(0);
        EXPECT_EQ(rb.Type, frequency == 1 ? kTwRecurYearly : kTwRecurMonthly);
        EXPECT_EQ(rb.Frequency, frequency == 1 ? 1 : 255);
        EXPECT_EQ(rb.WeekDay, 3);  // Wednesday
    }

    // Weekly on Monday and Sunday: WeekDays 7, 1 in bit order.
    TwEventInfo w = Timed(kDay, ClockTime(9, 0), kDay, ClockTime(10, 0));
    TwRecurrency& wr = AddRule(w, kTwRecurWeekly);
    *static_cast<uint16_t*>(wr.WeekDays.InsertNew(0)) = 1;
    *static_cast<uint16_t*>(wr.WeekDays.InsertNew(1)) = 7;
    TwEventInfo wb;
    ASSERT_TRUE(Unpack(Pack(w), wb, true));
    const TwSequence& days = wb.Recurrencies.At<TwRecurrency>(0).WeekDays;
    ASSERT_EQ(days.GetLength(), 2u);
    EXPECT_EQ(days.At<uint16_t>(0), 7);
    EXPECT_EQ(days.At<uint16_t>(1), 1);

    // An unknown rule type stays as it was; a repeat removed on the handheld removes the rule.
    TwEventInfo odd = Timed(kDay, ClockTime(9, 0), kDay, ClockTime(10, 0));
    AddRule(odd, 20);
    TwEventInfo oddCopy = odd;
    ASSERT_TRUE(Unpack(Pack(odd), oddCopy, false));
    EXPECT_EQ(oddCopy.Recurrencies.At<TwRecurrency>(0).Type, 20);
    const Bytes plain = {0x09, 0x00, 0x0A, 0x00, 0xBD, 0x47, 0x04, 0x00, 0x41, 0x00};
    ASSERT_TRUE(Unpack(plain, oddCopy, false));
    EXPECT_EQ(oddCopy.Recurrencies.GetLength(), 0u);

    // A PC text longer than the handheld keeps stays whole while the handheld holds its cut
    // form; a text changed on the handheld replaces it.
    TwEventInfo wordy = Timed(kDay, ClockTime(9, 0), kDay, ClockTime(10, 0));
    wordy.Title = ZepString::FromUtf8(std::string(300, 'x'));
    wordy.Description = ZepString::FromUtf8("Caf\xc3\xa9 \xe2\x98\x95");  // no such letter there
    const Bytes cut = Pack(wordy);
    TwEventInfo kept = wordy;
    ASSERT_TRUE(Unpack(cut, kept, false));
    EXPECT_EQ(kept.Title.Length(), 300u);
    EXPECT_EQ(kept.Description, wordy.Description);
    TwEventInfo other = Timed(kDay, ClockTime(9, 0), kDay, ClockTime(10, 0));
    other.Title = u"Short";
    ASSERT_TRUE(Unpack(Pack(other), kept, false));
    EXPECT_EQ(kept.Title, ZepString(u"Short"));
}

// The handheld counts years 1904 to 2031 (seven bits): its first and last years are written
// and read back, the years beyond are refused, for the day and for a rule's end.
TEST_F(AppointmentTest, TheHandheldsFirstAndLastYears) {
    struct Row {
        const char* name;
        CalDate day;
        bool fits;
    } rows[] = {
        {"first day", CalDate(1904, 1, 1), true}, {"last day", CalDate(2031, 12, 31), true},
        {"last year", CalDate(2031, 1, 1), true}, {"before", CalDate(1903, 12, 31), false},
        {"after", CalDate(2032, 1, 1), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TwEventInfo e = Timed(row.day, ClockTime(9, 0), row.day, ClockTime(10, 0));
        RecordBuffer r(1);
        ASSERT_EQ(PackAppointment(e, r), row.fits);
        if (!row.fits)
            continue;
        TwEventInfo back;
        ASSERT_TRUE(Unpack(Bytes(r.Data().begin(), r.Data().end()), back, true));
        EXPECT_EQ(back.StartDate, (DateTime{row.day, ClockTime(9, 0)}));
    }

    TwEventInfo daily =
        Timed(CalDate(2031, 12, 1), ClockTime(9, 0), CalDate(2031, 12, 1), ClockTime(10, 0));
    const CalDate lastDay(2031, 12, 31);
    AddRule(daily, kTwRecurDaily).EndDate.Set(&lastDay);
    TwEventInfo back;
    ASSERT_TRUE(Unpack(Pack(daily), back, true));
    ASSERT_EQ(back.Recurrencies.GetLength(), 1u);
    const auto* end =
        static_cast<const CalDate*>(back.Recurrencies.At<TwRecurrency>(0).EndDate.Get());
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(*end, lastDay);
}

TEST_F(AppointmentTest, Alarms) {
    struct Row {
        const char* name;
        std::vector<uint16_t> before;
        bool alarm;
        std::vector<uint16_t> after;
    };
    const Row rows[] = {
        {"removed: a window reminder goes", {1}, false, {}},
        {"removed: window and sound keeps the sound", {3}, false, {2}},
        {"added to the last window reminder", {2, 5, 1}, true, {2, 5, 3}},
        {"added as a new reminder", {2}, true, {2, 3}},
        {"window and e-mail keeps the e-mail", {5}, true, {7}},
    };
    for (const Row& row : rows) {
        TwEventInfo e = Timed(kDay, ClockTime(9, 0), kDay, ClockTime(10, 0));
        for (uint16_t type : row.before)
            static_cast<TwReminder*>(e.Reminders.InsertNew(e.Reminders.GetLength()))->Type = type;
        Bytes bytes = row.alarm ? Bytes{0x09, 0x00, 0x0A, 0x00, 0xBD, 0x47,
                                        0x44, 0x00, 0x02, 0x01, 0x41, 0x00}
                                : Bytes{0x09, 0x00, 0x0A, 0x00, 0xBD, 0x47, 0x04, 0x00, 0x41, 0x00};
        ASSERT_TRUE(Unpack(bytes, e, false)) << row.name;
        std::vector<uint16_t> after;
        for (size_t i = 0; i < e.Reminders.GetLength(); ++i)
            after.push_back(e.Reminders.At<TwReminder>(i).Type);
        EXPECT_EQ(after, row.after) << row.name;
        if (row.alarm) {
            const TwReminder& last = e.Reminders.At<TwReminder>(e.Reminders.GetLength() - 1);
            EXPECT_EQ(last.Offset.SignedSeconds(), -7200) << row.name;  // 2 hours before
        }
    }
}

TEST_F(AppointmentTest, DamagedRecordsAreRefused) {
    const Bytes rows[] = {
        {},
        {0x09, 0x1E, 0x0A, 0x00, 0xBD, 0x47, 0x04, 0x00, 0x41},        // unterminated title
        {0x09, 0x1E, 0x0A, 0x00, 0x00, 0x00, 0x04, 0x00, 0x41, 0x00},  // month 0
        {0x30, 0x1E, 0x0A, 0x00, 0xBD, 0x47, 0x04, 0x00, 0x41, 0x00},  // hour 48
        {0x09, 0x1E, 0x0A, 0x00, 0xBD, 0x47, 0x28, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x01,
         0x00, 0xFF, 0xFF},  // 65535 exceptions in two bytes
    };
    for (const Bytes& bytes : rows) {
        TwEventInfo e;
        EXPECT_FALSE(Unpack(bytes, e, true)) << bytes.size();
    }
    TwEventInfo far =
        Timed(CalDate(2040, 1, 1), ClockTime(9, 0), CalDate(2040, 1, 1), ClockTime(10, 0));
    RecordBuffer r(1);
    EXPECT_FALSE(PackAppointment(far, r));
}

}  // namespace
