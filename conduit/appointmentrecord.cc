/*
 * Converts a calendar event to a handheld appointment record and back. The record starts with a
 * fixed header of times, date and flags; alarm, repeat, exceptions, title and note follow in that
 * order, and both directions must keep to it because only the flags tell which parts are there.
 * What the record cannot express, such as an end on a later day or a longer text, is packed in a
 * reduced form, and UnpackAppointment compares with the existing image to keep the fuller PC
 * value. Only the first recurrence and the last window reminder take part.
 */
#include "conduit/appointmentrecord.h"

#include <algorithm>

#include "conduit/conduitdatabase.h"
#include "conduit/dataconversions.h"
#include "conduit/recordbytes.h"
#include "objectmodel/twduration.h"
#include "platform/obj/textencoding.h"

namespace {

// Bits of the flag byte at offset 6; each announces one optional part of the record.
constexpr uint8_t kAlarm = 0x40;
constexpr uint8_t kRepeat = 0x20;
constexpr uint8_t kNote = 0x10;
constexpr uint8_t kExceptions = 0x08;
constexpr uint8_t kDescription = 0x04;

// Hour in the high byte, minute in the low one: 24:00 is 0x1800. It is valid as an end but not as
// a start.
constexpr uint16_t kEndOfDay = 24 << 8;
constexpr size_t kMaxDescription = 255;
constexpr size_t kMaxNote = 4096;

// These values are stored in the record, so they cannot be renumbered.
enum : uint8_t {
    kRepeatNone = 0,
    kRepeatDaily = 1,
    kRepeatWeekly = 2,
    kRepeatMonthlyByDay = 3,
    kRepeatMonthlyByDate = 4,
    kRepeatYearly = 5,
};

// Each date going into a record is tested with this first; the range covers 128 years, 1904 to
// 1904 + 127.
bool Fits(CalDate date) {
    return date.IsValid() && date.Year() >= 1904 && date.Year() <= 2031;
}

uint16_t HourMinute(ClockTime t) {
    return PackHandheldTime(t);
}

// Sunday 0 .. Saturday 6.
int SundayWeekday(CalDate date) {
    // DayOfWeek counts from Monday 0, so Sunday, 6, becomes (6 + 1) % 7 = 0.
    return (date.DayOfWeek() + 1) % 7;
}

// The last reminder that shows a window, or -1.
int LastWindowReminder(const TwSequence& reminders) {
    // Testing before the decrement lets the unsigned index run down to 0 and makes an empty list
    // fall through to -1.
    for (size_t i = reminders.GetLength(); i-- > 0;)
        if (reminders.At<TwReminder>(i).Type & kTwReminderWindow)
            return static_cast<int>(i);
    return -1;
}

// Advance and unit (0 minutes, 1 hours, 2 days) of an alarm that many seconds ahead: whole
// minutes under an hour, else the coarsest unit that states it exactly in one byte, else the
// finest unit that fits.
std::pair<uint8_t, uint8_t> AlarmAdvance(uint32_t seconds) {
    // 5400 seconds are no whole hour and give 90 minutes; 7200 give 2 hours; 172800 give 2 days.
    // 100000 seconds fit no unit exactly and are 1666 minutes, too many for a byte, so they become
    // 27 hours, rounded down.
    const uint32_t minutes = seconds / 60, hours = seconds / 3600, days = seconds / 86400;
    if (seconds < 3600)
        return {static_cast<uint8_t>(minutes), 0};
    if (seconds % 86400 == 0 && days <= 255)
        return {static_cast<uint8_t>(days), 2};
    if (seconds % 3600 == 0 && hours <= 255)
        return {static_cast<uint8_t>(hours), 1};
    if (minutes <= 255)
        return {static_cast<uint8_t>(minutes), 0};
    if (hours <= 255)
        return {static_cast<uint8_t>(hours), 1};
    return {static_cast<uint8_t>(std::min<uint32_t>(days, 255)), 2};
}

std::string HandheldText(const ZepString& text, size_t max) {
    return ToHandheldLineEnds(text.ToNarrow(kTextEncodingWindows1252), max);
}

ZepString PcText(const std::string& text) {
    return ZepString(ToPcLineEnds(text), kTextEncodingWindows1252);
}

// The handheld's text into `pc`, unless the handheld holds just what it was given of it: a
// text cut to the handheld's length, or with characters the handheld cannot show, stays whole.
void TakeText(ZepString& pc, const std::string& handheld, size_t max) {
    // Compares in the handheld's form. A title of 300 plain characters is sent as 255; if the same
    // 255 come back, the PC keeps all 300, and only a real edit replaces them.
    if (HandheldText(pc, max) != handheld)
        pc = PcText(handheld);
}

bool ValidTime(uint16_t t) {
    const int hour = t >> 8, minute = t & 0xFF;
    return (hour < 24 && minute < 60) || t == kEndOfDay;
}

}  // namespace

// The size is 0 from the start and set only at the very end, so a false return leaves an empty
// record. Start, rule end and exception dates all have to pass Fits(), and one outside the range
// fails the whole appointment.
bool PackAppointment(TwEventInfo& e, RecordBuffer& record) {
    record.SetSize(0);
    record.SetRecordId(e.RecId);
    record.SetAttributes(e.AccessLevel == 1 || e.AccessLevel == 3 ? kRecordPrivate : 0);
    const CalDate startDay = e.StartDate.date;
    if (!Fits(startDay))
        return false;

    RecordWriter w(record.Block());
    w.Put16(e.DayEvent ? kHandheldNoTime : HourMinute(e.StartDate.time));
    uint16_t end = kHandheldNoTime;
    // The record has one date only, so an event from 22:00 to 01:00 on the next day is sent as
    // ending at 24:00. UnpackAppointment knows this form and keeps the real end.
    if (!e.DayEvent)
        end = e.EndDate.date > startDay ? kEndOfDay : HourMinute(e.EndDate.time);
    w.Put16(end);
    w.Put16(PackHandheldDate(startDay));
    // Which flags apply is known only after the optional parts are written, so a zero holds the
    // place until then.
    w.Put8(0);  // flags, set below
    w.Put8(0);
    uint8_t flags = 0;

    if (const int alarm = LastWindowReminder(e.Reminders); alarm >= 0) {
        flags |= kAlarm;
        const auto [advance, unit] = AlarmAdvance(e.Reminders.At<TwReminder>(alarm).Offset.seconds);
        w.Put8(advance);
        w.Put8(unit);
    }

    // A multi-day untimed appointment without a rule goes as a daily repeat to its last day.
    TwRecurrency spanRule;
    // Null means no repeat. Otherwise it points to the event's first rule or to spanRule, which is
    // declared outside the branches so that it lives as long as the pointer is used.
    const TwRecurrency* rule = nullptr;
    if (!e.Recurrencies.IsEmpty()) {
        rule = &e.Recurrencies.At<TwRecurrency>(0);
    } else if (e.DayEvent) {
        CalDate last = e.EndDate.date;
        // An end at midnight belongs to the day before. An untimed event from 3 May to 6 May 00:00
        // has 5 May as its last day; one ending at the next midnight stays a single day and needs
        // no repeat.
        if (e.EndDate.time.Packed() == 0)
            last -= 1;
        if (last != startDay) {
            spanRule.Type = kTwRecurDaily;
            spanRule.Frequency = 1;
            spanRule.EndDate.Set(&last);
            rule = &spanRule;
        }
    }
    if (rule) {
        flags |= kRepeat;
        uint8_t type = kRepeatNone;
        uint32_t frequency = rule->Frequency;
        switch (rule->Type) {
            case kTwRecurDaily:
                type = kRepeatDaily;
                break;
            case kTwRecurWeekly:
                type = kRepeatWeekly;
                break;
            case kTwRecurMonthly:
                type = rule->ByWeekDay ? kRepeatMonthlyByDay : kRepeatMonthlyByDate;
                break;
            case kTwRecurYearly:
                // A yearly rule by weekday goes as a monthly one every 12 x n months.
                type = rule->ByWeekDay ? kRepeatMonthlyByDay : kRepeatYearly;
                // Every 2 years becomes every 24 months; UnpackAppointment turns multiples of 12
                // back into years.
                if (rule->ByWeekDay)
                    frequency *= 12;
                break;
            // A rule type with no counterpart goes out as kRepeatNone with the repeat flag still
            // set; on reading, that type leaves the rule's own type alone.
            default:
                break;
        }
        w.Put8(type);
        w.Put8(0);
        if (rule->EndDate.HasValue()) {
            const CalDate ruleEnd = *static_cast<const CalDate*>(rule->EndDate.Get());
            if (!Fits(ruleEnd))
                return false;
            w.Put16(PackHandheldDate(ruleEnd));
        } else {
            w.Put16(kHandheldNoDate);
        }
        // The field is one byte, so longer intervals are capped at 255.
        w.Put8(static_cast<uint8_t>(std::min<uint32_t>(frequency, 255)));
        uint8_t repeatOn = 0;
        if (type == kRepeatWeekly) {
            for (size_t i = 0; i < rule->WeekDays.GetLength(); ++i) {
                const uint16_t day = rule->WeekDays.At<uint16_t>(i);
                // Rule days run from Monday 1 to Sunday 7, record bits from Sunday 0 to Saturday
                // 6; day % 7 moves only Sunday. Monday and Sunday together give 2 + 1 = 3. Other
                // values are ignored.
                if (day >= 1 && day <= 7)
                    repeatOn |= static_cast<uint8_t>(1u << (day % 7));
            }
        } else if (type == kRepeatMonthlyByDay || type == kRepeatYearly) {
            // For a monthly repeat by weekday, week and weekday share one number: the second
            // Tuesday is 7 * 1 + 2 = 9. The weekday comes from the start date, not from the rule.
            repeatOn = static_cast<uint8_t>(7 * (rule->WeekNumber - 1) + SundayWeekday(startDay));
        }
        w.Put8(repeatOn);
        w.Put8(1);  // first day of the week
        w.Put8(0);
        if (!rule->Exceptions.IsEmpty()) {
            flags |= kExceptions;
            w.Put16(static_cast<uint16_t>(rule->Exceptions.GetLength()));
            for (size_t i = 0; i < rule->Exceptions.GetLength(); ++i) {
                const CalDate day = rule->Exceptions.At<CalDate>(i);
                if (!Fits(day))
                    return false;
                w.Put16(PackHandheldDate(day));
            }
        }
    }

    // Set even for an empty title, whose text is then just empty. The note, by contrast, is left
    // out altogether when there is none.
    flags |= kDescription;
    w.PutText(HandheldText(e.Title, kMaxDescription));
    if (!e.Description.IsEmpty()) {
        flags |= kNote;
        w.PutText(HandheldText(e.Description, kMaxNote));
    }
    if (!w.Ok())
        return false;
    // Two bytes each for start, end and date put the flags at offset 6. Done after the Ok test,
    // when the header is known to have been written.
    record.Block()[6] = flags;
    record.SetSize(static_cast<uint32_t>(w.Size()));
    return true;
}

// The image is untouched until the header has passed its tests. A failure further down returns
// false with part of the record already taken over. For an existing item the image should hold its
// present PC values, since several steps below compare with them.
bool UnpackAppointment(const RecordBuffer& record, TwEventInfo& e, bool isNew) {
    RecordReader r(record.Data());
    const uint16_t start = r.Get16();
    const uint16_t end = r.Get16();
    const CalDate day = UnpackHandheldDate(r.Get16());
    const uint8_t flags = r.Get8();
    r.Skip(1);
    const bool untimed = start == kHandheldNoTime;
    if (!r.Ok() || !day.IsValid() || (!untimed && (!ValidTime(start) || !ValidTime(end))) ||
        start == kEndOfDay)
        return false;

    e.RecId = record.RecordId();
    e.Archived = record.Has(kRecordArchived);
    if (record.Has(kRecordPrivate)) {
        // A private record only lifts level 2 to 1. Levels 1 and 3 are both sent as private, so a
        // 3 stays a 3.
        if (e.AccessLevel == 2)
            e.AccessLevel = 1;
    } else {
        e.AccessLevel = 2;
    }
    const ClockTime startTime = untimed ? ClockTime(0, 0) : ClockTime(start >> 8, start & 0xFF);
    const ClockTime endTime = untimed ? ClockTime::EndOfDay() : ClockTime(end >> 8, end & 0xFF);
    // An end at 24:00 stands for "on a later day" when the PC item already ends on one.
    const bool keepEnd = endTime.IsEndOfDay() && !isNew && e.EndDate.date != e.StartDate.date;
    // keepEnd compares the old start and end days, which is why StartDate is overwritten only
    // after it. An event from 22:00 to 01:00 that returns with an end of 24:00 keeps its 01:00 on
    // the next day.
    if (!keepEnd)
        e.EndDate = DateTime{day, endTime};
    e.StartDate = DateTime{day, startTime};
    e.DayEvent = untimed;
    if (isNew && untimed)
        e.BusyType = 1;

    // The same choice as in packing, so the handheld's change reaches the reminder that was sent.
    const int alarm = LastWindowReminder(e.Reminders);
    if (flags & kAlarm) {
        const uint8_t advance = r.Get8();
        const uint8_t unit = r.Get8();
        TwReminder* reminder =
            alarm >= 0 ? &e.Reminders.At<TwReminder>(static_cast<size_t>(alarm))
                       : static_cast<TwReminder*>(e.Reminders.InsertNew(e.Reminders.GetLength()));
        if (!reminder)
            return false;
        // Units other than 1 and 2 count as minutes. The offset is negative because the alarm
        // comes before the start: advance 2 with unit 1 gives -7200 seconds.
        const int64_t unitSeconds = unit == 1 ? 3600 : unit == 2 ? 86400 : 60;
        reminder->Offset = TwDuration::FromSignedSeconds(-advance * unitSeconds);
        // The handheld's alarm is a window with a sound; an e-mail the PC reminder also sends
        // is not the handheld's to take away.
        reminder->Type = static_cast<uint16_t>((reminder->Type & kTwReminderMail) |
                                               kTwReminderWindow | kTwReminderSound);
    } else if (alarm >= 0) {
        TwReminder& reminder = e.Reminders.At<TwReminder>(static_cast<size_t>(alarm));
        // Only the window is taken away; the reminder itself is removed when nothing else is left
        // in its type.
        reminder.Type &= static_cast<uint16_t>(~kTwReminderWindow);
        if (reminder.Type == 0)
            e.Reminders.Remove(static_cast<size_t>(alarm));
    }

    if (flags & kRepeat) {
        const bool appended = e.Recurrencies.IsEmpty();
        if (appended && !e.Recurrencies.InsertNew(0))
            return false;
        // The first rule is changed in place, so settings the record does not carry survive.
        TwRecurrency& rule = e.Recurrencies.At<TwRecurrency>(0);
        const uint8_t type = r.Get8();
        r.Skip(1);
        const uint16_t ruleEnd = r.Get16();
        const uint8_t frequency = r.Get8();
        const uint8_t repeatOn = r.Get8();
        r.Skip(2);
        if (!r.Ok())
            return false;
        if (ruleEnd == kHandheldNoDate) {
            rule.EndDate.Set(nullptr);
        } else {
            const CalDate endDay = UnpackHandheldDate(ruleEnd);
            if (!endDay.IsValid())
                return false;
            rule.EndDate.Set(&endDay);
        }
        rule.Frequency = frequency;
        switch (type) {
            case kRepeatDaily:
                // The record has no field for this setting, so it is kept only when the rule was
                // already a daily one.
                if (isNew || appended || rule.Type != kTwRecurDaily)
                    rule.OnlyWeekDays = 0;
                rule.Type = kTwRecurDaily;
                break;
            case kRepeatWeekly:
                rule.Type = kTwRecurWeekly;
                // The days are replaced as a whole. Bit 0 turns back into Sunday, 7, and the
                // others keep their number, so a value of 3 gives 7 and then 1.
                rule.WeekDays.Clear();
                for (unsigned bit = 0; bit < 7; ++bit)
                    if (repeatOn & (1u << bit))
                        *static_cast<uint16_t*>(rule.WeekDays.InsertNew(
                            rule.WeekDays.GetLength())) = static_cast<uint16_t>(bit ? bit : 7);
                break;
            case kRepeatMonthlyByDay:
                rule.ByWeekDay = 1;
                rule.WeekDay = static_cast<uint16_t>(day.DayOfWeek() + 1);
                // Undoes the packed number: 9 / 7 + 1 is the second week. The weekday is again
                // that of the appointment's date.
                rule.WeekNumber = static_cast<uint16_t>(repeatOn / 7 + 1);
                // Every 24 months becomes every 2 years. A PC rule of every 12 months by weekday
                // also comes back as a yearly one, with the same dates.
                if (rule.Frequency % 12 == 0) {
                    rule.Type = kTwRecurYearly;
                    rule.Month = static_cast<uint16_t>(day.Month());
                    rule.Frequency /= 12;
                } else {
                    rule.Type = kTwRecurMonthly;
                }
                break;
            case kRepeatMonthlyByDate:
                rule.Type = kTwRecurMonthly;
                rule.ByWeekDay = 0;
                rule.DayOfMonth = static_cast<uint16_t>(day.Day());
                break;
            case kRepeatYearly:
                rule.Type = kTwRecurYearly;
                rule.ByWeekDay = 0;
                rule.DayOfMonth = static_cast<uint16_t>(day.Day());
                rule.Month = static_cast<uint16_t>(day.Month());
                break;
            default:
                break;
        }
        // Cleared even without the exceptions flag, so that exceptions removed on the handheld go
        // here as well.
        rule.Exceptions.Clear();
        if (flags & kExceptions) {
            const uint16_t count = r.Get16();
            // Each date takes two bytes, so the count is checked against the rest of the record
            // before any is read: 5 dates with 9 bytes left are refused, as 9 / 2 is 4.
            if (count > r.Remaining() / 2)
                return false;
            for (uint16_t i = 0; i < count; ++i) {
                const CalDate except = UnpackHandheldDate(r.Get16());
                if (!except.IsValid())
                    return false;
                rule.Exceptions.InsertCopy(rule.Exceptions.GetLength(), &except);
            }
        }
        // A daily repeat of an untimed appointment to an end date is one appointment over
        // several days.
        if (rule.Exceptions.IsEmpty() && rule.Type == kTwRecurDaily && rule.EndDate.HasValue() &&
            untimed) {
            // Reverses the span built in packing: a repeat up to 5 May ends the event on 6 May at
            // 00:00. The date is copied out first because removing the recurrence also ends
            // `rule`.
            const CalDate last = *static_cast<const CalDate*>(rule.EndDate.Get());
            e.EndDate = DateTime{last + 1, ClockTime(0, 0)};
            e.Recurrencies.Remove(0);
        }
    } else if (!e.Recurrencies.IsEmpty()) {
        // Every rule goes to the handheld as its repeat (the first one): a record without one
        // had it removed there.
        e.Recurrencies.Remove(0);
    }

    // Title before note, as they were written. A missing part counts as empty text and so clears a
    // PC text that was not empty.
    TakeText(e.Title, (flags & kDescription) ? r.GetText() : std::string(), kMaxDescription);
    TakeText(e.Description, (flags & kNote) ? r.GetText() : std::string(), kMaxNote);
    // Also covers the alarm bytes and the two texts, which are read without a test of their own.
    return r.Ok();
}
