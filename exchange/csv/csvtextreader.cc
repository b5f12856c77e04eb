/*
 * Turns the input's bytes into rows, reading one byte at a time and stepping back by one where
 * needed. ReadLine calls Tokenize for each field, which leaves the byte that ended it in the
 * input, then reads that byte to decide whether the row goes on. end_ bounds the reading and is
 * moved to the current position when a read fails, which stops the loops.
 */
#include "exchange/csv/csvtextreader.h"

TwCsvTextReader::~TwCsvTextReader() = default;

char TwCsvTextReader::Next() {
    char c = 0;
    // A stream that ends before its measured end ends the input there.
    lastReadFailed_ = input_.Read(&c, 1) == 0;
    if (lastReadFailed_)
        end_ = input_.Position();
    return c;
}

bool TwCsvTextReader::PeekLineEnd() {
    const char c = Next();
    PutBack();
    return c == '\r' || c == '\n';
}

void TwCsvTextReader::PutBack() {
    // A failed read consumed nothing, so stepping back would deliver the previous byte again.
    if (lastReadFailed_)
        return;
    const uint64_t position = input_.Position();
    if (position > 0)
        input_.Seek(position - 1);
}

std::string TwCsvTextReader::Tokenize() {
    inQuotes_ = false;
    std::string field;
    // Skips the LF that ReadLine leaves behind after the CR of a CR LF pair, and blank lines along
    // with it.
    while (!AtEnd()) {
        const char c = Next();
        if (c != '\r' && c != '\n') {
            PutBack();
            break;
        }
    }
    while (!AtEnd()) {
        const char c = Next();
        if (!inQuotes_) {
            if (c == '\r' || c == '\n' || c == separator_) {
                // The row reader decides what the line end or separator means.
                PutBack();
                break;
            }
            if (c == quote_)
                inQuotes_ = true;
            else
                field.push_back(c);
            continue;
        }
        if (c != quote_) {
            field.push_back(c);
            continue;
        }
        if (AtEnd())
            break;
        if (Next() == quote_) {
            field.push_back(quote_);
            continue;
        }
        PutBack();
        break;
    }
    return field;
}

bool TwCsvTextReader::ReadLine(TwSequence& fields, std::vector<std::string>* bytes) {
    fields.Clear();
    if (bytes)
        bytes->clear();
    while (!AtEnd()) {
        std::string field = Tokenize();
        if (field.empty() && AtEnd() && fields.IsEmpty())
            return false;
        // Fields beyond what a list holds are read and dropped.
        ZepString text(field, kTextEncodingUtf8);
        // The bytes go in only when the text did, which keeps both lists at the same indexes.
        if (fields.InsertCopy(fields.GetLength(), &text) && bytes)
            bytes->push_back(std::move(field));
        if (AtEnd())
            break;
        const char c = Next();
        if (c == '\r' || c == '\n')
            break;
        if (c != separator_) {
            PutBack();
            continue;
        }
        // A separator at the end of a line or of the input leaves an empty last field.
        if (AtEnd() || PeekLineEnd()) {
            // Added here because another Tokenize call would skip the line end and take the next
            // row's first field as this row's last.
            const ZepString empty;
            if (fields.InsertCopy(fields.GetLength(), &empty) && bytes)
                bytes->emplace_back();
            break;
        }
    }
    return !(AtEnd() && fields.IsEmpty());
}

bool TwCsvTextReader::ReadHeader() {
    ReadLine(header_, nullptr);
    return !AtEnd();
}

bool TwCsvTextReader::ReadRow() {
    return ReadLine(row_, &rowBytes_);
}
