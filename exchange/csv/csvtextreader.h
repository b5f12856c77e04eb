// TwCsvTextReader: splits comma-separated text into rows of fields. A field may be quoted
// with '"' anywhere in it; inside quotes the separator and line breaks belong to the field and
// two quotes stand for one. CR LF, LF and CR all end a row.
#pragma once

#include <string>

#include "exchange/csv/csvreader.h"

class TwCsvTextReader : public TwCsvReader {
  public:
    using TwCsvReader::TwCsvReader;
    ~TwCsvTextReader() override;

    // The next field's bytes; whatever ended it (separator, line end) is left in the input.
    virtual std::string Tokenize();
    // The fields of the first line; true when the input goes on after it.
    bool ReadHeader() override;
    // The fields of the next line; false at the end of the input.
    bool ReadRow() override;

  protected:
    bool AtEnd() const { return input_.Position() >= end_; }
    // The next byte; only called when not at the end.
    char Next();
    void PutBack();
    // Whether the next byte ends a line; nothing is consumed.
    bool PeekLineEnd();

  private:
    bool lastReadFailed_ = false;
    // Reads fields into `fields` up to the end of the line; false when the line is empty and
    // the input at its end.
    bool ReadLine(TwSequence& fields, std::vector<std::string>* bytes);
};
