/*
 * Turns parsed vCalendar objects into item rows for events and tasks. ReadItems walks the
 * calendars and has ReadItem fill a new cursor row for each block of the wanted kind; a property
 * goes first to ReadCommonProperty and, if not taken there, to the event or task reader. Alarms
 * and recurrence rules are read in later passes, because they are measured against the StartDate
 * that the first pass puts in the row. Times pass through ParseTime and ToUtc, which moves
 * floating times to UTC when the policy knows their zone. A code or time that cannot be read
 * leaves the row's member as it was.
 */
#include <cctype>
#include <cstring>
#include <sstream>

#include "exchange/vcalendar/rowaccess.h"
#include "exchange/vcalendar/vcalendarconverter.h"
#include "objectmodel/items/itemparts.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/recurrence/twrecurrency.h"
#include "objectmodel/uniqueid.h"
#include "platform/obj/textencoding.h"

namespace {

// 14 days of 86,400 seconds. ReadAlarms excludes the limit itself: a reminder 1,209,599 seconds
// before the start is kept, one at 1,209,600 is not.
constexpr int64_t kTwoWeeks = 1'209'600;

// Case counts here, unlike in FindParameter.
bool Is(VObject* p, const char* name) {
    return std::strcmp(vObjectName(p), name) == 0;
}

// The parameters of a property are its own child properties, so the same iterator serves for both
// levels. The first match wins, and null means the parameter is absent.
VObject* FindParameter(VObject* o, const char* name) {
    VObjectIterator it;
    initPropIterator(&it, o);
    while (moreIteration(&it)) {
        VObject* p = nextVObject(&it);
        if (strcasecmp(vObjectName(p), name) == 0)
            return p;
    }
    return nullptr;
}

// Line break characters are cut only at the end, blanks and tabs on both sides. For a text of
// blanks alone, a runs up to b and the result is empty.
std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n'))
        --b;
    return s.substr(a, b - a);
}

// Identifiers from outside (zone Uids) hold no control or separator characters.
bool IsCleanIdentifier(const ZepString& s) {
    // An empty Uid fails as well, so ReadItem never asks the policy about one.
    if (s.IsEmpty() || s.Length() > 256)
        return false;
    // 0x2028 and 0x2029 are the Unicode line and paragraph separators, which the control character
    // range does not cover.
    for (char16_t c : s.View()) {
        if (c < 0x20 || c == 0x7F || c == u'/' || c == u'\\' || c == u';' || c == u',' ||
            c == u'\\' || c == 0x2028 || c == 0x2029)
            return false;
    }
    return true;
}

// The lengths are compared first, so a text never matches one that merely begins with it: "ding"
// and "ding2" differ. Case is ignored.
bool SameText(const ZepString& a, const ZepString& b) {
    const std::string x = a.ToUtf8(), y = b.ToUtf8();
    return x.size() == y.size() && strncasecmp(x.c_str(), y.c_str(), x.size()) == 0;
}

// The row type decides which members exist. Like the setters below, this one does nothing when the
// row has no member of that name and type, so the readers can offer a value without knowing the
// row's columns.
void SetUInt16(TwObject& row, const char16_t* name, uint16_t value) {
    if (uint16_t* m = TwRowMember<uint16_t>(row, name, TwUInt16Type::Instance()))
        *m = value;
}
void SetBool(TwObject& row, const char16_t* name, bool value) {
    if (TwBool* m = TwRowMember<TwBool>(row, name, TwBoolType::Instance()))
        *m = value ? 1 : 0;
}
void SetText(TwObject& row, const char16_t* name, const ZepString& value) {
    if (ZepString* m = TwRowText(row, name))
        *m = value;
}
void SetDateTime(TwObject& row, const char16_t* name, const DateTime& value) {
    if (DateTime* m = TwRowMember<DateTime>(row, name, TwDateTimeType::Instance()))
        *m = value;
}
// A null value empties the optional, which is how a task date is marked as not set.
void SetOptionalDate(TwObject& row, const char16_t* name, const CalDate* value) {
    if (TwOptional* m = TwRowOptional(row, name))
        m->Set(value);
}

// T must be the element type of the list, as the cast is not checked. The new element goes to the
// end, which keeps the order of the file.
template <class T>
T& Append(TwSequence& list) {
    return *static_cast<T*>(list.InsertNew(list.GetLength()));
}

// Words of a rule text, upper case.
std::vector<std::string> Words(const std::string& text) {
    // Stream extraction skips runs of blanks and never yields an empty word, so ParseRRule may
    // look at the first character of a word without a test.
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

// At most five digits, so std::stoi on an accepted word can neither overflow nor throw.
bool IsNumber(const std::string& w) {
    return !w.empty() && w.size() <= 5 && std::all_of(w.begin(), w.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
}

}  // namespace

// Both callbacks capture their own reference to the view, so they can be called after the caller
// has let go of its reference. The known sounds are not set here.
TwVCalImportPolicy TwMakeViewImportPolicy(const ZepRef<XRemoteScheduleDataView>& view,
                                          const ZepString& floatingZoneUid,
                                          std::vector<ZepString> mailAddresses) {
    TwVCalImportPolicy policy;
    policy.floatingZoneUid = floatingZoneUid;
    policy.mailAddresses = std::move(mailAddresses);
    policy.zoneExists = [view](const ZepString& uid) {
        TwPropertySetQuery q;
        auto* c = static_cast<TwPropertyQuery*>(q.Query.InsertNew(0));
        c->PropertyName = u"Uid";
        c->Operator = kTwOpEqual;
        c->Value = TwAny(&uid, TwUStringType::Instance());
        // Only the Uid column is asked for, since just the number of rows matters: a zone exists
        // if the query finds at least one.
        TwSequence names(TwPropertyName::StaticClass());
        static_cast<TwPropertyName*>(names.InsertNew(0))->PropertyName = u"Uid";
        return view->query(u"Rights.TimeZones", u"", q, names).GetLength() != 0;
    };
    // The exchange view delivers UTC, so converting into it is converting into UTC.
    policy.toUtc = [view](const ZepString& zone, const DateTime& local) {
        return view->convertFromTimeZone(zone, local);
    };
    return policy;
}

// Reads YYYYMMDD, optionally followed by THHMM or THHMMSS and a Z. For "19990405T083000Z" the date
// takes positions 0 to 7, the time 9 to 14, and the Z at 15 sets utc. The flags in out may already
// be changed when the method fails, so callers must use out only after a true result.
bool TwVCalendarConverter::ParseTime(const std::string& raw, TimeValue& out) {
    const std::string t = Trim(raw);
    // Gives -1 both for a position past the end and for a character that is no digit, which lets
    // the checks below treat short and malformed text alike.
    auto digits = [&](size_t at, size_t n) {
        if (at + n > t.size())
            return -1;
        int v = 0;
        for (size_t i = at; i < at + n; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(t[i])))
                return -1;
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    const int y = digits(0, 4), mo = digits(4, 2), d = digits(6, 2);
    if (y < 0 || mo < 0 || d < 0)
        return false;
    int h = 0, mi = 0, s = 0;
    size_t at = 8;
    out.dateOnly = true;
    if (at < t.size() && t[at] == 'T') {
        h = digits(9, 2);
        mi = digits(11, 2);
        if (h < 0 || mi < 0)
            return false;
        at = 13;
        // Seconds may be missing: for "19990405T0830" the lookup at 13 fails, s stays 0 and
        // reading goes on at 13. A single stray digit is not taken either and then fails the
        // length check below.
        if (digits(13, 2) >= 0) {
            s = digits(13, 2);
            at = 15;
        }
        out.dateOnly = false;
    }
    out.utc = false;
    if (at < t.size() && (t[at] == 'Z' || t[at] == 'z')) {
        out.utc = true;
        ++at;
    }
    // The whole text must be used up, so trailing characters make the time invalid instead of
    // being dropped.
    if (at != t.size())
        return false;
    // The digits alone do not make a date: 19990231 gets this far and is stopped by IsValid. A
    // leap second of 60 is refused too.
    const CalDate date(y, mo, d);
    if (!date.IsValid() || h > 23 || mi > 59 || s > 59)
        return false;
    out.value = DateTime{date, ClockTime(h, mi, s)};
    return true;
}

// Only floating times are moved. A time with Z is UTC already, and a plain date must keep its day,
// which a shift from midnight could change. In a zone two hours ahead of UTC, a floating 08:30
// becomes 06:30.
bool TwVCalendarConverter::ToUtc(const std::string& text, DateTime& out) const {
    TimeValue t;
    if (!ParseTime(text, t))
        return false;
    out = t.value;
    if (!t.utc && !t.dateOnly) {
        // A floating time is a local time of the calendar's zone.
        const ZepString& zone = policy_.floatingZoneUid;
        // Without a zone, without callbacks or with an unknown zone the local time is kept
        // unchanged, and the read still succeeds. The item's own X-TIMEZONEUID plays no part in
        // the conversion.
        if (!zone.IsEmpty() && policy_.zoneExists && policy_.toUtc && policy_.zoneExists(zone))
            out = policy_.toUtc(zone, out);
    }
    return true;
}

bool TwVCalendarConverter::ReadUtc(VObject* p, DateTime& out) const {
    std::string text;
    return GetNarrowValue(p, text) && ToUtc(text, out);
}

// The block name selects both the objects to read and the property reader. Tasks are not read in
// flavour 2; in that case, as with an empty cursor, the method returns before Finish is called.
void TwVCalendarConverter::ReadItems(TwItemCursor& cursor, const char* block) {
    if (!cursor || (std::strcmp(block, "VTODO") == 0 && flavour_ == 2))
        return;
    const bool events = std::strcmp(block, "VEVENT") == 0;
    uint64_t total = 0, done = 0;
    for (VObject* o = GetObjects(); o; o = o->next) {
        // Counts all direct children of the calendars, not just matching blocks, because the loop
        // below reports progress for each child. That way done ends at total.
        if (Is(o, "VCALENDAR"))
            total += static_cast<uint64_t>(getPropCount(o));
    }
    for (VObject* cal = GetObjects(); cal; cal = cal->next) {
        if (!Is(cal, "VCALENDAR"))
            continue;
        VObjectIterator it;
        initPropIterator(&it, cal);
        while (moreIteration(&it)) {
            VObject* item = nextVObject(&it);
            if (Is(item, block)) {
                // Without a new row the item is skipped and the import goes on. StoreRow comes
                // after ReadItem, when alarms, rules and the title are complete.
                if (TwObject* row = cursor.NewRow()) {
                    ReadItem(*row, item, events);
                    cursor.StoreRow();
                }
            }
            IndicateProgress(++done, total);
        }
    }
    cursor.Finish();
}

void TwVCalendarConverter::ReadItem(TwObject& row, VObject* item, bool events) {
    // Always a new key: the item's own UID names it only in the program that wrote it.
    SetText(row, u"Uid", TwMakeUniqueId());
    ZepString zone;
    // Reset for each item, so that a zone from the previous item does not carry over. A foreign
    // zone is taken only if it passes the identifier check and the policy finds it; otherwise the
    // item is in UTC.
    itemZone_ = u"UTC";
    if (GetPropertyString("X-TIMEZONEUID", item, zone) && IsCleanIdentifier(zone) &&
        policy_.zoneExists && policy_.zoneExists(zone))
        itemZone_ = zone;
    SetText(row, u"TimeZoneUid", itemZone_);

    VObjectIterator it;
    initPropIterator(&it, item);
    while (moreIteration(&it)) {
        VObject* p = nextVObject(&it);
        if (ReadCommonProperty(row, p, item))
            continue;
        if (events)
            ReadEventProperty(row, p);
        else
            ReadTaskProperty(row, p);
    }
    // This must follow the property loop: DTSTART may stand after an alarm or a rule in the file,
    // and both methods take the start from the finished row.
    if (events) {
        ReadAlarms(row, item);
        ReadRecurrences(row, item);
    }
    // An item without a title gets the first line of its description. "Lunch\r\nRoom 4" is cut at
    // the line feed to "Lunch\r", and the carriage return is removed after that. A description
    // without a line feed is taken whole.
    ZepString* title = TwRowText(row, u"Title");
    const ZepString* description = TwRowText(row, u"Description");
    if (title && title->IsEmpty() && description && !description->IsEmpty()) {
        const int32_t lf = description->Find(u'\n');
        *title = lf < 0 ? *description : description->Substring(0, static_cast<size_t>(lf));
        if (title->EndsWith(u"\r"))
            *title = title->Substring(0, title->Length() - 1);
    }
}

// Returns true when the property name is known here, even if its value was not usable, so that the
// event and task readers see only the names left over.
bool TwVCalendarConverter::ReadCommonProperty(TwObject& row, VObject* p, VObject* item) {
    std::string narrow;
    uint16_t code = 0;
    if (Is(p, "UID")) {
        // Read but not kept as the key (see ReadItem).
        return true;
    }
    if (Is(p, "SUMMARY")) {
        SetText(row, u"Title", GetString(p));
    } else if (Is(p, "DESCRIPTION")) {
        SetText(row, u"Description", GetString(p));
    } else if (Is(p, "CLASS")) {
        if (GetNarrowValue(p, narrow) && NameToCode(Trim(narrow), kTwVCClassTable, code))
            SetUInt16(row, u"AccessLevel", code);
    } else if (Is(p, "STATUS")) {
        if (GetNarrowValue(p, narrow) && NameToCode(Trim(narrow), kTwVCStatusTable, code))
            SetUInt16(row, u"State", code);
    } else if (Is(p, "PRIORITY")) {
        if (GetNarrowValue(p, narrow)) {
            const std::string n = Trim(narrow);
            // Just a single digit from 1 to 5 is accepted. "0", "6" or "10" leave the priority of
            // the new row unchanged.
            if (n.size() == 1 && n[0] >= '1' && n[0] <= '5')
                SetUInt16(row, u"Priority", static_cast<uint16_t>(n[0] - '0'));
        }
    } else if (Is(p, "CATEGORIES")) {
        // Categories are separated by semicolons in the file and by commas in the row: "Work;Home"
        // becomes "Work,Home". WriteCommonProperties does the reverse.
        std::u16string text(GetString(p).View());
        for (char16_t& c : text)
            if (c == u';')
                c = u',';
        SetText(row, u"Categories", ZepString(std::move(text)));
    } else if (Is(p, "X-ARCHIVED")) {
        if (GetNarrowValue(p, narrow) && (Trim(narrow) == "TRUE" || Trim(narrow) == "FALSE"))
            SetBool(row, u"Archived", Trim(narrow) == "TRUE");
    } else if (Is(p, "ATTENDEE")) {
        if (TwSequence* list = TwRowSequence(row, u"Participants"))
            ReadAttendee(Append<TwParticipant>(*list), p, item);
    } else if (Is(p, "URL")) {
        if (TwSequence* list = TwRowSequence(row, u"Links"))
            ReadLink(Append<TwLink>(*list), p, item);
    } else {
        return false;
    }
    return true;
}

// START is taken as well as DTSTART, since the writer puts out both. If they differ, the later one
// in the file stands.
void TwVCalendarConverter::ReadEventProperty(TwObject& row, VObject* p) {
    std::string narrow;
    uint16_t code = 0;
    DateTime t;
    if (Is(p, "DTSTART") || Is(p, "START")) {
        if (ReadUtc(p, t))
            SetDateTime(row, u"StartDate", t);
    } else if (Is(p, "DTEND")) {
        if (ReadUtc(p, t))
            SetDateTime(row, u"EndDate", t);
    } else if (Is(p, "X-BUSYTYPE")) {
        if (GetNarrowValue(p, narrow) && NameToCode(Trim(narrow), kTwVCBusyTypeTable, code))
            SetUInt16(row, u"BusyType", code);
    } else if (Is(p, "LOCATION")) {
        SetText(row, u"Location", GetString(p));
    } else if (Is(p, "X-DAYEVENT")) {
        if (GetNarrowValue(p, narrow) && (Trim(narrow) == "TRUE" || Trim(narrow) == "FALSE"))
            SetBool(row, u"DayEvent", Trim(narrow) == "TRUE");
    }
}

// Task dates are optional and have no time of day, so only the date part is kept, after any
// conversion to UTC.
void TwVCalendarConverter::ReadTaskProperty(TwObject& row, VObject* p) {
    std::string narrow;
    uint16_t code = 0;
    auto date = [&](const char16_t* name) {
        if (!GetNarrowValue(p, narrow))
            return;
        DateTime t;
        // An empty value clears the date, while an unreadable one leaves it alone.
        if (Trim(narrow).empty())
            SetOptionalDate(row, name, nullptr);
        else if (ToUtc(narrow, t))
            SetOptionalDate(row, name, &t.date);
    };
    if (Is(p, "DTSTART") || Is(p, "START")) {
        date(u"StartDate");
    } else if (Is(p, "DUE")) {
        date(u"DueDate");
    } else if (Is(p, "COMPLETED")) {
        date(u"CompletionDate");
    } else if (Is(p, "X-CLOSEDATE")) {
        date(u"CloseDate");
    } else if (Is(p, "X-COMPLETIONPERCENTAGE")) {
        if (GetNarrowValue(p, narrow) && NameToCode(Trim(narrow), kTwVCCompletionTable, code))
            SetUInt16(row, u"CompletionPercentage", code);
    } else if (Is(p, "X-TASKSTATE")) {
        if (GetNarrowValue(p, narrow) && NameToCode(Trim(narrow), kTwVCTaskStateTable, code))
            SetUInt16(row, u"TaskState", code);
    }
}

// The display name is not part of the ATTENDEE line. It stands in an X-NAME property of the same
// item, and both carry the same X-KEY value. Without a key or a matching X-NAME the address serves
// as the name.
void TwVCalendarConverter::ReadAttendee(TwObject& participant, VObject* p, VObject* item) {
    auto& who = static_cast<TwParticipant&>(participant);
    who.Address = GetString(p);
    std::string narrow;
    uint16_t code = 0;
    if (VObject* role = FindParameter(p, "ROLE"))
        if (GetNarrowValue(role, narrow) && NameToCode(Trim(narrow), kTwVCRoleTable, code))
            who.Role = code;
    narrow.clear();
    if (VObject* status = FindParameter(p, "STATUS"))
        if (GetNarrowValue(status, narrow) && NameToCode(Trim(narrow), kTwVCStatusTable, code))
            who.State = code;
    who.Name = who.Address;
    if (VObject* key = FindParameter(p, "X-KEY"))
        if (VObject* name = FindByKey(GetString(key), item, "X-NAME"))
            who.Name = GetString(name);
}

// Names are found by X-KEY as for attendees, with the URL itself as the fallback.
void TwVCalendarConverter::ReadLink(TwObject& element, VObject* p, VObject* item) {
    auto& link = static_cast<TwLink&>(element);
    link.URL = GetString(p);
    link.Name = link.URL;
    if (VObject* key = FindParameter(p, "X-KEY"))
        if (VObject* name = FindByKey(GetString(key), item, "X-NAME"))
            link.Name = GetString(name);
}

// A row takes at most two reminders, one with mail and one without. The first usable alarm of each
// sort wins; one that is skipped for its time does not use up the place.
void TwVCalendarConverter::ReadAlarms(TwObject& row, VObject* item) {
    TwSequence* reminders = TwRowSequence(row, u"Reminders");
    if (!reminders)
        return;
    const DateTime* startMember =
        TwRowMember<DateTime>(row, u"StartDate", TwDateTimeType::Instance());
    // Offsets need a reference point, so an item without a valid start is measured from the
    // current time.
    const DateTime start =
        startMember && startMember->date.IsValid() ? *startMember : DateTime::Now();
    uint16_t exact = 0;
    VObjectIterator it;
    initPropIterator(&it, item);
    while (moreIteration(&it)) {
        VObject* p = nextVObject(&it);
        uint16_t kind = 0;
        if (Is(p, "X-REMINDERTYPE")) {
            std::string narrow;
            // The value is kept until the next alarm, across other properties in between. An
            // invalid line clears it, so an older value cannot reach the wrong alarm.
            exact = 0;
            if (GetNarrowValue(p, narrow) && Trim(narrow).size() == 1 && Trim(narrow)[0] >= '1' &&
                Trim(narrow)[0] <= '7')
                exact = static_cast<uint16_t>(Trim(narrow)[0] - '0');
            continue;
        }
        if (!NameToCode(vObjectName(p), kTwVCAlarmTable, kind))
            continue;
        // Our own files carry the exact reminder kind in a line before the alarm.
        if (exact != 0 && ((exact & kTwReminderMail) != 0) == (kind == kTwReminderMail))
            kind = exact;
        exact = 0;
        const bool mail = (kind & kTwReminderMail) != 0;
        if (reminders->GetLength() > 1)
            continue;
        if (reminders->GetLength() == 1) {
            const bool haveMail = (reminders->At<TwReminder>(0).Type & kTwReminderMail) != 0;
            if (haveMail == mail)
                continue;
        }
        VObject* runtime = isAPropertyOf(p, "RUNTIME");
        DateTime at;
        if (!runtime || !ReadUtc(runtime, at))
            continue;
        const TwDuration offset = TwDurationBetween(start, at);
        // An alarm has to lie at or before the start. For a start at 10:00, a runtime of 09:45
        // gives -900 and is kept, while 10:15 gives 900 and is dropped.
        const int64_t seconds = offset.SignedSeconds();
        if (seconds > 0 || -seconds >= kTwoWeeks)
            continue;
        ZepString action;
        if (kind & kTwReminderMail) {
            GetPropertyString("EMAIL", p, action);
            bool allowed = false;
            // With an empty address list no mail reminder is accepted, and each becomes a window
            // reminder with no action.
            for (const ZepString& a : policy_.mailAddresses)
                allowed = allowed || SameText(a, action.Trimmed());
            if (!allowed) {
                // Mail only to the user's own or allowed addresses: otherwise a window.
                kind = static_cast<uint16_t>((kind & ~kTwReminderMail) | kTwReminderWindow);
                action = ZepString();
            }
        } else if (kind & kTwReminderSound) {
            GetPropertyString("AUDIOCONTENT", p, action);
            // An empty name stands for the standard sound and needs no entry in the list of known
            // sounds.
            bool known = action.IsEmpty();
            for (const ZepString& s : policy_.knownSounds)
                known = known || SameText(s, action);
            if (!known)
                action = ZepString();  // never a path: the standard sound
        }
        auto& r = Append<TwReminder>(*reminders);
        r.Type = kind;
        r.Offset = offset;
        r.Action = action;
    }
}

// Runs over the item twice: first for the rules, then for the exceptions. An EXDATE may precede
// the RRULE in the file, and it can be stored only once a rule exists.
void TwVCalendarConverter::ReadRecurrences(TwObject& row, VObject* item) {
    TwSequence* rules = TwRowSequence(row, u"Recurrencies");
    if (!rules)
        return;
    const DateTime* startMember =
        TwRowMember<DateTime>(row, u"StartDate", TwDateTimeType::Instance());
    const DateTime start = startMember && startMember->date.IsValid()
                               ? *startMember
                               : DateTime{CalDate::Today(), ClockTime()};
    VObjectIterator it;
    initPropIterator(&it, item);
    while (moreIteration(&it)) {
        VObject* p = nextVObject(&it);
        if (!Is(p, "RRULE"))
            continue;
        std::string text = GetString(p).ToNarrow(kTextEncodingWindows1252);
        for (char& c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ParseRRule(Append<TwRecurrency>(*rules), text, start);
    }
    // The iterator stands at the end after the first pass and has to be set up again.
    initPropIterator(&it, item);
    while (moreIteration(&it)) {
        VObject* p = nextVObject(&it);
        if (!Is(p, "EXDATE") || rules->GetLength() == 0)
            continue;
        std::string text;
        if (!GetNarrowValue(p, text))
            continue;
        // An EXDATE does not say which rule it belongs to, so all exceptions go to the first one.
        // Parts that are empty or unreadable are passed over, and the list stops growing at 65,535
        // entries.
        auto& first = rules->At<TwRecurrency>(0);
        std::string part;
        std::istringstream in(text);
        while (std::getline(in, part, ';')) {
            DateTime t;
            if (ToUtc(part, t) && first.Exceptions.GetLength() < 65535)
                first.Exceptions.InsertCopy(first.Exceptions.GetLength(), &t.date);
        }
    }
}

// The first letter selects the kind, the number behind it the interval, then come details such as
// weekdays, and the last word gives the end. Each branch removes the words it has used, so that
// what remains can only concern the end. The start supplies what the text leaves out, such as the
// month of a yearly rule.
void TwVCalendarConverter::ParseRRule(TwObject& element, const std::string& rule,
                                      const DateTime& start) {
    auto& r = static_cast<TwRecurrency&>(element);
    std::string text = Trim(rule);
    if (text.empty())
        return;
    const char kind = text[0];
    std::vector<std::string> words;
    // The number right after the letters, then blank-separated words.
    auto numberAfter = [&](size_t at, std::string& rest) {
        size_t end = at;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
            ++end;
        rest = text.substr(end);
        // No digits or more than five give -1, which keeps std::stoi in range. The rest is set in
        // either case, so the words behind the number can still be read.
        if (end == at || end - at > 5)
            return -1;
        return std::stoi(text.substr(at, end - at));
    };
    std::string rest;
    if (kind == 'D') {
        const int n = numberAfter(1, rest);
        r.Type = kTwRecurDaily;
        r.Frequency = static_cast<uint16_t>(n > 0 ? n : 1);
        words = Words(rest);
    } else if (kind == 'W') {
        // Exactly this text means every working day and becomes a daily rule. The 16 characters
        // after the W are compared, so the remainder starts at 17. WriteRRule produces the same
        // wording.
        if (text.compare(1, 16, "1 MO TU WE TH FR") == 0) {
            r.Type = kTwRecurDaily;
            r.OnlyWeekDays = 1;
            words = Words(text.substr(17));
        } else {
            const int n = numberAfter(1, rest);
            r.Type = kTwRecurWeekly;
            r.Frequency = static_cast<uint16_t>(n > 0 ? n : 1);
            words = Words(rest);
            size_t used = 0;
            // Weekday names are taken until the first other word, which is left for the end. Seven
            // is the most the list takes.
            for (; used < words.size() && r.WeekDays.GetLength() < 7; ++used) {
                uint16_t day = 0;
                if (!NameToCode(words[used], kTwVCWeekDayTable, day))
                    break;
                r.WeekDays.InsertCopy(r.WeekDays.GetLength(), &day);
            }
            words.erase(words.begin(), words.begin() + static_cast<long>(used));
        }
    } else if (kind == 'M' && text.size() > 1) {
        // P means a weekday in a numbered week. Any other second letter is treated as a day of the
        // month.
        const bool byWeekDay = text[1] == 'P';
        int n = numberAfter(2, rest);
        if (n <= 0)
            n = 1;
        words = Words(rest);
        // Every 12 n months is every n years on the start month.
        if (n % 12 == 0) {
            r.Type = kTwRecurYearly;
            r.Frequency = static_cast<uint16_t>(n / 12);
            r.Month = static_cast<uint16_t>(start.date.Month());
        } else {
            r.Type = kTwRecurMonthly;
            r.Frequency = static_cast<uint16_t>(n);
        }
        r.ByWeekDay = byWeekDay ? 1 : 0;
        size_t used = 0;
        if (byWeekDay) {
            uint16_t code = 0;
            if (used < words.size() && NameToCode(words[used], kTwVCWeekNumberTable, code)) {
                r.WeekNumber = code;
                ++used;
                if (used < words.size() && NameToCode(words[used], kTwVCWeekDayTable, code)) {
                    r.WeekDay = code;
                    ++used;
                }
            }
        } else if (used < words.size() && IsNumber(words[used])) {
            const int day = std::stoi(words[used]);
            // A day outside 1 to 31 is not stored, but its word is still used up, so it is not
            // mistaken for an end.
            if (day >= 1 && day <= 31)
                r.DayOfMonth = static_cast<uint16_t>(day);
            ++used;
        }
        words.erase(words.begin(), words.begin() + static_cast<long>(used));
    } else if (kind == 'Y' && text.size() > 1 && text[1] == 'M') {
        const int n = numberAfter(2, rest);
        // Unlike the other kinds, this one has no default interval: without a positive number the
        // rule is left as it was created.
        if (n <= 0)
            return;
        words = Words(rest);
        r.ByWeekDay = 0;
        // Yearly every n years on the start day (a month number may follow).
        r.Type = kTwRecurYearly;
        r.Frequency = static_cast<uint16_t>(n);
        r.Month = static_cast<uint16_t>(start.date.Month());
        r.DayOfMonth = static_cast<uint16_t>(start.date.Day());
        if (!words.empty() && IsNumber(words[0])) {
            const int month = std::stoi(words[0]);
            if (month >= 1 && month <= 12)
                r.Month = static_cast<uint16_t>(month);
            words.erase(words.begin());
        }
    } else {
        return;
    }

    // The end: "#n" ends after n occurrences ("#0" never), a time at that date.
    r.EndDate.Set(nullptr);
    if (words.empty())
        return;
    const std::string& last = words.back();
    // A count has to be turned into a date, as the rule stores only an end date. The occurrences
    // are computed from the start, and for "#3" the one at index 2 gives the end.
    if (last[0] == '#') {
        const std::string count = last.substr(1);
        if (!IsNumber(count) || std::stoi(count) == 0)
            return;
        const int n = std::stoi(count);
        TwSequence occurrences(TwDateTimeType::Instance());
        DateTime to = start;
        // Bounds the search for rules that yield few occurrences or none. The span grows with the
        // interval: a start in 1999 with interval 2 searches to the end of 2199, and the year
        // never exceeds 65000.
        to.date = CalDate(std::min(start.date.Year() + 100 * std::max(1, int{r.Frequency}), 65000),
                          12, 31);
        r.GetOccurrences(start, start, to, occurrences, static_cast<uint16_t>(n));
        // If fewer than n occurrences turn up within the span, the rule keeps no end date.
        if (occurrences.GetLength() >= static_cast<size_t>(n)) {
            const CalDate end = occurrences.At<DateTime>(static_cast<size_t>(n) - 1).date;
            r.EndDate.Set(&end);
        }
        return;
    }
    DateTime end;
    // A last word that is not a time leaves the rule without an end.
    if (ToUtc(last, end))
        r.EndDate.Set(&end.date);
}
