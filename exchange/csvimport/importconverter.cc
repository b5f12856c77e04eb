/*
 * Turns the current row of a CSV reader into a new item, one row at a time. Import drives the
 * loop, and ImportRow walks the column map and lets the field functions fetch each value from the
 * reader by property name and write it through the small setters above them. The values derived
 * from others follow after that walk: reminder, title, completion date and yearly rule. They
 * partly read back what was copied into the item, so they must stay between the column loop and
 * StoreRow. The reader holds the row being converted, so it must not advance until the row is
 * stored.
 */
#include "exchange/csvimport/importconverter.h"

#include "exchange/vcalendar/rowaccess.h"
#include "objectmodel/items/itemparts.h"
#include "objectmodel/recurrence/twrecurrency.h"
#include "objectmodel/uniqueid.h"

namespace {

// In seconds: 14 days of 86,400 seconds each.
constexpr int64_t kTwoWeeks = 1'209'600;

TwSequence Fields(std::initializer_list<const char16_t*> names) {
    TwSequence s(TwUStringType::Instance());
    for (const char16_t* n : names) {
        const ZepString name(n);
        s.InsertCopy(s.GetLength(), &name);
    }
    return s;
}

// Like the other setters, this writes nothing if the item yields no member of that name and type,
// so a column without a matching property is ignored.
void SetBool(TwObject& item, const ZepString& name, bool value) {
    if (TwBool* m = TwRowMember<TwBool>(item, name, TwBoolType::Instance()))
        *m = value ? 1 : 0;
}
// Both limits are inclusive. A value outside them leaves what the new row already had: an unknown
// priority word reads as 0, fails the range 1 to 5 and changes nothing.
void SetNumberInRange(TwObject& item, const ZepString& name, uint16_t value, uint16_t low,
                      uint16_t high) {
    if (value < low || value > high)
        return;
    if (uint16_t* m = TwRowMember<uint16_t>(item, name, TwUInt16Type::Instance()))
        *m = value;
}
void SetString(TwObject& item, const ZepString& name, const ZepString& value) {
    if (ZepString* m = TwRowText(item, name))
        *m = value;
}
// An invalid date keeps the old value, unlike the optional dates below, which are cleared by it.
void SetDateTime(TwObject& item, const ZepString& name, const DateTime& value) {
    if (!value.date.IsValid())
        return;
    if (DateTime* m = TwRowMember<DateTime>(item, name, TwDateTimeType::Instance()))
        *m = value;
}
// The optional dates of a task hold a Date: an invalid date clears them.
void SetOptionalDateTime(TwObject& item, const ZepString& name, const DateTime& value) {
    TwOptional* m = TwRowOptional(item, name);
    if (!m)
        return;
    // Set receives only an address, so what it points to must match the element type: the date
    // part for a Date, the whole value for a DateTime. An optional of another type stays as it
    // was.
    if (!value.date.IsValid())
        m->Set(nullptr);
    else if (m->GetElementType() == TwDateType::Instance())
        m->Set(&value.date);
    else if (m->GetElementType() == TwDateTimeType::Instance())
        m->Set(&value);
}

}  // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const TwSequence& TwImportConverter::TaskFields() {
    static const TwSequence fields =
        Fields({u"Uid", u"TaskState", u"CompletionPercentage", u"StartDate", u"DueDate",
                u"CompletionDate", u"CloseDate", u"Type", u"Title", u"Description", u"Priority",
                u"AccessLevel", u"State", u"Categories"});
    return fields;
}

const TwSequence& TwImportConverter::EventFields() {
    static const TwSequence fields =
        Fields({u"Uid", u"DayEvent", u"StartDate", u"EndDate", u"BusyType", u"Location",
                u"Reminders", u"Recurrencies", u"Type", u"Title", u"Description", u"Priority",
                u"AccessLevel", u"State", u"Categories"});
    return fields;
}

// Scale and offset place this import in a part of the whole bar. Call it before the import,
// because both are 0 until then and each update would report 0.
void TwImportConverter::SetProgress(TwProgressIndicator* indicator, const ZepString& text,
                                    uint32_t scale, uint32_t offset) {
    indicator_ = indicator;
    text_ = text;
    scale_ = scale;
    offset_ = offset;
}

void TwImportConverter::UpdateProgress(uint64_t position, uint64_t total) {
    if (!indicator_)
        return;
    // An empty file or a position at or past the end counts as finished, which also avoids
    // dividing by zero. With scale 50 and offset 50, position 300 of 400 gives 50 + 50 * 0.75 =
    // 87.5, cut to 87.
    const double fraction =
        total != 0 && position < total ? static_cast<double>(position) / total : 1.0;
    indicator_->SetValue(text_, static_cast<uint32_t>(offset_ + scale_ * fraction));
}

void TwImportConverter::Import(TwItemCursor& cursor, bool events) {
    if (!cursor)
        return;
    while (reader_.ReadRow()) {
        UpdateProgress(reader_.GetPosition(), reader_.GetLength());
        ImportRow(cursor, events);
    }
    cursor.Finish();
}

void TwImportConverter::ImportRow(TwItemCursor& cursor, bool events) {
    // Without a new row this record is skipped, and the loop in Import goes on with the next one.
    TwObject* item = cursor.NewRow();
    if (!item)
        return;
    SetString(*item, u"Uid", TwMakeUniqueId());
    const TwSequence& map = reader_.GetColumnMap();
    for (size_t i = 0; i < map.GetLength(); ++i) {
        const ZepString& column = map.At<ZepString>(i);
        // An empty name marks a file column that is not imported.
        if (column.IsEmpty())
            continue;
        // Part names such as "Reminders.Bool" are cut to their property, "Reminders". Two columns
        // may thus lead to the same property; that works because the field functions overwrite and
        // do not append.
        const int32_t dot = column.Find(u'.');
        const ZepString name = dot < 0 ? column : column.Substring(0, static_cast<size_t>(dot));
        if (events)
            CopyEventFields(*item, name);
        else
            CopyTaskFields(*item, name);
    }
    // A reminder is appended to a sequence, so it is made once here, not per column, and from both
    // of its columns together.
    if (events)
        CopyReminder(*item);

    // Checked after the loop because the description may come later in the map than the title.
    // Only the text before the first line feed is taken, or all of it if there is none.
    ZepString* title = TwRowText(*item, u"Title");
    const ZepString* description = TwRowText(*item, u"Description");
    if (title && title->IsEmpty() && description && !description->IsEmpty()) {
        const int32_t lf = description->Find(u'\n');
        *title = lf < 0 ? *description : description->Substring(0, static_cast<size_t>(lf));
    }

    const uint16_t kind = reader_.GetKind();
    if ((kind & 0x0F) != 0) {
        // The percentage is read back from the item, so a value that failed its range check does
        // not count. Any completion date copied from the file is replaced.
        const uint16_t* done =
            TwRowMember<uint16_t>(*item, u"CompletionPercentage", TwUInt16Type::Instance());
        if (done && *done == 100)
            SetOptionalDateTime(*item, u"CompletionDate", DateTime::Now());
    }
    if (kind == kTwCsvLayoutBYearly) {
        const DateTime* start =
            TwRowMember<DateTime>(*item, u"StartDate", TwDateTimeType::Instance());
        if (start && start->date.IsValid()) {
            // Copied because start points into the item that is being changed. The end is midnight
            // of the next day: 24 December gives 25 December.
            const DateTime begin = *start;
            SetDateTime(*item, u"EndDate", DateTime{begin.date + 1, ClockTime()});
            TwSequence* rules = TwRowSequence(*item, u"Recurrencies");
            if (rules && reader_.GetInt(u"REPEATEDYEARLY") == 1) {
                // The yearly date is given by month and day of the month, so no weekday is set,
                // and the cleared end date lets the rule run on without limit.
                auto& r = *static_cast<TwRecurrency*>(rules->InsertNew(rules->GetLength()));
                r.ByWeekDay = 0;
                r.Type = kTwRecurYearly;
                r.Frequency = 1;
                r.Month = static_cast<uint16_t>(begin.date.Month());
                r.DayOfMonth = static_cast<uint16_t>(begin.date.Day());
                r.EndDate.Set(nullptr);
            }
        }
    }
    cursor.StoreRow();
}

void TwImportConverter::CopyTaskFields(TwObject& item, const ZepString& name) {
    // A date that cannot be read clears the task's optional date.
    if (name == u"StartDate" || name == u"DueDate" || name == u"CompletionDate" ||
        name == u"CloseDate")
        SetOptionalDateTime(item, name, reader_.GetDateTime(name));
    else if (name == u"TaskState")
        SetNumberInRange(item, name, reader_.GetInt(name), 1, 5);
    else if (name == u"CompletionPercentage")
        SetNumberInRange(item, name, reader_.GetInt(name), 0, 100);
    // Called for every name; the common names do not overlap with those above, so at most one
    // branch writes.
    CopyCommonFields(item, name);
}

void TwImportConverter::CopyEventFields(TwObject& item, const ZepString& name) {
    if (name == u"StartDate" || name == u"EndDate")
        SetDateTime(item, name, reader_.GetDateTime(name));
    else if (name == u"DayEvent")
        SetBool(item, name, reader_.GetBool(name));
    else if (name == u"Location")
        SetString(item, name, reader_.GetString(name));
    else if (name == u"BusyType")
        SetNumberInRange(item, name, reader_.GetInt(name), 1, 4);
    CopyCommonFields(item, name);
}

void TwImportConverter::CopyCommonFields(TwObject& item, const ZepString& name) {
    if (name == u"Title" || name == u"Description") {
        SetString(item, name, reader_.GetString(name));
    } else if (name == u"AccessLevel") {
        SetNumberInRange(item, name, reader_.GetInt(name), 1, 3);
    } else if (name == u"State" || name == u"Priority") {
        SetNumberInRange(item, name, reader_.GetInt(name), 1, 5);
    } else if (name == u"Categories") {
        // The text is copied because the separators are changed in place: "Family;Home" becomes
        // "Family,Home".
        std::u16string text(reader_.GetString(name).View());
        for (char16_t& c : text)
            if (c == u';')
                c = u',';
        SetString(item, name, ZepString(std::move(text)));
    }
}

void TwImportConverter::CopyReminder(TwObject& item) {
    const DateTime start = reader_.GetDateTime(u"StartDate");
    if (!start.date.IsValid())
        return;
    const DateTime at = reader_.GetDateTime(u"Reminders");
    if (!at.date.IsValid() || !reader_.GetBool(u"Reminders.Bool"))
        return;
    // The offset runs from the start to the reminder, so it is negative before the event: 10:15
    // for a start at 10:30 gives -900. A reminder after the start is dropped, as is one two weeks
    // or more ahead; one exactly at the start is kept.
    const TwDuration offset = TwDurationBetween(start, at);
    const int64_t seconds = offset.SignedSeconds();
    TwSequence* reminders = TwRowSequence(item, u"Reminders");
    if (!reminders || seconds > 0 || -seconds >= kTwoWeeks)
        return;
    auto& r = *static_cast<TwReminder*>(reminders->InsertNew(reminders->GetLength()));
    r.Offset = offset;
    r.Type = 3;
    r.Action = ZepString();
}
