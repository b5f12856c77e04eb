// TwCsvReader: the base of the readers of comma-separated files written by two other calendar
// programs (layout A, with separate date and time columns and words for choices, and layout
// B, with "date time" columns and numbers). A reader splits the file into rows of fields and
// turns the field of a named column into a typed value. Column names are not taken from the
// file: each concrete reader has a fixed column map naming the schedule property of each
// column (csvlayouta.h, csvlayoutb.h).
//
//   TwCsvLayoutAEventReader reader(stream);
//   reader.ReadHeader();
//   reader.SetDefaultColumns();
//   if (reader.CheckColumnCount())
//       while (reader.ReadRow()) {
//           ZepString title = reader.GetString(u"Title");
//           DateTime start = reader.GetDateTime(u"StartDate");
//       }
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "objectmodel/twsequence.h"
#include "platform/base/datastream.h"
#include "platform/base/datetime.h"
#include "platform/obj/zepstring.h"

// Kind codes: the low four bits mark layout A, bits 4 to 7 layout B.
inline constexpr uint16_t kTwCsvLayoutATasks = 0x01;
inline constexpr uint16_t kTwCsvLayoutAEvents = 0x02;
inline constexpr uint16_t kTwCsvLayoutBEvents = 0x10;
inline constexpr uint16_t kTwCsvLayoutBTasks = 0x20;
inline constexpr uint16_t kTwCsvLayoutBYearly = 0x30;

class TwCsvReader {
  public:
    // Remembers the stream (not owned, not closed) and measures its length.
    explicit TwCsvReader(DataStream& input);
    TwCsvReader(const TwCsvReader&) = delete;
    TwCsvReader& operator=(const TwCsvReader&) = delete;
    virtual ~TwCsvReader();

    uint16_t GetKind() const { return kind_; }
    uint16_t GetExpectedColumns() const { return expectedColumns_; }
    uint32_t GetLength() const { return length_; }
    // The input position, for progress.
    uint64_t GetPosition() const { return input_.Position(); }
    const TwSequence& GetHeader() const { return header_; }
    const TwSequence& GetColumnMap() const { return columnMap_; }
    const TwSequence& GetRow() const { return row_; }
    // The date format fixed by the first date read; empty before.
    const std::string& GetDateFormat() const { return dateFormat_; }

    // The column-map entry or the row field at `index`; an empty text outside the list.
    const ZepString& ColumnName(size_t index) const;
    const ZepString& RowValue(size_t index) const;

    // The code of `text` in a list of "word(code)" strings ended by an empty one: at the first
    // string that contains the text, the number in parentheses right after it; 0 when no
    // string contains it.
    static uint16_t LookupValue(const char16_t* const* names, const ZepString& text);
    // The code of a column's value word; 0 in the base.
    virtual uint16_t LookupColumnValue(const ZepString& column, const ZepString& text);

    // Clears the column map, appends the reader's column names and sets the expected count.
    virtual void SetDefaultColumns() = 0;
    virtual bool ReadHeader() = 0;
    virtual bool ReadRow() = 0;

    virtual bool GetBool(const ZepString& column);
    virtual uint16_t GetInt(const ZepString& column);
    // The field of the column as read; empty when there is no such column.
    virtual ZepString GetString(const ZepString& column);
    // Date 0 (no date) and 00:00 in the base.
    virtual DateTime GetDateTime(const ZepString& column);

    // True when the header has the expected number of fields; otherwise asks the user whether
    // to import anyway (string resource 640) and returns the answer.
    virtual bool CheckColumnCount();

    // A date in the reader's format (guessed from the first date), 0 when the text is none.
    CalDate ParseDate(const ZepString& text);
    // "hh:mm" with an optional "AM"/"PM"; seconds are ignored.
    ClockTime ParseTime(const ZepString& text) const;

  protected:
    // The index of the first column-map entry equal to `column`, or -1.
    int32_t FindColumn(const ZepString& column) const;
    // The row field of the named column; empty when the column or the field is missing.
    const ZepString& ColumnValue(const ZepString& column) const;
    // The field's bytes as the file holds them.
    const std::string& ColumnBytes(const ZepString& column) const;
    // Appends a name to the column map.
    void AddColumn(const ZepString& name);
    void ClearColumns();

    char separator_ = ',';
    char quote_ = '"';
    bool inQuotes_ = false;
    TwSequence header_;
    TwSequence columnMap_;
    TwSequence row_;
    // The bytes of each row field, parallel to row_, for readers whose text fields are in
    // another encoding than the one the row is decoded with.
    std::vector<std::string> rowBytes_;
    DataStream& input_;
    uint64_t end_ = 0;  // the input's end offset
    uint32_t length_ = 0;
    uint16_t kind_ = 0;
    uint16_t expectedColumns_ = 0;
    std::string dateFormat_;
};
