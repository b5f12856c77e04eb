// What the vObject lexer, parser and reader share inside the library.
#pragma once

#include <string>

struct VObject;

namespace tide::vobject {

// The "DATASIZE" property holding the byte count of a raw value (a number), or null.
VObject* DataSizeOf(VObject* o);

enum Token {
    kTokEnd = 0,  // end of the input, or a character that cannot start a token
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

void PushLexMode(int mode);
void PopLexMode();
int TopLexMode();
int LexModeDepth();
// Whether `mode` is on the stack below the top entry.
bool LexWithinMode(int mode);

// Bytes of the last base64 value, taken over by the caller (null when there were none).
void* TakeDecodedBytes(unsigned int* size);

void FreeLexBuffers();

// Sends "<message> at line <n>" to the registered handler, if any.
void ReportError(const std::string& message);
void ReportPlainError(const std::string& message);

}  // namespace tide::vobject
