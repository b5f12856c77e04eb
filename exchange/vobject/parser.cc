// The vObject parser: builds the tree from the lexer's tokens.
//
// Objects are vCard blocks (property lines) and vCalendar blocks (property lines and VEVENT or
// VTODO blocks of property lines). The parser is a loop over one frame per open block, so its
// depth follows the nesting of blocks and never the number of lines or events. Each object and
// each property line is built apart and joins its parent only once it is complete, so damage is
// dropped without touching what was read before it:
// - a damaged line inside a vCard, VEVENT or VTODO loses that object, which is passed over up to
//   its END (or the next BEGIN); the other objects of the file are kept;
// - a damaged line of a vCalendar's own loses that line only, and a vCalendar cut off before its
//   END keeps the events and to-dos that were complete;
// - text outside any object is passed over.
// Each damage is reported once, with the line where the damaged line began.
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

enum Accepted { kAccepted = 0, kAborted = 1, kOverflow = 2 };

struct Block {
    int begin;        // the begin token
    VObject* object;  // owned until the block ends
    int modeDepth;    // lexer mode depth inside the block
    bool damaged;     // reported, and dropped at its end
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

bool IsBlockToken(int t) {
    return t >= kTokBeginVCard && t <= kTokEndVTodo;
}
bool IsBeginToken(int t) {
    return IsBlockToken(t) && (t - kTokBeginVCard) % 2 == 0;
}

bool IsBase64(const char* s) {
    return s && strcasecmp(s, "BASE64") == 0;
}
bool IsQuotedPrintable(const char* s) {
    return s && strcasecmp(s, "QUOTED-PRINTABLE") == 0;
}

class Parser {
  public:
    Parser() : holder_(newVObject(VCGroupingProp)) {}
    ~Parser() {
        DropProperty();
        cleanVObject(holder_);
        for (Block& block : blocks_)
            cleanVObject(block.object);
        cleanVObjects(head_);
    }

    int Run() {
        for (;;) {
            int t = Peek();
            if (t == kTokEnd)
                return Finish();
            bool ok = true;
            if (blocks_.empty()) {
                ok = TopLevel(t);
            } else if (skipping_) {
                ok = PassOver(t);
            } else {
                ok = Step(t);
            }
            if (!ok)
                return kOverflow;
        }
    }

  private:
    int Peek() {
        if (!hasToken_) {
            mime_char = line_ == Line::kAfterEqual ? NextParamValue() : NextToken();
            hasToken_ = true;
        }
        return mime_char;
    }

    void Shift() { hasToken_ = false; }

    void Report(int line) {
        ReportError("parse error", line);
        ++mime_nerrs;
    }

    // Outside any object only a vCard or a vCalendar can begin; other lines are passed over.
    bool TopLevel(int t) {
        if (t == kTokBeginVCard || t == kTokBeginVCal) {
            Shift();
            outsideReported_ = false;
            return BeginBlock(t);
        }
        if (!outsideReported_)
            Report(mime_lineNum);
        outsideReported_ = true;
        Shift();
        if (!IsBlockToken(t))
            SkipRestOfLine();
        return true;
    }

    // One token inside a block.
    bool Step(int t) {
        const Block& block = blocks_.back();
        switch (line_) {
            case Line::kNone:
                if (t == block.begin + 1) {  // each end token follows its begin token
                    Shift();
                    EndBlock(true);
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
        return Damage(t);
    }

    // A token that cannot come here: the line it stands in is damaged, or a block token came
    // where the grammar does not take it.
    bool Damage(int t) {
        const bool inLine = line_ != Line::kNone;
        const bool lineBeforeEnded = inLine && line_ <= Line::kAfterEqual && TokenBeganLine();
        Block& block = blocks_.back();
        const bool calendar = block.begin == kTokBeginVCal;
        const bool lineDamaged = inLine || !IsBlockToken(t);
        if (lineDamaged) {
            if (!block.damaged)
                Report(inLine ? lineStart_ : mime_lineNum);
            if (!calendar) {
                block.damaged = true;
                skipping_ = true;
            }
        }
        DropProperty();
        while (LexModeDepth() > block.modeDepth)
            PopLexMode();
        line_ = Line::kNone;
        if (IsBlockToken(t))
            return Structure(t, lineDamaged);
        // A name in the first column after a line without its ":" starts the next line: in a
        // calendar it is read again as such.
        if (!(calendar && t == kTokId && lineBeforeEnded)) {
            Shift();
            SkipRestOfLine();
        }
        return true;
    }

    // Passing over a damaged object: only a begin or end token can end it.
    bool PassOver(int t) {
        if (IsBlockToken(t))
            return Structure(t, false);
        Shift();
        SkipRestOfLine();
        return true;
    }

    // A begin or end token inside a block where the grammar does not take it, or while a
    // damaged object is passed over. `quiet`: the damage it stands in was reported already.
    bool Structure(int t, bool quiet) {
        Shift();
        if (!IsBeginToken(t)) {
            size_t open = blocks_.size();
            while (open > 0 && blocks_[open - 1].begin + 1 != t)
                --open;
            if (open == 0) {
                // An END of no open block.
                if (!skipping_ && !quiet)
                    DamageInnermost();
                return true;
            }
            CloseDownTo(open, quiet);
            EndBlock(!blocks_.back().damaged);
            skipping_ = false;
            return true;
        }
        if (t == kTokBeginVEvent || t == kTokBeginVTodo) {
            if (blocks_.front().begin != kTokBeginVCal) {
                if (!skipping_ && !quiet)
                    DamageInnermost();  // no calendar to hold it: passed over with the vCard
                return true;
            }
            CloseDownTo(1, quiet);
        } else {
            CloseDownTo(0, quiet);
        }
        skipping_ = false;
        return BeginBlock(t);
    }

    void DamageInnermost() {
        Block& block = blocks_.back();
        if (!block.damaged)
            Report(mime_lineNum);
        if (block.begin != kTokBeginVCal) {
            block.damaged = true;
            skipping_ = true;
        }
    }

    // Ends the open blocks above the first `keep`, which lack their END: a calendar keeps what
    // it holds, a vCard, VEVENT or VTODO is dropped. One report stands for all of them.
    void CloseDownTo(size_t keep, bool quiet) {
        bool reported = quiet;
        while (blocks_.size() > keep) {
            const Block& block = blocks_.back();
            if (!block.damaged && !reported) {
                Report(mime_lineNum);
                reported = true;
            }
            EndBlock(block.begin == kTokBeginVCal && !block.damaged);
        }
    }

    int Finish() {
        bool reported = false;
        if (line_ != Line::kNone && !blocks_.empty()) {
            // A line cut off by the end of the input.
            if (!blocks_.back().damaged)
                Report(lineStart_);
            reported = true;
            DropProperty();
            line_ = Line::kNone;
        }
        CloseDownTo(0, reported);
        if (head_)
            return Accept();
        if (mime_nerrs == 0)
            Report(mime_lineNum);  // nothing in the input at all
        return kAborted;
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
        blocks_.push_back(Block{begin, newVObject(BlockName(begin)), LexModeDepth(), false});
        line_ = Line::kNone;
        return true;
    }

    // Ends the innermost block; a kept object joins its parent or the result.
    void EndBlock(bool keep) {
        Block block = blocks_.back();
        blocks_.pop_back();
        while (LexModeDepth() > block.modeDepth)
            PopLexMode();
        if (block.begin != kTokBeginVCal)
            PopLexMode();
        line_ = Line::kNone;
        if (!keep || block.object == nullptr) {
            cleanVObject(block.object);
            return;
        }
        if (!blocks_.empty()) {
            addVObjectProp(blocks_.back().object, block.object);
            return;
        }
        block.object->next = nullptr;
        (tail_ ? tail_->next : head_) = block.object;
        tail_ = block.object;
    }

    VObject* Current() { return blocks_.empty() ? nullptr : blocks_.back().object; }

    void StartProperty(const char* name) {
        DropProperty();
        lineStart_ = mime_lineNum;
        // Built on a holder of its own, and moved to its object once the line is complete.
        property_ = Current() ? addGroup(holder_, name) : nullptr;
        holder_->props = nullptr;
        if (property_)
            property_->next = nullptr;
        joined_.clear();
        hasValue_ = false;
    }

    void DropProperty() {
        cleanVObject(property_);
        property_ = nullptr;
        unsigned int size = 0;
        std::free(TakeDecodedBytes(&size));
        joined_.clear();
        hasValue_ = false;
    }
    // Whether a parameter of this name would stand for the tree's own structure: "DATASIZE"
    // counts the bytes of a raw value, "Grouping" holds a group, and a field's name a field.
    // Text never gets to set those, and such a parameter selects no encoding either.
    bool PosesAsStructure(const char* name) const {
        if (strcasecmp(name, VCGroupingProp) == 0)
            return true;
        if (const PropertyInfo* row = FindProperty(name); row && (row->flags & kPropIsInternal))
            return true;
        const PropertyInfo* owner = FindProperty(property_->name);
        for (const char** f = owner ? owner->fields : nullptr; f && *f; ++f) {
            if (strcasecmp(*f, name) == 0)
                return true;
        }
        return false;
    }

    void FinishParam(const char* value) {
        if (property_ == nullptr)
            return;
        const char* name = lookupProp_(paramName_.c_str());
        if (PosesAsStructure(name)) {
            unUseStr(name);
            return;
        }
        const char* canonical = value ? lookupProp_(value) : nullptr;
        if (IsBase64(name) || IsBase64(canonical)) {
            PushLexMode(kModeBase64);
        } else if (IsQuotedPrintable(name) || IsQuotedPrintable(canonical)) {
            PushLexMode(kModeQuotedPrintable);
        }
        if (VObject* param = addProp_(property_, name); param && canonical)
            setVObjectStringZValue(param, canonical);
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
        if (property_)
            addVObjectProp(Current(), property_);
        property_ = nullptr;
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
    VObject* holder_;              // where a property line is built
    VObject* property_ = nullptr;  // the property of the current line, not yet in its object
    int lineStart_ = 0;            // the line where it began
    VObject* head_ = nullptr;
    VObject* tail_ = nullptr;
    Line line_ = Line::kNone;
    std::string paramName_;
    std::string joined_;
    bool hasValue_ = false;
    bool hasToken_ = false;
    bool skipping_ = false;         // passing over a damaged object
    bool outsideReported_ = false;  // text outside the objects reported since the last object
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
