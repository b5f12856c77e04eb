// The vObject writer: turns a tree back into vCalendar or vCard text.
//
// Lines end in CR LF. Text is written so that the reader gives it back as it was: in a
// quoted-printable property "=", control bytes and whatever the reader would take apart (a ";"
// inside a field, a blank after a ";") become "=XX", and an escaped LF inside a value is followed
// by a soft line break; elsewhere text goes byte for byte but for CR and LF ("=0D", "=0A", which
// only a quoted-printable property reads back). Parameter values are quoted where needed. Raw
// values become indented base64 lines. Only objects whose names are block names (VCALENDAR,
// VCARD, VEVENT, VTODO) are written.
#include <strings.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "exchange/vobject/mime_internal.h"
#include "exchange/vobject/property_table.h"
#include "exchange/vobject/vobject_mime.h"

namespace tide::vobject {
namespace {

// Output into the caller's buffer (bounded) or into a buffer of our own (growing).
class Output {
  public:
    Output(char* buffer, unsigned long limit)
        : data_(buffer), limit_(limit), owned_(buffer == nullptr) {}
    ~Output() {
        if (owned_)
            std::free(data_);
    }

    void Put(char c) {
        if (failed_)
            return;
        if (owned_) {
            if (!Reserve(count_ + 2))
                return;
        } else if (count_ + 1 >= limit_) {
            failed_ = true;
            return;
        }
        data_[count_++] = c;
    }
    void Put(const char* s) {
        while (*s)
            Put(*s++);
    }
    void NewLine() {
        Put('\r');
        Put('\n');
    }

    // The text with its closing zero, or null; the count through `len`.
    char* Finish(unsigned long* len) {
        if (!failed_ && !owned_ && count_ + 1 >= limit_)
            failed_ = true;
        if (!failed_ && owned_ && !Reserve(count_ + 1))
            failed_ = true;
        if (failed_)
            return nullptr;
        data_[count_] = '\0';
        if (len)
            *len = count_;
        char* result = data_;
        owned_ = false;
        return result;
    }

  private:
    bool Reserve(unsigned long size) {
        if (size <= capacity_)
            return true;
        unsigned long grown = capacity_ ? capacity_ : 256;
        while (grown < size)
            grown *= 2;  // doubling keeps large exports linear
        char* p = static_cast<char*>(std::realloc(data_, grown));
        if (p == nullptr) {
            failed_ = true;
            return false;
        }
        data_ = p;
        capacity_ = grown;
        return true;
    }

    char* data_;
    unsigned long limit_;
    bool owned_;
    unsigned long count_ = 0;
    unsigned long capacity_ = 0;
    bool failed_ = false;
};

constexpr char kHex[] = "0123456789ABCDEF";
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kGroupsPerLine = 16;

// How a text value is written.
enum class Text {
    kPlain,            // a property without an encoding
    kQuotedPrintable,  // a quoted-printable value of its own, whose ";" separate values
    kQuotedField,      // a quoted-printable field, which holds no separator
};

void PutEscaped(Output& out, unsigned char c) {
    out.Put('=');
    out.Put(kHex[c >> 4]);
    out.Put(kHex[c & 15]);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

void WriteText(Output& out, const char* s, Text mode = Text::kPlain) {
    for (const char* p = s; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        bool escape = c < 0x20 && (mode != Text::kPlain || c == '\n' || c == '\r');
        if (mode != Text::kPlain) {
            if (c == '=') {
                escape = true;
            } else if (c == ';') {
                // Read as a separator, a ";" would split a field, and between values it would
                // lose an empty value or the blanks after it.
                escape = mode == Text::kQuotedField || p == s || p[1] == '\0' || p[1] == ';' ||
                         IsBlank(p[1]);
            } else if (c == ' ') {
                escape = p == s;  // the reader drops blanks after a separator
            }
        }
        if (!escape) {
            out.Put(*p);
            continue;
        }
        PutEscaped(out, c);
        if (c == '\n' && p[1]) {
            out.Put('=');
            out.NewLine();
        }
    }
}

// The 8-bit text of a string value, or null for other kinds.
std::unique_ptr<char, decltype(&std::free)> TextOf(VObject* o) {
    if (o->valType == VCVT_STRINGZ && o->val.strs)
        return {dupStr(o->val.strs, 0), &std::free};
    if (o->valType == VCVT_USTRINGZ && o->val.ustrs)
        return {fakeCString(o->val.ustrs), &std::free};
    return {nullptr, &std::free};
}

bool EndsParamWord(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ';' || c == ':' || c == '=';
}

// A parameter value as the reader takes it: a bare word when it is one, else a quoted string.
// A quote cannot stand inside quotes: a value holding one is quoted only up to where the rest
// may stand bare after the closing quote. A line end cannot be written; it becomes a blank.
void WriteParamText(Output& out, const char* s) {
    size_t n = std::strlen(s);
    size_t bare = n;  // where the part that needs no quotes begins
    while (bare > 0 && !EndsParamWord(s[bare - 1]))
        --bare;
    if (bare == 0 && n > 0 && !IsBlank(s[0]) && s[0] != '"') {
        out.Put(s);
        return;
    }
    if (std::strchr(s, '"') == nullptr)
        bare = n;
    out.Put('"');
    for (size_t i = 0; i < bare; ++i) {
        if (s[i] == '\n' || s[i] == '\r') {
            out.Put(' ');
        } else if (s[i] != '"') {
            out.Put(s[i]);
        }
    }
    out.Put('"');
    out.Put(s + bare);
}

unsigned long DataSize(VObject* o) {
    VObject* size = DataSizeOf(o);
    if (size == nullptr)
        return 0;
    return size->valType == VCVT_UINT ? size->val.i : size->val.l;
}

void WriteBase64(Output& out, const unsigned char* bytes, unsigned long size) {
    out.NewLine();
    int groups = 0;
    for (unsigned long i = 0; i < size; i += 3) {
        if (groups == 0)
            out.Put("    ");
        unsigned long left = size - i;
        uint32_t v = static_cast<uint32_t>(bytes[i]) << 16;
        if (left > 1)
            v |= static_cast<uint32_t>(bytes[i + 1]) << 8;
        if (left > 2)
            v |= bytes[i + 2];
        out.Put(kBase64[(v >> 18) & 63]);
        out.Put(kBase64[(v >> 12) & 63]);
        out.Put(left > 1 ? kBase64[(v >> 6) & 63] : '=');
        out.Put(left > 2 ? kBase64[v & 63] : '=');
        if (++groups == kGroupsPerLine || left <= 3) {
            out.NewLine();
            groups = 0;
        }
    }
    out.NewLine();
}

void WriteObject(Output& out, VObject* o);

void WriteValue(Output& out, VObject* o, Text mode = Text::kPlain) {
    char number[32];
    switch (o->valType) {
        case VCVT_STRINGZ:
        case VCVT_USTRINGZ:
            if (auto text = TextOf(o))
                WriteText(out, text.get(), mode);
            break;
        case VCVT_UINT:
            std::snprintf(number, sizeof number, "%u", o->val.i);
            out.Put(number);
            break;
        case VCVT_ULONG:
            std::snprintf(number, sizeof number, "%lu", o->val.l);
            out.Put(number);
            break;
        case VCVT_RAW:
            WriteBase64(out, static_cast<const unsigned char*>(o->val.any),
                        o->val.any ? DataSize(o) : 0);
            break;
        case VCVT_VOBJECT:
            out.NewLine();
            if (o->val.vobj)
                WriteObject(out, o->val.vobj);
            break;
        default:
            break;
    }
}

bool IsField(const PropertyInfo* row, const char* name) {
    if (row == nullptr || row->fields == nullptr || name == nullptr)
        return false;
    for (const char** f = row->fields; *f; ++f) {
        if (strcasecmp(*f, name) == 0)
            return true;
    }
    return false;
}

void WriteGroups(Output& out, VObject* p) {
    std::vector<VObject*> groups;  // innermost first
    for (VObject* g = isAPropertyOf(p, VCGroupingProp); g; g = isAPropertyOf(g, VCGroupingProp)) {
        groups.push_back(g);
    }
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
        if (vObjectValueType(*it) == VCVT_STRINGZ && (*it)->val.strs)
            out.Put((*it)->val.strs);
        out.Put('.');
    }
}

bool IsEncoding(const char* s, const char* name, const char* shortName = nullptr) {
    return s && (strcasecmp(s, name) == 0 || (shortName && strcasecmp(s, shortName) == 0));
}

bool IsTextValue(VObject* o) {
    return o->valType >= VCVT_STRINGZ && o->valType <= VCVT_ULONG;
}

// The property's parameters that are written: not its group, its fields or internal names.
std::vector<VObject*> WrittenParams(VObject* p, const PropertyInfo* row) {
    std::vector<VObject*> params;
    VObjectIterator i;
    initPropIterator(&i, p);
    while (moreIteration(&i)) {
        VObject* param = nextVObject(&i);
        const char* name = param->name ? param->name : "";
        if (strcasecmp(name, VCGroupingProp) == 0 || IsField(row, name))
            continue;
        const PropertyInfo* paramRow = FindProperty(name);
        if (paramRow && (paramRow->flags & kPropIsInternal))
            continue;
        params.push_back(param);
    }
    return params;
}

// Whether the reader takes the values of a line with these parameters as quoted-printable: a
// parameter named, or valued, QUOTED-PRINTABLE (or QP), and none BASE64.
bool ReadsAsQuotedPrintable(const std::vector<VObject*>& params) {
    bool qp = false;
    for (VObject* param : params) {
        auto text = TextOf(param);
        if (IsEncoding(param->name, "BASE64") || IsEncoding(text.get(), "BASE64"))
            return false;
        qp = qp || IsEncoding(param->name, "QUOTED-PRINTABLE", "QP") ||
             IsEncoding(text.get(), "QUOTED-PRINTABLE", "QP");
    }
    return qp;
}

bool IsKeyword(const char* word) {
    std::string name = word ? word : "";
    while (!name.empty() && IsBlank(name.back()))
        name.pop_back();
    return strcasecmp(name.c_str(), "BEGIN") == 0 || strcasecmp(name.c_str(), "END") == 0;
}

bool BeginsWithBlockName(VObject* o) {
    if (o == nullptr)
        return false;
    auto text = TextOf(o);
    if (!text)
        return false;
    std::string word = text.get();
    word.erase(0, word.find_first_not_of(" \t"));
    word = word.substr(0, word.find_first_of("\t\n\r;:="));
    for (const char* block : {"VCARD", "VCALENDAR", "VEVENT", "VTODO"}) {
        if (strcasecmp(word.c_str(), block) == 0)
            return true;
    }
    return false;
}

// The ":" before the values, `first` holding the text that follows it. After a word BEGIN or
// END (the name, or a last parameter without a value) the reader would take a block name there
// for a block: such a value goes on a folded line, which reads back the same.
void PutColon(Output& out, VObject* p, const std::vector<VObject*>& params, VObject* first) {
    out.Put(':');
    const char* before = nullptr;
    if (params.empty()) {
        before = isAPropertyOf(p, VCGroupingProp) ? nullptr : p->name;
    } else if (params.back()->valType == VCVT_NOVALUE) {
        before = params.back()->name;
    }
    if (IsKeyword(before) && BeginsWithBlockName(first)) {
        out.NewLine();
        out.Put(' ');
    }
}

// Whether `p` of `parent` is written as a nested block: only a VEVENT or VTODO of a vCalendar,
// where the reader takes one, and only when nothing of it is a parameter (a text value of 8 bits,
// or a dotted name, which a line would split into groups). A property line of a block's name,
// whose parameters would come back as lines, stays a line.
bool IsNestedBlock(VObject* parent, VObject* p) {
    if (p->valType != VCVT_NOVALUE || !parent->name || !p->name ||
        strcasecmp(parent->name, "VCALENDAR") != 0 ||
        (strcasecmp(p->name, "VEVENT") != 0 && strcasecmp(p->name, "VTODO") != 0))
        return false;
    VObjectIterator i;
    initPropIterator(&i, p);
    while (moreIteration(&i)) {
        VObject* child = nextVObject(&i);
        if (child->valType == VCVT_STRINGZ || (child->name && std::strchr(child->name, '.')))
            return false;
    }
    return true;
}

void WriteProperty(Output& out, VObject* parent, VObject* p) {
    const PropertyInfo* row = FindProperty(p->name);
    if (IsNestedBlock(parent, p)) {
        WriteObject(out, p);
        return;
    }
    WriteGroups(out, p);
    out.Put(p->name ? p->name : "");
    const std::vector<VObject*> params = WrittenParams(p, row);
    for (VObject* param : params) {
        out.Put(';');
        out.Put(param->name ? param->name : "");
        if (param->valType == VCVT_NOVALUE)
            continue;
        out.Put('=');
        if (auto text = TextOf(param)) {
            WriteParamText(out, text.get());
        } else {
            WriteValue(out, param);
        }
    }
    const bool qp = ReadsAsQuotedPrintable(params);
    const Text ownMode = qp ? Text::kQuotedPrintable : Text::kPlain;
    if (row && row->fields && (IsTextValue(p) || p->valType == VCVT_NOVALUE)) {
        // The fields in their order up to the last present; a value of the property's own comes
        // after all of them, where the reader puts what is beyond the fields.
        int present = -1;
        int count = 0;
        for (const char** f = row->fields; *f; ++f, ++count) {
            if (isAPropertyOf(p, *f))
                present = count;
        }
        const int last = IsTextValue(p) ? count - 1 : present;
        PutColon(out, p, params, last >= 0 ? isAPropertyOf(p, row->fields[0]) : p);
        for (int k = 0; k <= last; ++k) {
            if (k > 0)
                out.Put(';');
            if (VObject* field = isAPropertyOf(p, row->fields[k]))
                WriteValue(out, field, qp ? Text::kQuotedField : Text::kPlain);
        }
        if (IsTextValue(p)) {
            out.Put(';');
            WriteValue(out, p, ownMode);
        }
    } else if (p->valType != VCVT_NOVALUE) {
        PutColon(out, p, params, IsTextValue(p) ? p : nullptr);
        WriteValue(out, p, ownMode);
    } else {
        out.Put(':');  // a line without a colon would not read back
    }
    out.NewLine();
}

void WriteObject(Output& out, VObject* o) {
    const PropertyInfo* row = FindProperty(o->name);
    if (row == nullptr || !(row->flags & kPropIsObject))
        return;
    out.Put("BEGIN:");
    out.Put(o->name);
    out.NewLine();
    VObjectIterator i;
    initPropIterator(&i, o);
    while (moreIteration(&i))
        WriteProperty(out, o, nextVObject(&i));
    out.Put("END:");
    out.Put(o->name);
    out.NewLine();
}

}  // namespace
}  // namespace tide::vobject

using namespace tide::vobject;

extern "C" {

char* writeMemVObject(char* s, unsigned long* len, VObject* o) {
    Output out(s, len ? *len : 0);
    if (o)
        WriteObject(out, o);
    return out.Finish(len);
}

char* writeMemVObjects(char* s, unsigned long* len, VObject* list) {
    Output out(s, len ? *len : 0);
    for (; list; list = list->next)
        WriteObject(out, list);
    return out.Finish(len);
}

}  // extern "C"
