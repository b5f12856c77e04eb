// What the vObject lexer, parser and reader share inside the library.
#pragma once

#include <string>

struct VObject;

namespace tide::vobject {

// The "DATASIZE" property holding the byte count of a raw value (a number), or null.
VObject* DataSizeOf(VObject* o);

enum Token {
    kTokEnd = 0,  // end of the input
    kTokId,
    kTokColon,
    kTokSemicolon,
    kTokEqual,
    kTokString,
    kTokLineSep,
    kTokBeginVCard,
    kTokEndVCard,
    kTokBeginVCal,
    kTokEndVCal,
    kTokBeginVEvent,
    kTokEndVEvent,
    kTokBeginVTodo,
    kTokEndVTodo,
    kTokBad,  // a character that cannot start a token, or an unclosed quote
};

enum LexMode {
    kModeNormal = 0,
    kModeVCard = 1,
    kModeVEvent = 3,
    kModeVTodo = 4,
    kModeValues = 5,
    kModeBase64 = 6,
    kModeQuotedPrintable = 7,
};

// The next token; the text of an identifier or value is in mime_yylval.str until the next call.
int NextToken();
// The value of a parameter after its "=", as an identifier token.
int NextParamValue();
// Whether the last token began in the first column of a line.
bool TokenBeganLine();
// Drops the input up to and including the end of the current line and the folded lines that
// continue it.
void SkipRestOfLine();

void PushLexMode(int mode);
void PopLexMode();
int TopLexMode();
int LexModeDepth();
// Whether `mode` is on the stack below the top entry.
bool LexWithinMode(int mode);

// Bytes of the last base64 value, taken over by the caller (null when there were none).
void* TakeDecodedBytes(unsigned int* size);

void FreeLexBuffers();

// Sends "<message> at line <n>" to the registered handler, if any: the current line, or the one
// given.
void ReportError(const std::string& message);
void ReportError(const std::string& message, int line);
void ReportPlainError(const std::string& message);

}  // namespace tide::vobject
