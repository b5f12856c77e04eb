// Layout A of comma-separated import files: 21 columns, dates and times in separate columns
// (map names ending in ".Date" and ".Time"), priorities, task states and on/off values as
// German or English words, two-digit years.
#pragma once

#include "exchange/csv/csvtextreader.h"

class TwCsvLayoutAReader : public TwCsvTextReader {
  public:
    using TwCsvTextReader::TwCsvTextReader;
    ~TwCsvLayoutAReader() override;

    // Priority, task state and on/off words by column; AccessLevel is 1 (private) for an "on"
    // word and 2 otherwise.
    uint16_t LookupColumnValue(const ZepString& column, const ZepString& text) override;
    // True for "Ein" and "True".
    bool GetBool(const ZepString& column) override;
    // CompletionPercentage (a fraction rounded to tens of percent), Priority, AccessLevel,
    // TaskState and BusyType.
    uint16_t GetInt(const ZepString& column) override;
    // The columns `column` + ".Date" and `column` + ".Time".
    DateTime GetDateTime(const ZepString& column) override;
};

class TwCsvLayoutATaskReader : public TwCsvLayoutAReader {
  public:
    explicit TwCsvLayoutATaskReader(DataStream& input);
    void SetDefaultColumns() override;
};

class TwCsvLayoutAEventReader : public TwCsvLayoutAReader {
  public:
    explicit TwCsvLayoutAEventReader(DataStream& input);
    void SetDefaultColumns() override;
};
