// The vObject lexer: cuts vCalendar and vCard text into tokens.
//
// Characters come from a look-ahead ring, then from the buffer or file. Line ends of every form
// (CR LF, LF CR, CR, LF) arrive as one LF. A stack of modes decides how text is cut: names and
// punctuation in the normal modes, values after ":" (plain, quoted-printable or base64, by the
// encoding parameters the parser has seen); the parser asks for a parameter value after "=" by
// itself, since those may be quoted or begin with any character.
#include <strings.h>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "exchange/vobject/mime_internal.h"
#include "exchange/vobject/vobject_mime.h"

extern "C" {
struct LexBuf lexBuf;
int mime_lineNum = 0;
union MimeTokenValue mime_yylval;
}

namespace tide::vobject {
namespace {

constexpr int kEof = -1;
// A line end already folded to one LF, as it sits in the ring after being pushed back; keeps
// it from being joined again with a CR or LF that follows.
constexpr int kFoldedLf = 0x100;
constexpr unsigned kMaxBlockName = 32;
constexpr unsigned kBase64Start = 1024;

bool atLineStart = true;      // whether the next character is the first of a line
bool tokenBeganLine = false;  // whether the last token began in the first column

// Decoded base64 bytes waiting for the parser.
struct Base64Data {
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    unsigned long capacity = 0;
};
Base64Data& Decoded() {
    static Base64Data data;
    return data;
}

void FreeDecoded() {
    std::free(Decoded().bytes);
    Decoded() = Base64Data{};
}

bool IsBlank(int c) {
    return c == ' ' || c == '\t';
}
bool IsAsciiLetter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int ReadInput() {
    LexBuf& b = lexBuf;
    if (b.inputLen < 64 || b.curPos % 64 == 0)
        TwVCObjects_IndicateStatus(b.curPos, b.inputLen);
    if (b.inputString) {
        if (b.curPos < b.inputLen)
            return static_cast<unsigned char>(b.inputString[b.curPos++]);
        return kEof;
    }
    if (b.inputFile) {
        int c = std::fgetc(b.inputFile);
        return c == EOF ? kEof : c;
    }
    return kEof;
}

int RawGetc() {
    LexBuf& b = lexBuf;
    if (b.len > 0) {
        int c = b.buf[b.getPtr];
        b.getPtr = (b.getPtr + 1) % MIME_MAX_LEX_LOOKAHEAD;
        --b.len;
        return c;
    }
    return ReadInput();
}

void PushRaw(int c) {
    LexBuf& b = lexBuf;
    if (b.len >= MIME_MAX_LEX_LOOKAHEAD)
        return;  // never reached: pushes back are short
    b.getPtr = (b.getPtr + MIME_MAX_LEX_LOOKAHEAD - 1) % MIME_MAX_LEX_LOOKAHEAD;
    b.buf[b.getPtr] = static_cast<int16_t>(c);
    ++b.len;
}

// One character with line ends folded to LF.
int Getc() {
    int c = RawGetc();
    if (c == kFoldedLf)
        return '\n';
    if (c == '\r' || c == '\n') {
        int d = RawGetc();
        if (!((c == '\r' && d == '\n') || (c == '\n' && d == '\r')))
            PushRaw(d);
        return '\n';
    }
    return c;
}

void PushBack(int c) {
    PushRaw(c == '\n' ? kFoldedLf : c);
}

int Peek() {
    int c = Getc();
    PushBack(c);
    return c;
}

void ClearToken() {
    lexBuf.strsLen = 0;
}

bool AppendToken(int c) {
    LexBuf& b = lexBuf;
    if (b.strsLen + 1 >= b.maxToken) {
        unsigned long size = b.maxToken ? b.maxToken * 2 : 256;
        char* grown = static_cast<char*>(std::realloc(b.strs, size));
        if (grown == nullptr)
            return false;
        b.strs = grown;
        b.maxToken = size;
    }
    b.strs[b.strsLen++] = static_cast<char>(c);
    return true;
}

char* TokenText() {
    static char empty[1];
    if (lexBuf.strs == nullptr) {
        if (!AppendToken(0))
            return empty;
        lexBuf.strsLen = 0;
    }
    lexBuf.strs[lexBuf.strsLen] = '\0';
    return lexBuf.strs;
}

bool EndsWord(int c) {
    return c == '\t' || c == '\n' || c == ';' || c == ':' || c == '=' || c == 0 || c == kEof;
}

// After a ";" between values: a line end followed by a blank continues the same line.
void SkipFoldAfterSemicolon() {
    int c = Getc();
    while (IsBlank(c))
        c = Getc();
    if (c != '\n') {
        PushBack(c);
        return;
    }
    int d = Getc();
    if (!IsBlank(d)) {
        PushBack(d);
        PushBack('\n');
        return;
    }
    ++mime_lineNum;
    while (IsBlank(d))
        d = Getc();
    PushBack(d);
}

int BlockToken(bool begin, const char* name) {
    static const struct {
        const char* name;
        int begin;
        int end;
    } kBlocks[] = {{"VCARD", kTokBeginVCard, kTokEndVCard},
                   {"VCALENDAR", kTokBeginVCal, kTokEndVCal},
                   {"VEVENT", kTokBeginVEvent, kTokEndVEvent},
                   {"VTODO", kTokBeginVTodo, kTokEndVTodo}};
    for (const auto& block : kBlocks) {
        if (strcasecmp(name, block.name) == 0)
            return begin ? block.begin : block.end;
    }
    return kTokId;
}

bool IsWord(const char* word, unsigned long len, const char* keyword) {
    while (len > 0 && IsBlank(word[len - 1]))
        --len;
    return len == std::strlen(keyword) && strncasecmp(word, keyword, len) == 0;
}

// After "BEGIN" or "END": ":" and a block name give a block token, anything else (a word of
// kMaxBlockName characters or more included) leaves the input as it was and the word stays an
// identifier.
int MatchBlock(bool begin) {
    int c = Getc();
    while (IsBlank(c))
        c = Getc();
    if (c != ':') {
        PushBack(c);
        return kTokId;
    }
    c = Getc();
    while (IsBlank(c))
        c = Getc();
    char name[kMaxBlockName + 1];
    unsigned n = 0;
    while (!EndsWord(c) && n < kMaxBlockName) {
        name[n++] = static_cast<char>(c);
        c = Getc();
    }
    name[n] = '\0';
    PushBack(c);
    int token = n < kMaxBlockName ? BlockToken(begin, name) : kTokId;
    if (token != kTokId)
        return token;
    while (n > 0)
        PushBack(static_cast<unsigned char>(name[--n]));
    PushBack(':');
    return kTokId;
}

int NormalToken() {
    int c = Getc();
    bool firstColumn = atLineStart;
    for (;;) {
        if (IsBlank(c)) {
            firstColumn = false;
            c = Getc();
        } else if (c == '\n') {
            ++mime_lineNum;
            firstColumn = true;
            c = Getc();
        } else {
            break;
        }
    }
    atLineStart = false;
    tokenBeganLine = firstColumn;
    switch (c) {
        case ':':
            return kTokColon;
        case ';':
            return kTokSemicolon;
        case '=':
            return kTokEqual;
        default:
            break;
    }
    if (!IsAsciiLetter(c))
        return c == kEof ? kTokEnd : kTokBad;
    ClearToken();
    while (!EndsWord(c)) {
        if (!AppendToken(c))
            return kTokEnd;
        c = Getc();
    }
    PushBack(c);
    mime_yylval.str = TokenText();
    unsigned long len = lexBuf.strsLen;
    int token = kTokId;
    if (IsWord(mime_yylval.str, len, "BEGIN")) {
        token = MatchBlock(true);
    } else if (IsWord(mime_yylval.str, len, "END")) {
        token = MatchBlock(false);
    }
    return token;
}

// A plain value: up to ";" or a line end; a line end followed by a blank folds into one space.
// Leading blanks are dropped.
int PlainValue() {
    ClearToken();
    int c = Getc();
    for (;; c = Getc()) {
        if (c == kEof)
            return kTokEnd;  // a value cut off by the end of the input is dropped
        if (c == ';') {
            PushBack(c);
            break;
        }
        if (c == '\n') {
            int d = Getc();
            if (IsBlank(d)) {
                ++mime_lineNum;
                c = ' ';
            } else {
                PushBack(d);
                PushBack('\n');
                break;
            }
        }
        if (IsBlank(c) && lexBuf.strsLen == 0)
            continue;  // leading blanks are dropped, also those a fold brings
        if (!AppendToken(c))
            return kTokEnd;
    }
    mime_yylval.str = TokenText();
    return kTokString;
}

int HexValue(int c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;  // not what writers should send, but what some do
    return -1;
}

// A quoted-printable value: "=XX" is a byte (hex digits of either case), "=" at a line end a
// soft line break. An "=" that starts no escape is kept as it stands.
int QuotedPrintableValue() {
    ClearToken();
    for (;;) {
        int c = Getc();
        if (c == '\n' || c == ';' || c == kEof) {
            PushBack(c);
            break;
        }
        if (c == '=') {
            int a = Getc();
            if (a == '\n') {
                ++mime_lineNum;
                continue;
            }
            if (HexValue(a) >= 0) {
                int b = Getc();
                if (HexValue(b) >= 0) {
                    c = HexValue(a) * 16 + HexValue(b);
                } else {
                    PushBack(b);
                    PushBack(a);
                }
            } else {
                PushBack(a);
            }
        }
        if (!AppendToken(c))
            return kTokEnd;
    }
    mime_yylval.str = TokenText();
    return kTokString;
}

bool AppendDecoded(unsigned char byte) {
    Base64Data& d = Decoded();
    if (d.size == d.capacity) {
        unsigned long size = d.capacity ? d.capacity * 4 : kBase64Start;
        auto* grown = static_cast<unsigned char*>(std::realloc(d.bytes, size));
        if (grown == nullptr) {
            ReportError("out of memory while processing BASE64 data\n");
            return false;
        }
        d.bytes = grown;
        d.capacity = size;
    }
    d.bytes[d.size++] = byte;
    return true;
}

int Base64Digit(int c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Skips to the end of the next empty line, leaving its line end to end the property line.
void SkipToEmptyLine() {
    bool lineStart = false;
    for (;;) {
        int c = Getc();
        if (c == kEof) {
            PushBack(c);
            return;
        }
        if (c == '\n') {
            if (lineStart) {
                PushBack('\n');  // counted when it is read again
                return;
            }
            ++mime_lineNum;
            lineStart = true;
        } else if (!IsBlank(c)) {
            lineStart = false;
        }
    }
}

// A base64 value, up to an empty line. The bytes wait in Decoded() for the parser; the token
// itself is empty.
int Base64Value(bool afterLineEnd) {
    FreeDecoded();
    ClearToken();
    mime_yylval.str = TokenText();
    uint32_t group = 0;
    int digits = 0;
    int padding = 0;
    bool ok = true;
    bool lineStart = afterLineEnd;
    for (;;) {
        int c = Getc();
        if (IsBlank(c))
            continue;
        if (c == '\n') {
            if (lineStart) {
                PushBack('\n');  // counted when it is read again
                break;
            }
            ++mime_lineNum;
            lineStart = true;
            continue;
        }
        if (c == kEof) {
            PushBack(c);
            break;
        }
        lineStart = false;
        int v = Base64Digit(c);
        if (c == '=') {
            v = 0;
            ++padding;
        } else if (v < 0 || padding > 0) {
            FreeDecoded();
            SkipToEmptyLine();
            return kTokString;
        }
        group = (group << 6) | static_cast<uint32_t>(v);
        if (++digits == 4) {
            int bytes = padding >= 3 ? 0 : 3 - padding;
            for (int i = 0; i < bytes && ok; ++i) {
                ok = AppendDecoded(static_cast<unsigned char>(group >> (16 - 8 * i)));
            }
            group = 0;
            digits = 0;
            padding = 0;
        }
    }
    // A last group without its padding still carries whole bytes.
    if (digits >= 2 && padding == 0) {
        group <<= 6 * (4 - digits);
        for (int i = 0; i < digits - 1 && ok; ++i) {
            ok = AppendDecoded(static_cast<unsigned char>(group >> (16 - 8 * i)));
        }
    }
    return kTokString;
}

bool valueStarted = false;  // whether the current line has produced a value token

int ValueToken() {
    atLineStart = false;
    int c = Getc();
    bool base64 = LexWithinMode(kModeBase64);
    // A value folded right after its ":" ("PHOTO;ENCODING=BASE64:" with the data on the indented
    // lines that follow): the line end and the blanks of the fold are dropped.
    while (c == '\n' && !valueStarted && IsBlank(Peek())) {
        ++mime_lineNum;
        if (base64) {
            valueStarted = true;
            return Base64Value(true);
        }
        do {
            c = Getc();
        } while (IsBlank(c));
    }
    if (c == ';') {
        SkipFoldAfterSemicolon();
        valueStarted = true;
        return kTokSemicolon;
    }
    if (c == '\n') {
        ++mime_lineNum;
        while ((c = Getc()) == '\n')
            ++mime_lineNum;
        PushBack(c);
        atLineStart = true;
        return kTokLineSep;
    }
    if (c == kEof)
        return kTokEnd;
    PushBack(c);
    valueStarted = true;
    if (base64)
        return Base64Value(false);
    if (LexWithinMode(kModeQuotedPrintable))
        return QuotedPrintableValue();
    return PlainValue();
}

// A parameter value: a word that may begin with any character ("8", "-1"), or a quoted string
// ("utf-8", "Europe/Berlin") whose quotes are dropped and which may hold ";", ":" and "=". Text
// after the closing quote, up to the end of the word, still belongs to the value.
int ParamValueToken() {
    int c = Getc();
    for (;;) {
        if (IsBlank(c)) {
            c = Getc();
        } else if (c == '\n' && IsBlank(Peek())) {
            ++mime_lineNum;
            c = Getc();
        } else {
            break;
        }
    }
    atLineStart = false;
    tokenBeganLine = false;
    ClearToken();
    if (c == '"') {
        for (c = Getc(); c != '"'; c = Getc()) {
            if (c == '\n' || c == kEof) {
                PushBack(c);
                return kTokBad;  // a quote left open damages its line
            }
            if (!AppendToken(c))
                return kTokEnd;
        }
        c = Getc();
    }
    while (!EndsWord(c)) {
        if (!AppendToken(c))
            return kTokEnd;
        c = Getc();
    }
    PushBack(c);
    mime_yylval.str = TokenText();
    return kTokId;
}

}  // namespace

void PushLexMode(int mode) {
    LexBuf& b = lexBuf;
    if (b.lexModeStackTop + 1 >= MIME_MAX_LEX_MODE_STACK) {
        ReportError("lexical context stack overflow");
        return;
    }
    b.lexModeStack[++b.lexModeStackTop] = mode;
    if (mode == kModeValues)
        valueStarted = false;
}

void PopLexMode() {
    if (lexBuf.lexModeStackTop > 0)
        --lexBuf.lexModeStackTop;
}

int TopLexMode() {
    return lexBuf.lexModeStack[lexBuf.lexModeStackTop];
}
int LexModeDepth() {
    return lexBuf.lexModeStackTop;
}

bool LexWithinMode(int mode) {
    for (int i = lexBuf.lexModeStackTop - 1; i >= 0; --i) {
        if (lexBuf.lexModeStack[i] == mode)
            return true;
    }
    return false;
}

int NextToken() {
    return TopLexMode() == kModeValues ? ValueToken() : NormalToken();
}

int NextParamValue() {
    return ParamValueToken();
}

bool TokenBeganLine() {
    return tokenBeganLine;
}

void SkipRestOfLine() {
    for (;;) {
        int c = Getc();
        if (c == kEof) {
            PushBack(c);
            break;
        }
        if (c == '\n') {
            ++mime_lineNum;
            if (!IsBlank(Peek()))
                break;
        }
    }
    atLineStart = true;
}

void* TakeDecodedBytes(unsigned int* size) {
    Base64Data& d = Decoded();
    void* bytes = d.bytes;
    *size = static_cast<unsigned int>(d.size);
    d = Base64Data{};
    return bytes;
}

void FreeLexBuffers() {
    std::free(lexBuf.strs);
    lexBuf.strs = nullptr;
    lexBuf.strsLen = 0;
    lexBuf.maxToken = 0;
    FreeDecoded();
    mime_yylval.str = nullptr;
}

}  // namespace tide::vobject

extern "C" void initLex(const char* inputstring, unsigned long inputlen, FILE* inputfile) {
    using namespace tide::vobject;
    FreeLexBuffers();
    LexBuf& b = lexBuf;
    b.inputString = inputstring;
    b.inputLen = inputlen;
    b.curPos = 0;
    b.inputFile = inputfile;
    b.len = 0;
    b.getPtr = 0;
    b.lexModeStackTop = 0;
    b.lexModeStack[0] = kModeNormal;
    b.strs = static_cast<char*>(std::malloc(256));
    b.maxToken = b.strs ? 256 : 0;
    b.strsLen = 0;
    mime_lineNum = 1;
    valueStarted = false;
    atLineStart = true;
    tokenBeganLine = false;
}
