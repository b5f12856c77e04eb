// The vObject parser: builds the tree from the lexer's tokens.
//
// Objects are vCard blocks (property lines) and vCalendar blocks (property lines and VEVENT or
// VTODO blocks of property lines). The parser is a loop over one frame per open block, so its
// depth follows the nesting of blocks and never the number of lines or events. A damaged line is
// recovered from the way a yacc parser with an error rule on property lines would: report,
// drop tokens until a line can start, and stay quiet until three tokens were accepted again.
#include <strings.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "exchange/vobject/mime_internal.h"
#include "exchange/vobject/property_table.h"
#include "exchange/vobject/vobject.h"
#include "exchange/vobject/vobject_mime.h"

extern "C" {
int mime_char = 0;
int mime_nerrs = 0;
int mime_numErrors = 0;
}

namespace tide::vobject {

// The list of the last accepted parse, waiting for the reader to take it.
VObject*& ParseResult() {
    static VObject* result = nullptr;
    return result;
}

namespace {

constexpr size_t kMaxOpenBlocks = 10;
constexpr int kRecoveryTokens = 3;

enum Accepted { kAccepted = 0, kAborted = 1, kOverflow = 2 };

struct Block {
    int begin;           // the begin token
    VObject* enclosing;  // the current object before the block began
    int modeDepth;       // lexer mode depth inside the block
};

// Where the parser stands within a property line.
enum class Line {
    kNone,
    kAfterName,
    kAfterSemicolon,
    kAfterParam,
    kAfterEqual,
    kValues,
    kAfterValue
};

const char* BlockName(int begin) {
    switch (begin) {
        case kTokBeginVCard:
            return "VCARD";
        case kTokBeginVCal:
            return "VCALENDAR";
        case kTokBeginVEvent:
            return "VEVENT";
        default:
            return "VTODO";
    }
}

bool IsBase64(const char* s) {
    return s && strcasecmp(s, "BASE64") == 0;
}
bool IsQuotedPrintable(const char* s) {
    return s && strcasecmp(s, "QUOTED-PRINTABLE") == 0;
}

class Parser {
  public:
    ~Parser() {
        cleanVObject(top_);
        cleanVObjects(head_);
    }

    int Run() {
        for (;;) {
            int t = Peek();
            if (blocks_.empty()) {
                if (t == kTokBeginVCard || t == kTokBeginVCal) {
                    Shift();
                    if (!BeginBlock(t))
                        return kOverflow;
                    continue;
                }
                if (t == kTokEnd && head_)
                    return Accept();
                SyntaxError();
                return kAborted;  // no list of lines to recover in
            }
            if (!Step(t))
                return kAborted;
        }
    }

  private:
    int Peek() {
        if (!hasToken_) {
            mime_char = NextToken();
            hasToken_ = true;
        }
        return mime_char;
    }

    void Shift() {
        hasToken_ = false;
        if (errorFlag_ > 0)
            --errorFlag_;
    }

    void SyntaxError() {
        if (errorFlag_ == 0) {
            ReportError("parse error");
            ++mime_nerrs;
        }
    }

    // One token inside a block; false when the parse must be aborted.
    bool Step(int t) {
        const Block& block = blocks_.back();
        switch (line_) {
            case Line::kNone:
                if (t == block.begin + 1) {  // each end token follows its begin token
                    Shift();
                    EndBlock();
                    return true;
                }
                if (block.begin == kTokBeginVCal && (t == kTokBeginVEvent || t == kTokBeginVTodo)) {
                    Shift();
                    return BeginBlock(t);
                }
                if (t == kTokId) {
                    StartProperty(mime_yylval.str);
                    Shift();
                    line_ = Line::kAfterName;
                    return true;
                }
                break;
            case Line::kAfterName:
            case Line::kAfterParam:
                if (t == kTokEqual && line_ == Line::kAfterParam) {
                    Shift();
                    line_ = Line::kAfterEqual;
                    return true;
                }
                if (line_ == Line::kAfterParam)
                    FinishParam(nullptr);
                if (t == kTokSemicolon) {
                    Shift();
                    line_ = Line::kAfterSemicolon;
                    return true;
                }
                if (t == kTokColon) {
                    Shift();
                    PushLexMode(kModeValues);
                    line_ = Line::kValues;
                    return true;
                }
                break;
            case Line::kAfterSemicolon:
                if (t == kTokId) {
                    paramName_ = mime_yylval.str;
                    Shift();
                    line_ = Line::kAfterParam;
                    return true;
                }
                break;
            case Line::kAfterEqual:
                if (t == kTokId) {
                    FinishParam(mime_yylval.str);
                    Shift();
                    line_ = Line::kAfterName;
                    return true;
                }
                break;
            case Line::kValues:
            case Line::kAfterValue:
                if (t == kTokString && line_ == Line::kValues) {
                    Value(mime_yylval.str);
                    Shift();
                    line_ = Line::kAfterValue;
                    return true;
                }
                if (t == kTokSemicolon || t == kTokLineSep) {
                    if (line_ == Line::kValues)
                        Value("");
                    Shift();
                    if (t == kTokLineSep) {
                        EndLine();
                    } else {
                        line_ = Line::kValues;
                    }
                    return true;
                }
                break;
        }
        return Recover(t);
    }

    // A token that cannot come here: report it, fall back to the innermost list of lines and
    // drop tokens until one can start or end a line there.
    bool Recover(int t) {
        SyntaxError();
        if (errorFlag_ < kRecoveryTokens) {
            errorFlag_ = kRecoveryTokens;
            FlushValue();
            line_ = Line::kNone;
            while (LexModeDepth() > blocks_.back().modeDepth)
                PopLexMode();
            return true;  // the token is looked at again in the block's list of lines
        }
        if (t == kTokEnd)
            return false;
        hasToken_ = false;
        return true;
    }

    bool BeginBlock(int begin) {
        if (blocks_.size() >= kMaxOpenBlocks) {
            ReportError("parser stack overflow");
            return false;
        }
        if (begin == kTokBeginVCard)
            PushLexMode(kModeVCard);
        if (begin == kTokBeginVEvent)
            PushLexMode(kModeVEvent);
        if (begin == kTokBeginVTodo)
            PushLexMode(kModeVTodo);
        blocks_.push_back(Block{begin, current_, LexModeDepth()});
        if (current_) {
            current_ = addProp(current_, BlockName(begin));
        } else {
            current_ = top_ = newVObject(BlockName(begin));
        }
        return true;
    }

    void EndBlock() {
        Block block = blocks_.back();
        blocks_.pop_back();
        if (block.begin != kTokBeginVCal)
            PopLexMode();
        VObject* done = current_;
        current_ = block.enclosing;
        if (current_ == nullptr && done) {
            // A finished top-level object joins the result.
            done->next = nullptr;
            (tail_ ? tail_->next : head_) = done;
            tail_ = done;
            top_ = nullptr;
        }
    }

    void StartProperty(const char* name) {
        property_ = current_ ? addGroup(current_, name) : nullptr;
        joined_.clear();
        hasValue_ = false;
    }

    void FinishParam(const char* value) {
        if (property_ == nullptr)
            return;
        const char* name = lookupProp_(paramName_.c_str());
        const char* canonical = value ? lookupProp_(value) : nullptr;
        if (IsBase64(name) || IsBase64(canonical)) {
            PushLexMode(kModeBase64);
        } else if (IsQuotedPrintable(name) || IsQuotedPrintable(canonical)) {
            PushLexMode(kModeQuotedPrintable);
        }
        const PropertyInfo* row = FindProperty(name);
        if (row && (row->flags & kPropIsInternal)) {
            // "DATASIZE" counts the bytes of a raw value; text never gets to set it.
            unUseStr(name);
        } else if (VObject* param = addProp_(property_, name); param && canonical) {
            setVObjectStringZValue(param, canonical);
        }
        unUseStr(canonical);  // the value is a copy
    }

    void Value(const char* text) {
        unsigned int size = 0;
        if (void* bytes = TakeDecodedBytes(&size))
            SetRaw(bytes, size);
        if (property_ == nullptr)
            return;
        if (fieldedProp && *fieldedProp) {
            if (*text) {
                VObject* field = addProp(property_, *fieldedProp);
                if (field)
                    setVObjectUStringZValue_(field, fakeUnicode(text, nullptr));
            }
            ++fieldedProp;
        } else if (*text) {
            if (hasValue_)
                joined_ += ';';
            joined_ += text;
            hasValue_ = true;
        }
    }

    void SetRaw(void* bytes, unsigned int size) {
        if (property_ == nullptr) {
            std::free(bytes);
            return;
        }
        if (property_->valType == VCVT_RAW) {
            std::free(property_->val.any);
            property_->val.any = bytes;
            if (VObject* count = DataSizeOf(property_)) {
                setVObjectLongValue(count, size);
            }
            return;
        }
        setValueWithSize_(property_, bytes, size);
    }

    // The values of a line are joined once at its end, so a long line costs linear time.
    void FlushValue() {
        if (property_ && hasValue_ && property_->valType != VCVT_RAW) {
            if (char16_t* u = fakeUnicode(joined_.c_str(), nullptr)) {
                setVObjectUStringZValue_(property_, u);
            }
        }
        joined_.clear();
        hasValue_ = false;
    }

    void EndLine() {
        FlushValue();
        PopLexMode();
        while (TopLexMode() == kModeBase64 || TopLexMode() == kModeQuotedPrintable)
            PopLexMode();
        line_ = Line::kNone;
    }

    int Accept() {
        ParseResult() = head_;
        head_ = tail_ = nullptr;
        return kAccepted;
    }

    std::vector<Block> blocks_;
    VObject* current_ = nullptr;
    VObject* top_ = nullptr;  // the top-level object being built
    VObject* property_ = nullptr;
    VObject* head_ = nullptr;
    VObject* tail_ = nullptr;
    Line line_ = Line::kNone;
    std::string paramName_;
    std::string joined_;
    bool hasValue_ = false;
    bool hasToken_ = false;
    int errorFlag_ = 0;
};

}  // namespace
}  // namespace tide::vobject

extern "C" int mime_parse(void) {
    using namespace tide::vobject;
    cleanVObjects(ParseResult());
    ParseResult() = nullptr;
    mime_nerrs = 0;
    mime_numErrors = 0;
    Parser parser;
    return parser.Run();
}
