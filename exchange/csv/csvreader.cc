/*
 * Holds what the readers of both layouts share: named access to the current row, word lookup, the
 * column count question and the parsing of dates and times. A derived reader fills header_, row_
 * and rowBytes_; a getter finds the index of a name in columnMap_ and takes the field at that
 * index from the row. ParseDate carries state between calls, since the first text with a known
 * separator fixes dateFormat_ for the reader's lifetime. Unusable input yields an empty, zero or
 * "no date" value instead of an error.
 */
#include "exchange/csv/csvreader.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "exchange/streamtext/streamtext.h"
#include "objectmodel/stringtypes.h"
#include "platform/base/resourcemanager.h"
#include "platform/win/uimessagebox.h"

namespace {

const ZepString& EmptyText() {
    static const ZepString empty;
    return empty;
}

const std::string& EmptyBytes() {
    static const std::string empty;
    return empty;
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// The decimal number at the start of `text` after blanks; 0 when there is none. Digits beyond
// the range saturate.
uint32_t LeadingNumber(std::u16string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    uint32_t n = 0;
    // The test comes before the multiplication, so the largest result is 1000000009, which fits
    // uint32_t and also the int that ParseDate casts to.
    for (; i < text.size() && IsDigit(text[i]); ++i)
        n = n > 100000000u ? 999999999u : n * 10 + (text[i] - u'0');
    return n;
}

uint32_t LeadingNumber(std::string_view text) {
    std::u16string wide(text.begin(), text.end());
    return LeadingNumber(std::u16string_view(wide));
}

// Replaces every occurrence of `placeholder` in `text`.
std::u16string Substitute(std::u16string text, std::u16string_view placeholder,
                          std::u16string_view value) {
    // The search goes on behind the inserted value, so a value containing the placeholder cannot
    // cause an endless loop.
    for (size_t at = text.find(placeholder); at != std::u16string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
    return text;
}

std::u16string Decimal(size_t n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

constexpr uint16_t kColumnCountQuestion = 640;
// Yes and No, Yes the default, with the question icon.
constexpr uint16_t kColumnCountStyle = kUiMessageYesNo | (kUiResultYes << 4) | kUiMessageIconQuery;

}  // namespace

TwCsvReader::TwCsvReader(DataStream& input)
    : header_(TwUStringType::Instance()),
      columnMap_(TwUStringType::Instance()),
      row_(TwUStringType::Instance()),
      input_(input) {
    end_ = TwStreamEnd(input);
    // The length counts from the current position. The min keeps a position past the end from
    // wrapping the unsigned difference to a huge number. end_ keeps all 64 bits, while length_
    // stops at the largest 32-bit value.
    const uint64_t size = end_ - std::min(end_, input.Position());
    length_ = static_cast<uint32_t>(std::min<uint64_t>(size, std::numeric_limits<uint32_t>::max()));
}

TwCsvReader::~TwCsvReader() = default;

const ZepString& TwCsvReader::ColumnName(size_t index) const {
    return index < columnMap_.GetLength() ? columnMap_.At<ZepString>(index) : EmptyText();
}

const ZepString& TwCsvReader::RowValue(size_t index) const {
    return index < row_.GetLength() ? row_.At<ZepString>(index) : EmptyText();
}

uint16_t TwCsvReader::LookupValue(const char16_t* const* names, const ZepString& text) {
    if (text.IsEmpty())
        return 0;
    for (; **names; ++names) {
        const std::u16string_view list(*names);
        // A plain search that respects case. "Normal" in "Niedrig(5), Normal(3), Hoch(1)" is found
        // at 12, so the parenthesis is at 18 and the code is 3. Callers must pass the complete
        // word, because the parenthesis is located by the text's length.
        const size_t at = list.find(text.View());
        if (at == std::u16string_view::npos)
            continue;
        // The character after the word is its '('; the code runs up to the next ')'.
        const size_t open = at + text.Length();
        // A text that matches up to the very end of the string has no code behind it, and substr
        // would throw.
        if (open >= list.size())
            return 0;
        std::u16string_view code = list.substr(open + 1);
        code = code.substr(0, code.find(u')'));
        return static_cast<uint16_t>(LeadingNumber(code));
    }
    return 0;
}

uint16_t TwCsvReader::LookupColumnValue(const ZepString&, const ZepString&) {
    return 0;
}

bool TwCsvReader::GetBool(const ZepString&) {
    return false;
}

uint16_t TwCsvReader::GetInt(const ZepString&) {
    return 0;
}

ZepString TwCsvReader::GetString(const ZepString& column) {
    return ColumnValue(column);
}

DateTime TwCsvReader::GetDateTime(const ZepString&) {
    return DateTime{CalDate(), ClockTime()};
}

// Needs ReadHeader and SetDefaultColumns to have run, as it compares what they set. Too many
// fields lead to the question just as too few do. Without the resource module the box shows the
// not-found text.
bool TwCsvReader::CheckColumnCount() {
    if (header_.GetLength() == expectedColumns_)
        return true;
    const auto resources = ResourceManager::OpenModule("tw505");
    std::u16string text(resources ? resources->GetString(kColumnCountQuestion).View()
                                  : std::u16string_view(kResourceNotFound));
    text = Substitute(std::move(text), u"$(NOC_FILE)", Decimal(header_.GetLength()));
    text = Substitute(std::move(text), u"$(NOC_EXPECT)", Decimal(expectedColumns_));
    UiMessageBox box(nullptr, kColumnCountStyle, ZepString(std::move(text)));
    return box.Execute() == kUiResultYes;
}

CalDate TwCsvReader::ParseDate(const ZepString& value) {
    if (value.IsEmpty())
        return CalDate();
    const std::string text = value.ToNarrow(kTextEncodingWindows1252);
    // The first text with a known separator decides, even if it proves to be no date; digits alone
    // leave the choice open. Later texts with another separator do not change the format and fail
    // the digit check below.
    if (dateFormat_.empty()) {
        const size_t other = text.find_first_not_of("0123456789");
        if (other == std::string::npos)
            return CalDate();
        switch (text[other]) {
            case '-':
                dateFormat_ = "YYYY-MM-DD";
                break;
            case '.':
                dateFormat_ = "DD.MM.YY";
                break;
            case '/':
                dateFormat_ = "MM/DD/YY";
                break;
            default:
                return CalDate();
        }
    }

    int year = 0, month = 0, day = 0;
    const CalDate today = CalDate::Today();
    year = today.Year();
    month = today.Month();
    day = today.Day();
    size_t position = 0;
    // Each turn handles one run of equal letters and the separator after it. "04.03.98" with
    // "DD.MM.YY" gives day 4 from position 0, month 3 from position 3 and year 98 from position 6.
    // The length of a run does not limit the digits, so a four-digit year is read whole too.
    for (size_t run = 0; run < dateFormat_.size();) {
        const char letter = dateFormat_[run];
        size_t after = run;
        while (after < dateFormat_.size() && dateFormat_[after] == letter)
            ++after;
        // Reached when the text has fewer fields than the format, such as "04.03"; substr would
        // throw beyond the end.
        if (position > text.size())
            return CalDate();
        // The end of the format is a separator that the text never holds.
        size_t end = after < dateFormat_.size() ? text.find(dateFormat_[after], position)
                                                : std::string::npos;
        if (end == std::string::npos)
            end = text.size();
        const std::string_view field = std::string_view(text).substr(position, end - position);
        if (field.find_first_not_of("0123456789 ") != std::string_view::npos)
            return CalDate();
        int number = static_cast<int>(LeadingNumber(field));
        switch (letter) {
            case 'D':
                day = number;
                break;
            case 'M':
                month = number;
                break;
            default:
                // For layout A, 49 becomes 2049 and 50 becomes 1950, while 100 or more stays as
                // written.
                if (kind_ & 0x0F) {
                    if (number < 50)
                        number += 2000;
                    else if (number < 100)
                        number += 1900;
                }
                year = number;
                break;
        }
        position = end + 1;
        run = after + 1;
    }
    if ((kind_ & 0xF0) && year < 1584)
        return CalDate();
    const CalDate date(std::min(year, 99999), std::min(month, 99), std::min(day, 99));
    // A day or month out of range is no date, as is a field that does not fit.
    return date.IsValid() ? date : CalDate();
}

ClockTime TwCsvReader::ParseTime(const ZepString& value) const {
    const std::string text = value.ToNarrow(kTextEncodingWindows1252);
    const size_t colon = text.find(':');
    // Without a colon the whole text is searched for the hour, so "9" gives 09:00; "9:05 pm" ends
    // up as 21:05.
    uint32_t hours = LeadingNumber(std::string_view(text).substr(0, colon));
    uint32_t minutes = 0;
    if (colon != std::string::npos) {
        std::string_view rest = std::string_view(text).substr(colon + 1);
        minutes = LeadingNumber(rest.substr(0, rest.find(':')));
    }
    std::string upper = text;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    // 12 PM is noon and 12 AM midnight.
    if (upper.find("PM") != std::string::npos) {
        if (hours >= 1 && hours <= 11)
            hours += 12;
    } else if (upper.find("AM") != std::string::npos && hours == 12) {
        hours = 0;
    }
    if (hours > 23 || minutes > 59)
        return ClockTime();
    return ClockTime(static_cast<int>(hours), static_cast<int>(minutes));
}

int32_t TwCsvReader::FindColumn(const ZepString& column) const {
    for (size_t i = 0; i < columnMap_.GetLength(); ++i)
        if (columnMap_.At<ZepString>(i) == column)
            return static_cast<int32_t>(i);
    return -1;
}

const ZepString& TwCsvReader::ColumnValue(const ZepString& column) const {
    const int32_t index = FindColumn(column);
    return index < 0 ? EmptyText() : RowValue(static_cast<size_t>(index));
}

// The reference holds only until the next row is read, which clears the list.
const std::string& TwCsvReader::ColumnBytes(const ZepString& column) const {
    const int32_t index = FindColumn(column);
    if (index < 0 || static_cast<size_t>(index) >= rowBytes_.size())
        return EmptyBytes();
    return rowBytes_[static_cast<size_t>(index)];
}

// A name's position decides which field it reads, so names must be added in file order.
void TwCsvReader::AddColumn(const ZepString& name) {
    columnMap_.InsertCopy(columnMap_.GetLength(), &name);
}

void TwCsvReader::ClearColumns() {
    columnMap_.Clear();
}
