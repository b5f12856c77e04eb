/*
 * Writes item rows as vCalendar objects in the form the reader takes back. WriteItems creates or
 * reuses a calendar object, adds one block for each row and passes it to the event or task writer,
 * both of which start with WriteCommonProperties. Times get a Z without conversion, so the rows
 * must already hold UTC. Names of participants and links go into separate properties tied to them
 * by generated keys, while recurrence rules and alarms have text forms of their own that must
 * match the reader's parsing.
 */
#include <cstring>
#include <string>

#include "exchange/vcalendar/rowaccess.h"
#include "exchange/vcalendar/vcalendarconverter.h"
#include "objectmodel/datetimetext.h"
#include "objectmodel/items/itemparts.h"
#include "objectmodel/recurrence/twrecurrency.h"
#include "platform/obj/textencoding.h"

namespace {

constexpr const char* kProductId = "-//Quendral GmbH//NONSGML Lumavox 5.0//EN";

// The Z keeps the reader from treating the time as a floating one and shifting it.
std::string TimeText(const DateTime& t) {
    return TwFormatDateTimeText(t) + "Z";
}

// A date is written as midnight UTC. As the reader does not move such times, the same day comes
// back.
std::string DateText(const CalDate& d) {
    return TimeText(DateTime{d, ClockTime()});
}

const uint16_t* UInt16(TwObject& row, const char16_t* name) {
    return TwRowMember<uint16_t>(row, name, TwUInt16Type::Instance());
}

// Values 16-bit, as the reader makes them (the writer takes 8-bit ones for parameters).
VObject* AddNarrow(VObject* o, const char* name, const std::string& value) {
    VObject* p = addProp(o, name);
    // This setter keeps the string that fakeUnicode allocates instead of copying it, so it must
    // not be freed here.
    setVObjectUStringZValue_(p, fakeUnicode(value.c_str(), nullptr));
    return p;
}

}  // namespace

// The counter runs on through the converter's items and serves participants and links alike, so a
// key occurs once and a name cannot be matched to the wrong line.
ZepString TwVCalendarConverter::NextKey() {
    return ZepString::FromUtf8("K" + std::to_string(linkKey_++));
}

void TwVCalendarConverter::WriteItems(TwItemCursor& cursor, const char* block) {
    if (!cursor || (std::strcmp(block, "VTODO") == 0 && flavour_ == 2))
        return;
    const size_t rows = cursor.GetRowCount();
    // Leaving here means that an empty selection adds no calendar object.
    if (rows == 0)
        return;
    VObject* cal = nullptr;
    // In flavour 1 further items join an existing calendar, the last one in the list if there are
    // several. Other flavours start a new calendar on each call.
    if (flavour_ == 1) {
        for (VObject* o = GetObjects(); o; o = o->next)
            if (std::strcmp(vObjectName(o), "VCALENDAR") == 0)
                cal = o;
    }
    if (!cal) {
        cal = newVObject("VCALENDAR");
        AddStringProperty(cal, "PRODID", ZepString::FromUtf8(kProductId));
        AddStringProperty(cal, "VERSION", u"1.0");
        AppendObjects(cal);
    }
    const bool events = std::strcmp(block, "VEVENT") == 0;
    size_t done = 0;
    // Rows go out from last to first. The test comes before the decrement takes effect in the
    // body, so the unsigned index reaches 0 and stops without wrapping.
    for (size_t i = rows; i-- > 0;) {
        cursor.MoveTo(i);
        TwObject* row = cursor.CurrentRow();
        if (!row)
            continue;
        VObject* item = addProp(cal, block);
        if (const ZepString* zone = TwRowText(*row, u"TimeZoneUid"))
            AddStringProperty(item, "X-TIMEZONEUID", *zone);
        if (events)
            WriteEventProperties(*row, item);
        else
            WriteTaskProperties(*row, item);
        IndicateProgress(++done, rows);
    }
}

void TwVCalendarConverter::WriteCommonProperties(TwObject& row, VObject* item) {
    auto text = [&](const char* name, const char16_t* property) {
        if (const ZepString* v = TwRowText(row, property))
            AddStringProperty(item, name, *v);
    };
    // A value with no name in its table produces no line, and the reader then keeps the default of
    // the new row.
    auto code = [&](const char* name, const char16_t* property, const TwVCCode* table) {
        if (const uint16_t* v = UInt16(row, property))
            if (const char* n = CodeToName(*v, table))
                AddNarrow(item, name, n);
    };
    // The Uid is written although the reader gives each imported item a new one.
    text("UID", u"Uid");
    text("SUMMARY", u"Title");
    text("DESCRIPTION", u"Description");
    if (const uint16_t* v = UInt16(row, u"Priority"))
        AddNarrow(item, "PRIORITY", std::to_string(*v));
    code("CLASS", u"AccessLevel", kTwVCClassTable);
    code("STATUS", u"State", kTwVCStatusTable);
    if (const TwBool* v = TwRowMember<TwBool>(row, u"Archived", TwBoolType::Instance()))
        AddNarrow(item, "X-ARCHIVED", *v ? "TRUE" : "FALSE");
    if (flavour_ != 1) {
        if (const ZepString* v = TwRowText(row, u"Categories")) {
            std::u16string t(v->View());
            // Commas become semicolons, which the reader turns back. Flavour 1 gets no categories
            // at all.
            for (char16_t& c : t)
                if (c == u',')
                    c = u';';
            AddStringProperty(item, "CATEGORIES", ZepString(std::move(t)));
        }
    }
    // List elements in their order, so that a file read back gives the same lists.
    auto keyed = [&](VObject* p, const ZepString& name) {
        // The X-NAME is written even for an empty name. Without it the reader would find no
        // partner for the key and put the address or URL in place of the name.
        VObject* x = addProp(item, "X-NAME");
        if (!name.IsEmpty())
            setVObjectUStringZValue_(
                x, fakeUnicode(name.ToNarrow(kTextEncodingWindows1252).c_str(), nullptr));
        const std::string key = NextKey().ToUtf8();
        addPropValue(p, "X-KEY", key.c_str());
        addPropValue(x, "X-KEY", key.c_str());
        // A control byte in the name needs the same marking as a text property.
        for (unsigned char c : name.ToNarrow(kTextEncodingWindows1252))
            if (c < 0x20) {
                addPropValue(x, "ENCODING", "QUOTED-PRINTABLE");
                // One marking is enough, however many control bytes the name has.
                break;
            }
    };
    if (TwSequence* list = TwRowSequence(row, u"Participants")) {
        for (size_t i = 0; i < list->GetLength(); ++i) {
            const auto& who = list->At<TwParticipant>(i);
            VObject* p = AddStringProperty(item, "ATTENDEE", who.Address);
            // When no property comes back for the address, a bare one is added, so that the
            // participant keeps its role, state and name.
            if (!p)
                p = addProp(item, "ATTENDEE");
            if (const char* n = CodeToName(who.Role, kTwVCRoleTable))
                addPropValue(p, "ROLE", n);
            if (const char* n = CodeToName(who.State, kTwVCStatusTable))
                addPropValue(p, "STATUS", n);
            keyed(p, who.Name);
        }
    }
    if (TwSequence* list = TwRowSequence(row, u"Links")) {
        for (size_t i = 0; i < list->GetLength(); ++i) {
            const auto& link = list->At<TwLink>(i);
            VObject* p = AddStringProperty(item, "URL", link.URL);
            if (!p)
                p = addProp(item, "URL");
            keyed(p, link.Name);
        }
    }
}

void TwVCalendarConverter::WriteEventProperties(TwObject& row, VObject* item) {
    WriteCommonProperties(row, item);
    if (const TwBool* v = TwRowMember<TwBool>(row, u"DayEvent", TwBoolType::Instance()))
        AddNarrow(item, "X-DAYEVENT", *v ? "TRUE" : "FALSE");
    const DateTime* start = TwRowMember<DateTime>(row, u"StartDate", TwDateTimeType::Instance());
    // The start is written only if valid, in both spellings, and with the same value, so it does
    // not matter which one a program reads last.
    if (start && start->date.IsValid()) {
        AddNarrow(item, "START", TimeText(*start));
        AddNarrow(item, "DTSTART", TimeText(*start));
    }
    if (const DateTime* end = TwRowMember<DateTime>(row, u"EndDate", TwDateTimeType::Instance()))
        if (end->date.IsValid())
            AddNarrow(item, "DTEND", TimeText(*end));
    if (const uint16_t* v = UInt16(row, u"BusyType"))
        if (const char* n = CodeToName(*v, kTwVCBusyTypeTable))
            AddNarrow(item, "X-BUSYTYPE", n);
    if (const ZepString* v = TwRowText(row, u"Location"))
        AddStringProperty(item, "LOCATION", *v);
    if (TwSequence* rules = TwRowSequence(row, u"Recurrencies")) {
        for (size_t i = 0; i < rules->GetLength(); ++i)
            WriteRRule(rules->At<TwRecurrency>(i), row, item);
        // The exceptions, which the reader gives to the first rule again.
        std::string dates;
        for (size_t i = 0; i < rules->GetLength(); ++i) {
            const TwSequence& ex = rules->At<TwRecurrency>(i).Exceptions;
            for (size_t j = 0; j < ex.GetLength(); ++j) {
                // Exceptions are stored as dates, and the start's time of day is added so that
                // each names the moment of the occurrence left out. With a start at 08:30, an
                // exception on 5 April is written as 08:30 UTC on that day.
                const DateTime at{ex.At<CalDate>(j), start ? start->time : ClockTime()};
                dates += (dates.empty() ? "" : ";") + TimeText(at);
            }
        }
        if (!dates.empty())
            AddNarrow(item, "EXDATE", dates);
    }
    if (TwSequence* reminders = TwRowSequence(row, u"Reminders"))
        for (size_t i = 0; i < reminders->GetLength(); ++i)
            WriteAlarm(reminders->At<TwReminder>(i), row, item);
}

void TwVCalendarConverter::WriteTaskProperties(TwObject& row, VObject* item) {
    WriteCommonProperties(row, item);
    if (const uint16_t* v = UInt16(row, u"TaskState"))
        if (const char* n = CodeToName(*v, kTwVCTaskStateTable))
            AddNarrow(item, "X-TASKSTATE", n);
    if (const uint16_t* v = UInt16(row, u"CompletionPercentage"))
        if (const char* n = CodeToName(*v, kTwVCCompletionTable))
            AddNarrow(item, "X-COMPLETIONPERCENTAGE", n);
    auto date = [&](const char* name, const char16_t* property) {
        // The optional can hold other types, so the element type is checked before the cast. An
        // empty one gives no line.
        if (TwOptional* o = TwRowOptional(row, property))
            if (o->HasValue() && o->GetElementType() == TwDateType::Instance())
                AddNarrow(item, name, DateText(*static_cast<const CalDate*>(o->Get())));
    };
    // Flavour 1 gets the start under both names, other flavours only as DTSTART.
    if (flavour_ == 1)
        date("START", u"StartDate");
    date("DTSTART", u"StartDate");
    date("DUE", u"DueDate");
    date("COMPLETED", u"CompletionDate");
    date("X-CLOSEDATE", u"CloseDate");
}

// Builds the text that ParseRRule reads: letter and interval, details, then the end. A rule of
// unknown type, or one whose week or weekday has no name, writes nothing, since half a rule would
// be read as a different one.
void TwVCalendarConverter::WriteRRule(TwObject& element, TwObject&, VObject* item) {
    const auto& r = static_cast<const TwRecurrency&>(element);
    const std::string n = std::to_string(r.Frequency);
    std::string rule;
    auto monthly = [&](const std::string& count) {
        // Week 2 codes are not spelt out here; both names come from the tables the reader uses, so
        // the two directions stay in step.
        if (r.ByWeekDay) {
            const char* week = CodeToName(r.WeekNumber, kTwVCWeekNumberTable);
            const char* day = CodeToName(r.WeekDay, kTwVCWeekDayTable);
            if (!week || !day)
                return false;
            rule = "MP" + count + " " + week + " " + day;
        } else {
            rule = "MD" + count + " " + std::to_string(r.DayOfMonth);
        }
        return true;
    };
    switch (r.Type) {
        case kTwRecurDaily:
            // The working day text must stay letter for letter as the reader compares it, or the
            // rule would come back as a weekly one.
            rule = r.OnlyWeekDays ? "W1 MO TU WE TH FR" : "D" + n;
            break;
        case kTwRecurWeekly:
            rule = "W" + n;
            for (size_t i = 0; i < r.WeekDays.GetLength(); ++i)
                if (const char* d = CodeToName(r.WeekDays.At<uint16_t>(i), kTwVCWeekDayTable))
                    rule += std::string(" ") + d;
            break;
        case kTwRecurMonthly:
            if (!monthly(n))
                return;
            break;
        case kTwRecurYearly:
            // Every n years is every 12 n months, which the reader takes as yearly again.
            if (!monthly(std::to_string(12 * std::max<int>(1, r.Frequency))))
                return;
            break;
        default:
            return;
    }
    if (r.EndDate.HasValue())
        rule += " " + DateText(*static_cast<const CalDate*>(r.EndDate.Get()));
    else
        rule += " #0";
    AddStringProperty(item, "RRULE", ZepString::FromUtf8(rule));
}

// The file holds the moment of the alarm, not its distance from the start, so without a valid
// start nothing can be written. The reader subtracts the start again to get the offset.
void TwVCalendarConverter::WriteAlarm(TwObject& element, TwObject& row, VObject* item) {
    const auto& reminder = static_cast<const TwReminder&>(element);
    const DateTime* start = TwRowMember<DateTime>(row, u"StartDate", TwDateTimeType::Instance());
    if (!start || !start->date.IsValid())
        return;
    const std::string runtime = TimeText(TwAddDuration(*start, reminder.Offset));
    const ZepString* titleMember = TwRowText(row, u"Title");
    const ZepString title = titleMember ? *titleMember : ZepString();
    const uint16_t type = reminder.Type & 7;
    // Kinds other than window, window with sound and mail carry their exact bits in a line
    // before the alarm (the alarm lines themselves take no parameters).
    if (type != 1 && type != 3 && type != 4 && type != 0)
        AddNarrow(item, "X-REMINDERTYPE", std::to_string(type));
    auto display = [&]() {
        VObject* a = addProp(item, "DALARM");
        AddNarrow(a, "RUNTIME", runtime);
        AddStringProperty(a, "DISPLAYSTRING", title);
    };
    // Mail goes first, and its combinations get a single mail alarm. For mail with window, 5, the
    // line above restores the window bit on reading.
    if (type & kTwReminderMail) {
        VObject* a = addProp(item, "MALARM");
        AddNarrow(a, "RUNTIME", runtime);
        AddStringProperty(a, "EMAIL", reminder.Action);
        AddStringProperty(a, "NOTE", title);
    } else if (type & kTwReminderSound) {
        VObject* a = addProp(item, "AALARM");
        AddNarrow(a, "RUNTIME", runtime);
        if (VObject* sound = AddStringProperty(a, "AUDIOCONTENT", reminder.Action))
            addProp(sound, "WAVE");
        // Window with sound gives two alarms, and the sound one must come first: the reader keeps
        // only the first alarm without mail, so a leading display alarm would cost the sound.
        if (type & kTwReminderWindow)
            display();
    } else if (type & kTwReminderWindow) {
        display();
    }
}
