// Reading and writing the text form of vCalendar 1.0 and vCard 2.1.
//
// The reader turns text into a list of top-level objects (see vobject.h); the caller frees
// it with cleanVObjects. It never fails loudly: a damaged vCard, VEVENT or VTODO is dropped and
// the rest of the text read on; input without any whole object gives null. Messages, one per
// damage with the line where it began, go to the handler given to registerMimeErrorHandler
// (none by default).
//
//   VObject* list = Parse_MIME(text, length);
//   unsigned long size = 0;
//   char* out = writeMemVObjects(nullptr, &size, list);  // CR LF line ends, free() it
//   cleanVObjects(list);
//
// While reading, the lexer reports its position through TwVCObjects_IndicateStatus.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "exchange/vobject/vobject.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*MimeErrorHandler)(char* message);

// Reading.
VObject* Parse_MIME(const char* input, unsigned long len);
VObject* Parse_MIME_FromFile(FILE* file);  // seeks back to the start position on failure
VObject* Parse_MIME_FromFileName(const char* fname);
void registerMimeErrorHandler(MimeErrorHandler handler);  // null switches messages off
void Parse_Debug(const char* fname);                      // does nothing

// The lexer set-up and the parser proper, for callers that drive them directly.
// mime_parse returns 0 when the text was accepted, 1 when aborted, 2 on stack overflow.
void initLex(const char* inputstring, unsigned long inputlen, FILE* inputfile);
int mime_parse(void);

// Writing. With a null buffer the writer allocates one (free() it); otherwise it writes at
// most *len bytes, the closing zero included. *len receives the count written (no zero).
// Null when memory ran out or the caller's buffer was too small.
char* writeMemVObject(char* s, unsigned long* len, VObject* o);
char* writeMemVObjects(char* s, unsigned long* len, VObject* list);

// Progress of the lexer, defined by the exchange converters (a do-nothing default stands in
// when they are not linked).
void TwVCObjects_IndicateStatus(unsigned long position, unsigned long length);

// The reader's state, exported as data.
enum { MIME_MAX_LEX_LOOKAHEAD = 64, MIME_MAX_LEX_MODE_STACK = 10 };

struct LexBuf {
    const char* inputString;  // the buffer, or null when reading a file
    unsigned long inputLen;   // all ones for a file
    unsigned long curPos;
    FILE* inputFile;
    // Look-ahead ring: characters as signed 16-bit values, -1 the end of the input.
    int16_t buf[MIME_MAX_LEX_LOOKAHEAD];
    unsigned int len;
    unsigned int getPtr;
    // Lexer modes, the top entry last.
    int lexModeStack[MIME_MAX_LEX_MODE_STACK];
    int lexModeStackTop;
    // Token buffer, doubled whenever full.
    char* strs;
    unsigned long strsLen;
    unsigned long maxToken;
};

union MimeTokenValue {
    char* str;
    VObject* vobj;
};

extern struct LexBuf lexBuf;
extern int mime_char;
extern int mime_lineNum;
extern int mime_nerrs;
extern int mime_numErrors;
extern union MimeTokenValue mime_yylval;

#ifdef __cplusplus
}
#endif
