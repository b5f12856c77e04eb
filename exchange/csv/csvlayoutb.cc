/*
 * Maps the columns of the second layout and converts its fields, which hold numbers and joined
 * date-time values. Numbers, words and dates come from the decoded row, but GetString goes back to
 * the raw bytes kept beside it. The kind set in each constructor makes ParseDate refuse years
 * before 1584 instead of widening short ones.
 */
#include "exchange/csv/csvlayoutb.h"

#include <initializer_list>

#include "exchange/csv/csvnames.h"

namespace {

constexpr TextEncoding kLayoutBTextEncoding = 4;

}  // namespace

TwCsvLayoutBReader::~TwCsvLayoutBReader() = default;

uint16_t TwCsvLayoutBReader::GetInt(const ZepString& column) {
    const std::u16string_view name = column.View();
    const ZepString& value = ColumnValue(column);
    if (name == u"AccessLevel")
        return value.ToInt32() != 0 ? 3 : 2;
    if (name == u"Priority")
        return LookupValue(TwCsvLayoutBPriorityNames, value);
    if (name == u"REPEATEDYEARLY")
        return static_cast<uint16_t>(value.ToInt32());
    return 0;
}

ZepString TwCsvLayoutBReader::GetString(const ZepString& column) {
    // From the file's bytes: a round trip through the row's decoded text would lose every
    // byte that is not valid in the row's encoding.
    return ZepString(ColumnBytes(column), kLayoutBTextEncoding);
}

DateTime TwCsvLayoutBReader::GetDateTime(const ZepString& column) {
    const ZepString& value = ColumnValue(column);
    const int32_t blank = value.Find(u' ');
    if (blank < 0)
        return DateTime{CalDate(), ClockTime()};
    // For "1998-03-04 10:30" the blank is at 10, so the date is the first ten characters and the
    // time starts at 11; eight characters leave room for "hh:mm:ss".
    const auto at = static_cast<size_t>(blank);
    return DateTime{ParseDate(value.Substring(0, at)), ParseTime(value.Substring(at + 1, 8))};
}

TwCsvLayoutBEventReader::TwCsvLayoutBEventReader(DataStream& input) : TwCsvLayoutBReader(input) {
    kind_ = kTwCsvLayoutBEvents;
}

void TwCsvLayoutBEventReader::SetDefaultColumns() {
    ClearColumns();
    for (const char16_t* name :
         {u"AccessLevel", u"Categories", u"StartDate", u"EndDate", u"Description", u"", u"", u""})
        AddColumn(name);
    expectedColumns_ = 8;
}

TwCsvLayoutBTaskReader::TwCsvLayoutBTaskReader(DataStream& input) : TwCsvLayoutBReader(input) {
    kind_ = kTwCsvLayoutBTasks;
}

void TwCsvLayoutBTaskReader::SetDefaultColumns() {
    ClearColumns();
    for (const char16_t* name :
         {u"AccessLevel", u"Categories", u"StartDate", u"DueDate", u"Description", u"", u"",
          u"Priority", u"CompletionDate", u"State"})
        AddColumn(name);
    expectedColumns_ = 10;
}

TwCsvLayoutBYearlyReader::TwCsvLayoutBYearlyReader(DataStream& input) : TwCsvLayoutBReader(input) {
    kind_ = kTwCsvLayoutBYearly;
}

void TwCsvLayoutBYearlyReader::SetDefaultColumns() {
    ClearColumns();
    for (const char16_t* name : {u"AccessLevel", u"Categories", u"StartDate", u"Description", u"",
                                 u"", u"REPEATEDYEARLY", u""})
        AddColumn(name);
    // Stays at 8 although the map ends up with ten names: the two added below have no field in the
    // file, and counting them would make CheckColumnCount question a well-formed file.
    expectedColumns_ = 8;
    // Filled by the reader, not by a file column.
    AddColumn(u"DayEvent");
    AddColumn(u"Recurrencies");
}

// Answers from the name alone, since DayEvent sits at index 8, past the eight fields of a complete
// row.
bool TwCsvLayoutBYearlyReader::GetBool(const ZepString& column) {
    return column.View() == u"DayEvent";
}
