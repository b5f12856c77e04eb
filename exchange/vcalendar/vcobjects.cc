/*
 * Moves vObject lists between text and memory and gives the converters built on top their shared
 * lookups and property helpers. Text from memory or a stream is parsed into a list whose objects
 * join the one the converter owns; writing turns that whole list back into one string. While
 * either runs, a file-level pointer names the converter that receives the lexer's progress, so one
 * parse or write can be active at a time. Property text passes through a narrow byte form both
 * ways: reading decodes it by CHARSET, writing produces windows-1252 and marks values with control
 * bytes as quoted-printable.
 */
#include "exchange/vcalendar/vcobjects.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "exchange/streamtext/streamtext.h"
#include "exchange/vobject/vobject_mime.h"
#include "platform/obj/textencoding.h"

const TwVCCode kTwVCClassTable[] = {
    {"PRIVATE", 1}, {"PUBLIC", 2}, {"CONFIDENTIAL", 3}, {nullptr, 0}};
const TwVCCode kTwVCStatusTable[] = {
    {"NEEDS ACTION", 1}, {"ACCEPTED", 2}, {"DECLINED", 3}, {"TENTATIVE", 4}, {nullptr, 0}};
// Codes 1 and 2 have two names each. NameToCode accepts either, while CodeToName stops at the
// first row with the code, so 1 is written as ORGANIZER and 2 as ATTENDEE; swapping rows would
// change the output.
const TwVCCode kTwVCRoleTable[] = {
    {"ORGANIZER", 1}, {"OWNER", 1}, {"ATTENDEE", 2}, {"DELEGATE", 2}, {nullptr, 0}};
const TwVCCode kTwVCTaskStateTable[] = {{"COMPLETED", 3}, {"NOTSTARTED", 1}, {"INPROGRESS", 2},
                                        {"WAITING", 4},   {"DEFERRED", 5},   {nullptr, 0}};
const TwVCCode kTwVCCompletionTable[] = {{"0", 0},   {"10", 10}, {"20", 20},   {"30", 30},
                                         {"40", 40}, {"50", 50}, {"60", 60},   {"70", 70},
                                         {"80", 80}, {"90", 90}, {"100", 100}, {nullptr, 0}};
const TwVCCode kTwVCBusyTypeTable[] = {
    {"FREE", 1}, {"TENTATIVE", 2}, {"BUSY", 3}, {"OUTOFOFFICE", 4}, {nullptr, 0}};
const TwVCCode kTwVCWeekDayTable[] = {{"MO", 1}, {"TU", 2}, {"WE", 3}, {"TH", 4},
                                      {"FR", 5}, {"SA", 6}, {"SU", 7}, {nullptr, 0}};
// Both "1-" and "LD" read as 5, and 5 is written as "1-" because that row comes first.
const TwVCCode kTwVCWeekNumberTable[] = {{"1+", 1}, {"2+", 2}, {"3+", 3},   {"4+", 4},
                                         {"1-", 5}, {"LD", 5}, {nullptr, 0}};
const TwVCCode kTwVCAlarmTable[] = {{"DALARM", 1}, {"AALARM", 3}, {"MALARM", 4}, {nullptr, 0}};

namespace {

// CHARSET names and the platform encodings they select. Code pages the platform cannot
// convert (860, 861, 863) read as encoding 1, as an unknown name does. UTF-8, which phones
// write, reads losslessly.
struct CharsetRow {
    const char* name;
    uint16_t encoding;
};
constexpr CharsetRow kCharsets[] = {
    {"iso-8859-1", 1}, {"macintosh", 2}, {"mac", 2}, {"csMacintosh", 2},
    {"IBM437", 3},     {"cp437", 3},     {"437", 3}, {"csPC8CodePage437", 3},
    {"IBM850", 4},     {"cp850", 4},     {"850", 4}, {"csPC850Multilingual", 4},
    {"IBM865", 7},     {"cp865", 7},     {"865", 7}, {"csIBM865", 7},
    {"utf-8", 9},
};

// The one converter that receives the lexer's progress while it parses or writes.
TwVCObjects* progressTarget = nullptr;

// Sets the progress target for one library call and clears it on leaving the block. It clears to
// null instead of restoring an earlier target, so scopes must not be nested.
class ProgressScope {
  public:
    explicit ProgressScope(TwVCObjects* target) { progressTarget = target; }
    ~ProgressScope() { progressTarget = nullptr; }
};

// Parameters hang off a property as child properties, so this walks the direct children and
// returns the first whose name matches in any case. The result stays owned by the tree.
VObject* FindParameter(VObject* o, const char* name) {
    VObjectIterator it;
    initPropIterator(&it, o);
    while (moreIteration(&it)) {
        VObject* p = nextVObject(&it);
        if (strcasecmp(vObjectName(p), name) == 0)
            return p;
    }
    return nullptr;
}

}  // namespace

// The call carries no object, so the converter comes from progressTarget; outside a ProgressScope
// it does nothing.
extern "C" void TwVCObjects_IndicateStatus(unsigned long position, unsigned long length) {
    if (progressTarget)
        progressTarget->IndicateProgress(position, length);
}

uint16_t TwVCCharsetEncoding(const char* name) {
    if (!name)
        return 1;
    // Charset names are case-insensitive (RFC 2978); "ISO-8859-1" is the table's first row.
    for (const CharsetRow& row : kCharsets) {
        if (strcasecmp(row.name, name) == 0)
            return row.encoding;
    }
    return 1;
}

TwVCObjects::TwVCObjects(int32_t flavour) : flavour_(flavour) {}

TwVCObjects::~TwVCObjects() {
    if (progressTarget == this)
        progressTarget = nullptr;
    cleanVObjects(objects_);
}

// Each successful call adds to the list already held, so several texts can be parsed in turn. A
// refused or unparsable text leaves that list unchanged.
bool TwVCObjects::ParseMemory(const char* text, size_t length) {
    if (!text || length > limits_.maxFileBytes)
        return false;
    VObject* list = nullptr;
    {
        ProgressScope scope(this);
        list = Parse_MIME(text, length);
    }
    if (!list)
        return false;
    AppendObjects(list);
    return true;
}

bool TwVCObjects::ParseStream(DataStream& stream) {
    const uint64_t start = stream.Position();
    const uint64_t end = TwStreamEnd(stream);
    // A position at or past the end counts as size 0 instead of wrapping round to a huge unsigned
    // value.
    const uint64_t size = end > start ? end - start : 0;
    if (size > limits_.maxFileBytes)
        return false;
    std::string bytes(static_cast<size_t>(size), '\0');
    // A short read fails the whole call, so half a text does not reach the parser.
    if (size != 0 && stream.Read(bytes.data(), bytes.size()) != bytes.size())
        return false;
    return ParseMemory(bytes.data(), bytes.size());
}

std::string TwVCObjects::WriteMemory() {
    if (!objects_)
        return {};
    unsigned long length = 0;
    char* text = nullptr;
    {
        ProgressScope scope(this);
        // Given a null buffer, the writer allocates the text and reports its length. This function
        // then owns the buffer and must free it after copying.
        text = writeMemVObjects(nullptr, &length, objects_);
    }
    if (!text)
        return {};
    std::string out(text, length);
    std::free(text);
    return out;
}

bool TwVCObjects::WriteStream(DataStream& stream) {
    const std::string text = WriteMemory();
    // An empty text skips the write, and the result then rests on the stream's state alone.
    if (!text.empty() && stream.Write(text.data(), text.size()) != text.size())
        return false;
    return stream.IsOk();
}

void TwVCObjects::SetProgress(TwProgressIndicator* indicator, const ZepString& text, uint32_t scale,
                              uint32_t offset) {
    indicator_ = indicator;
    progressText_ = text;
    scale_ = scale;
    offset_ = offset;
}

// Maps progress onto this converter's share of the indicator. With scale 100 and offset 50,
// position 30 of 120 gives 0.25 and the value 75. A zero length, or a position at or past the end,
// counts as finished and gives 150.
void TwVCObjects::IndicateProgress(uint64_t position, uint64_t length) {
    if (!indicator_)
        return;
    const double fraction =
        length != 0 && position < length ? static_cast<double>(position) / length : 1.0;
    indicator_->SetValue(progressText_, static_cast<uint32_t>(scale_ * fraction + offset_));
}

void TwVCObjects::AppendObjects(VObject* list) {
    // Every parsed object is taken (the list is kept in order), not only the first one.
    VObject** tail = &objects_;
    // tail points at the link to fill, first objects_ and then the last object's next, so an empty
    // list needs no special case.
    while (*tail)
        tail = &(*tail)->next;
    while (list) {
        VObject* o = list;
        // The next link is read before it is cut, because o may be freed further down.
        list = list->next;
        o->next = nullptr;
        if (getPropCount(o) > 0) {
            *tail = o;
            tail = &o->next;
        } else {
            cleanVObject(o);
        }
    }
}

// Takes ownership of object in every case. It may be freed here, so a caller must go on with the
// returned pointer only.
VObject* TwVCObjects::AddSubObject(VObject* parent, VObject* object) {
    if (!object)
        return nullptr;
    if (parent && getPropCount(object) > 0) {
        addVObjectProp(parent, object);
        return object;
    }
    cleanVObject(object);
    return nullptr;
}

bool TwVCObjects::IsStringValue(VObject* o) {
    return o && (vObjectValueType(o) == VCVT_STRINGZ || vObjectValueType(o) == VCVT_USTRINGZ);
}

// Appends to out instead of replacing it, so callers pass an empty string. A value exactly at the
// limit is still accepted; for 16-bit values the limit counts units, not bytes.
bool TwVCObjects::GetNarrowValue(VObject* o, std::string& out) const {
    if (!o)
        return false;
    if (vObjectValueType(o) == VCVT_STRINGZ) {
        const char* s = vObjectStringZValue(o);
        const size_t n = s ? std::strlen(s) : 0;
        if (n > limits_.maxValueBytes)
            return false;
        out.append(s ? s : "", n);
        return true;
    }
    if (vObjectValueType(o) == VCVT_USTRINGZ) {
        const char16_t* u = vObjectUStringZValue(o);
        if (!u || static_cast<uint32_t>(uStrLen(u)) > limits_.maxValueBytes)
            return false;
        char* s = fakeCString(u);
        if (!s)
            return false;
        out.append(s);
        // fakeCString returned a fresh copy, which goes back through the library's own release
        // function.
        deleteStr(s);
        return true;
    }
    return false;
}

ZepString TwVCObjects::GetString(VObject* o) const {
    std::string bytes;
    if (!GetNarrowValue(o, bytes))
        return ZepString();
    // Encoding 1 stands when the property has no CHARSET, or one whose value is not readable text.
    uint16_t encoding = 1;
    if (VObject* charset = FindParameter(o, "CHARSET")) {
        std::string name;
        if (GetNarrowValue(charset, name))
            encoding = TwVCCharsetEncoding(name.c_str());
    }
    return ZepString(bytes, encoding);
}

bool TwVCObjects::GetPropertyString(const char* name, VObject* o, ZepString& out) const {
    VObject* p = o ? isAPropertyOf(o, name) : nullptr;
    if (!p)
        return false;
    out = GetString(p);
    return true;
}

VObject* TwVCObjects::AddStringProperty(VObject* o, const char* name,
                                        const ZepString& value) const {
    if (value.IsEmpty())
        return nullptr;
    std::string bytes = value.ToNarrow(kTextEncodingWindows1252);
    VObject* p = addProp(o, name);
    // One byte below 0x20 is enough, so tabs and line breaks both lead to quoted-printable: "a\nb"
    // is marked, "a b" is not.
    bool control = false;
    for (unsigned char c : bytes)
        control = control || c < 0x20;
    if (control) {
        addPropValue(p, "ENCODING", "QUOTED-PRINTABLE");
        if (flavour_ == 1) {
            // In flavour 1 a bare line feed gains a carriage return: "a\nb" becomes "a\r\nb". An
            // existing "\r\n" stays as it is, because the byte before the line feed is checked.
            std::string withCr;
            withCr.reserve(bytes.size() + 8);
            for (size_t i = 0; i < bytes.size(); ++i) {
                if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
                    withCr.push_back('\r');
                withCr.push_back(bytes[i]);
            }
            bytes.swap(withCr);
        }
    }
    // Property values are 16-bit, as the reader makes them: the writer takes 8-bit values
    // below a block for parameters.
    setVObjectUStringZValue_(p, fakeUnicode(bytes.c_str(), nullptr));
    return p;
}

// Matches the exact spelling, case included, and leaves code untouched when no row fits. Only the
// null-name row ends the search, so a table must have one.
bool TwVCObjects::NameToCode(const std::string& name, const TwVCCode* table, uint16_t& code) {
    for (; table->name; ++table) {
        if (name == table->name) {
            code = table->code;
            return true;
        }
    }
    return false;
}

const char* TwVCObjects::CodeToName(uint16_t code, const TwVCCode* table) {
    for (; table->name; ++table) {
        if (table->code == code)
            return table->name;
    }
    return nullptr;
}

bool TwVCObjects::CodeToName(uint16_t code, const TwVCCode* table, ZepString& name) {
    const char* found = CodeToName(code, table);
    if (!found)
        return false;
    name = ZepString::FromUtf8(found);
    return true;
}

// The property name must match exactly, while the X-KEY parameter name matches in any case. Both
// keys are compared in windows-1252, the form AddStringProperty writes.
VObject* TwVCObjects::FindByKey(const ZepString& key, VObject* o, const char* name) const {
    const std::string wanted = key.ToNarrow(kTextEncodingWindows1252);
    VObjectIterator it;
    initPropIterator(&it, o);
    while (moreIteration(&it)) {
        VObject* p = nextVObject(&it);
        if (std::strcmp(vObjectName(p), name) != 0)
            continue;
        VObject* k = FindParameter(p, "X-KEY");
        if (k && GetString(k).ToNarrow(kTextEncodingWindows1252) == wanted)
            return p;
    }
    return nullptr;
}
