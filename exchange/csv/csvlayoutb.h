// Layout B of comma-separated import files: date and time in one column ("1998-03-04 10:30"),
// numbers for most values, four-digit years, text fields in code page 850 (encoding 4).
#pragma once

#include "exchange/csv/csvtextreader.h"

class TwCsvLayoutBReader : public TwCsvTextReader {
  public:
    using TwCsvTextReader::TwCsvTextReader;
    ~TwCsvLayoutBReader() override;

    // AccessLevel (3 for a non-zero number, else 2), Priority (by its "Priority n" word) and
    // "REPEATEDYEARLY" (the number).
    uint16_t GetInt(const ZepString& column) override;
    // The field's bytes read in text encoding 4.
    ZepString GetString(const ZepString& column) override;
    // "date time", split at the first blank.
    DateTime GetDateTime(const ZepString& column) override;
};

class TwCsvLayoutBEventReader : public TwCsvLayoutBReader {
  public:
    explicit TwCsvLayoutBEventReader(DataStream& input);
    void SetDefaultColumns() override;
};

class TwCsvLayoutBTaskReader : public TwCsvLayoutBReader {
  public:
    explicit TwCsvLayoutBTaskReader(DataStream& input);
    void SetDefaultColumns() override;
};

// Yearly events: all-day events with a yearly rule; DayEvent and Recurrencies are in the
// column map without a file column.
class TwCsvLayoutBYearlyReader : public TwCsvLayoutBReader {
  public:
    explicit TwCsvLayoutBYearlyReader(DataStream& input);
    void SetDefaultColumns() override;
    // True for DayEvent only.
    bool GetBool(const ZepString& column) override;
};
