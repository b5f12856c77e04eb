/*
 * Supplies the column maps and value conversions for one of the two file layouts, on top of the
 * row splitting done by the base readers. A constructor sets kind_, SetDefaultColumns ties file
 * positions to property names, and the getters find a field by such a name and convert it. Words
 * become codes through the lists in csvnames; dates go through ParseDate, which widens two-digit
 * years because of the kind set here. Text fields keep the base behaviour.
 */
#include "exchange/csv/csvlayouta.h"

#include <cmath>
#include <initializer_list>

#include "exchange/csv/csvnames.h"

namespace {

// The leading decimal fraction of a text ("0.5", "1"); 0 when there is none. Large values are
// clamped: only tens of percent are wanted.
double LeadingFraction(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    double value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(value * 10 + (text[i] - '0'), 1e9);
    // Only a point counts as the decimal sign: "0,5" stops at the comma and gives 0.
    if (i < text.size() && text[i] == '.') {
        double scale = 0.1;
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10)
            value += (text[i] - '0') * scale;
    }
    return negative ? -value : value;
}

}  // namespace

TwCsvLayoutAReader::~TwCsvLayoutAReader() = default;

uint16_t TwCsvLayoutAReader::LookupColumnValue(const ZepString& column, const ZepString& text) {
    const std::u16string_view name = column.View();
    if (name == u"Priority")
        return LookupValue(TwCsvPriorityNames, text);
    if (name == u"Reminders.Bool" || name == u"DayEvent")
        return LookupValue(TwCsvOnOffNames, text);
    // "Off" words, unknown words and an empty field all look up as 0 and so give 2.
    if (name == u"AccessLevel")
        return LookupValue(TwCsvOnOffNames, text) != 0 ? 1 : 2;
    if (name == u"TaskState")
        return LookupValue(TwCsvTaskStateNames, text);
    return 0;
}

bool TwCsvLayoutAReader::GetBool(const ZepString& column) {
    return LookupValue(TwCsvOnOffNames, ColumnValue(column)) != 0;
}

uint16_t TwCsvLayoutAReader::GetInt(const ZepString& column) {
    const std::u16string_view name = column.View();
    const ZepString& value = ColumnValue(column);
    if (name == u"CompletionPercentage") {
        const double x = LeadingFraction(value.ToNarrow(kTextEncodingUtf8));
        // Adding 0.05 before the cut rounds to the nearest ten: 0.47 gives 5.2, so 50, while 0.44
        // gives 4.9, so 40. The field must hold a fraction, in which 1 stands for 100 percent.
        const auto tens = static_cast<int64_t>(std::trunc((x + 0.05) * 10));
        return static_cast<uint16_t>(tens * 10);
    }
    if (name == u"Priority" || name == u"AccessLevel" || name == u"TaskState")
        return LookupColumnValue(column, value);
    if (name == u"BusyType") {
        const auto n = static_cast<uint16_t>(value.ToInt32());
        // The three codes are rotated, so they are mapped in one step: a 3 gives 1 and must not be
        // mapped on to 2. Other numbers pass unchanged.
        switch (n) {
            case 1:
                return 2;
            case 2:
                return 3;
            case 3:
                return 1;
            default:
                return n;
        }
    }
    return 0;
}

// Gathers both parts in one pass over the map. A part without a column keeps its initial value, so
// a task's DueDate, which has only a date column, comes back at 00:00.
DateTime TwCsvLayoutAReader::GetDateTime(const ZepString& column) {
    const ZepString dateName = column + ZepString(u".Date");
    const ZepString timeName = column + ZepString(u".Time");
    DateTime result{CalDate(), ClockTime()};
    for (size_t i = 0; i < columnMap_.GetLength(); ++i) {
        const ZepString& name = columnMap_.At<ZepString>(i);
        if (name == dateName)
            result.date = ParseDate(RowValue(i));
        else if (name == timeName)
            result.time = ParseTime(RowValue(i));
    }
    return result;
}

TwCsvLayoutATaskReader::TwCsvLayoutATaskReader(DataStream& input) : TwCsvLayoutAReader(input) {
    kind_ = kTwCsvLayoutATasks;
}

// The names follow the file's column order. An empty name holds the place of a column that is not
// read; dropping one would shift the later names, and Categories at index 11 would no longer match
// the twelfth field.
void TwCsvLayoutATaskReader::SetDefaultColumns() {
    ClearColumns();
    for (const char16_t* name : {u"Title",
                                 u"StartDate.Date",
                                 u"DueDate.Date",
                                 u"Reminders.Bool",
                                 u"Reminders.Date",
                                 u"Reminders.Time",
                                 u"CompletionDate.Date",
                                 u"CompletionPercentage",
                                 u"",
                                 u"",
                                 u"",
                                 u"Categories",
                                 u"",
                                 u"Description",
                                 u"Priority",
                                 u"AccessLevel",
                                 u"",
                                 u"",
                                 u"",
                                 u"TaskState",
                                 u""})
        AddColumn(name);
    // Must equal the number of names above, placeholders included, as CheckColumnCount compares it
    // with the header.
    expectedColumns_ = 21;
}

TwCsvLayoutAEventReader::TwCsvLayoutAEventReader(DataStream& input) : TwCsvLayoutAReader(input) {
    kind_ = kTwCsvLayoutAEvents;
}

// Five unread columns lie between Reminders.Time at index 8 and Description at index 14, and one
// more before BusyType at index 20.
void TwCsvLayoutAEventReader::SetDefaultColumns() {
    ClearColumns();
    for (const char16_t* name : {u"Title",
                                 u"StartDate.Date",
                                 u"StartDate.Time",
                                 u"EndDate.Date",
                                 u"EndDate.Time",
                                 u"DayEvent",
                                 u"Reminders.Bool",
                                 u"Reminders.Date",
                                 u"Reminders.Time",
                                 u"",
                                 u"",
                                 u"",
                                 u"",
                                 u"",
                                 u"Description",
                                 u"Categories",
                                 u"Location",
                                 u"Priority",
                                 u"AccessLevel",
                                 u"",
                                 u"BusyType"})
        AddColumn(name);
    expectedColumns_ = 21;
}
