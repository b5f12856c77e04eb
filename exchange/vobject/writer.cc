// The vObject writer: turns a tree back into vCalendar or vCard text.
//
// Lines end in CR LF. Text values are written byte for byte except control bytes, which become
// "=XX" (an escaped LF inside a value is followed by a soft line break); raw values become
// indented base64 lines. Only objects whose names are block names (VCALENDAR, VCARD, VEVENT,
// VTODO) are written.
#include <strings.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

void WriteText(Output& out, const char* s) {
    for (; *s; ++s) {
        unsigned char c = static_cast<unsigned char>(*s);
        if (c >= 0x20) {
            out.Put(*s);
            continue;
        }
        out.Put('=');
        out.Put(kHex[c >> 4]);
        out.Put(kHex[c & 15]);
        if (c == '\n' && s[1]) {
            out.Put('=');
            out.NewLine();
        }
    }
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

void WriteValue(Output& out, VObject* o) {
    char number[32];
    switch (o->valType) {
        case VCVT_STRINGZ:
            if (o->val.strs)
                WriteText(out, o->val.strs);
            break;
        case VCVT_USTRINGZ:
            if (o->val.ustrs) {
                char* s = fakeCString(o->val.ustrs);
                if (s)
                    WriteText(out, s);
                std::free(s);
            }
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

void WriteProperty(Output& out, VObject* p) {
    const PropertyInfo* row = FindProperty(p->name);
    if (row && (row->flags & kPropIsObject)) {
        WriteObject(out, p);
        return;
    }
    WriteGroups(out, p);
    out.Put(p->name ? p->name : "");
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
        out.Put(';');
        out.Put(name);
        if (param->valType != VCVT_NOVALUE) {
            out.Put('=');
            WriteValue(out, param);
        }
    }
    if (row && row->fields) {
        int present = -1;
        int n = 0;
        for (const char** f = row->fields; *f; ++f, ++n) {
            if (isAPropertyOf(p, *f))
                present = n;
        }
        out.Put(':');
        for (int k = 0; k <= present; ++k) {
            if (k > 0)
                out.Put(';');
            if (VObject* field = isAPropertyOf(p, row->fields[k]))
                WriteValue(out, field);
        }
    }
    if (p->valType != VCVT_NOVALUE) {
        out.Put(':');
        WriteValue(out, p);
    } else if (row == nullptr || row->fields == nullptr) {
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
        WriteProperty(out, nextVObject(&i));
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
