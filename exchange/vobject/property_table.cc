// The canonical property table and the name lookups built on it.
#include "exchange/vobject/property_table.h"

#include <string>
#include <unordered_map>

#include "exchange/vobject/vobject.h"

extern "C" {
// Cursor into one of the field lists below, set by lookupProp and moved on by the parser with each
// value of a line. While it points at a name, the next value becomes a property of that name;
// null, or the nullptr at the end of a list, means the value belongs to the property itself. Being
// a single global, it serves only one line at a time.
const char** fieldedProp = nullptr;
}

namespace tide::vobject {
namespace {

// The order is that of the values in the line, so it must not be changed. In "ADR:;;Main St" the
// two empty values use up BOX and EXT ADD without creating a property, and "Main St" becomes
// STREET. The closing nullptr is what stops the loops over these lists.
const char* adrFields[] = {"BOX", "EXT ADD", "STREET", "L", "R", "PC", "C", nullptr};
const char* nFields[] = {"F", "G", "ADDN", "NPRE", "NSUF", nullptr};
// Five names take the first five values. Should a line bring more, the cursor rests on the
// nullptr, and the parser joins the non-empty rest with ";" into the value of ORG itself.
const char* orgFields[] = {"ORGNAME", "OUN", "OUN2", "OUN3", "OUN4", nullptr};
// The names listed here are also refused as parameters of the property that owns the list: the
// parser drops a RUNTIME parameter on AALARM but takes it on DTSTART, which has no fields.
const char* aalarmFields[] = {"RUNTIME", "SNOOZETIME", "REPEATCOUNT", "AUDIOCONTENT", nullptr};
const char* dalarmFields[] = {"RUNTIME", "SNOOZETIME", "REPEATCOUNT", "DISPLAYSTRING", nullptr};
const char* malarmFields[] = {"RUNTIME", "SNOOZETIME", "REPEATCOUNT", "EMAIL", "NOTE", nullptr};
const char* palarmFields[] = {"RUNTIME", "SNOOZETIME", "REPEATCOUNT", "PROCEDURENAME", nullptr};

// Searched in order; where a name appears twice the first row wins.
const PropertyInfo kTable[] = {
    {"7BIT", nullptr, nullptr, 0},
    {"8BIT", nullptr, nullptr, 0},
    {"AALARM", nullptr, aalarmFields, 0},
    {"ADDN", nullptr, nullptr, 0},
    {"ADR", nullptr, adrFields, 0},
    {"AGENT", nullptr, nullptr, 0},
    {"AIFF", nullptr, nullptr, 0},
    {"AOL", nullptr, nullptr, 0},
    {"APPLELINK", nullptr, nullptr, 0},
    {"ATTACH", nullptr, nullptr, 0},
    {"ATTENDEE", nullptr, nullptr, 0},
    {"ATTMAIL", nullptr, nullptr, 0},
    {"AUDIOCONTENT", nullptr, nullptr, 0},
    {"AVI", nullptr, nullptr, 0},
    {"BASE64", nullptr, nullptr, 0},
    {"BBS", nullptr, nullptr, 0},
    {"BDAY", nullptr, nullptr, 0},
    {"BMP", nullptr, nullptr, 0},
    {"BODY", nullptr, nullptr, 0},
    {"ROLE", nullptr, nullptr, 0},
    {"VCALENDAR", nullptr, nullptr, kPropIsObject},
    {"CAP", nullptr, nullptr, 0},
    {"VCARD", nullptr, nullptr, kPropIsObject},
    {"CAR", nullptr, nullptr, 0},
    {"CATEGORIES", nullptr, nullptr, 0},
    {"CELL", nullptr, nullptr, 0},
    {"CGM", nullptr, nullptr, 0},
    {"CHARSET", nullptr, nullptr, 0},
    {"CID", "CONTENT-ID", nullptr, 0},
    {"CIS", nullptr, nullptr, 0},
    {"L", nullptr, nullptr, 0},
    {"CLASS", nullptr, nullptr, 0},
    {"NOTE", nullptr, nullptr, 0},
    {"COMPLETED", nullptr, nullptr, 0},
    {"CONTENT-ID", nullptr, nullptr, 0},
    {"C", nullptr, nullptr, 0},
    {"DALARM", nullptr, dalarmFields, 0},
    {"DATASIZE", nullptr, nullptr, kPropIsInternal},
    {"DAYLIGHT", nullptr, nullptr, 0},
    {"DCREATED", nullptr, nullptr, 0},
    {"LABEL", nullptr, nullptr, 0},
    {"DESCRIPTION", nullptr, nullptr, 0},
    {"DIB", nullptr, nullptr, 0},
    {"DISPLAYSTRING", nullptr, nullptr, 0},
    {"DOM", nullptr, nullptr, 0},
    {"DTEND", nullptr, nullptr, 0},
    {"DTSTART", nullptr, nullptr, 0},
    {"DUE", nullptr, nullptr, 0},
    {"EMAIL", nullptr, nullptr, 0},
    {"ENCODING", nullptr, nullptr, 0},
    {"END", nullptr, nullptr, 0},
    {"VEVENT", nullptr, nullptr, kPropIsObject},
    {"EWORLD", nullptr, nullptr, 0},
    {"EXNUM", nullptr, nullptr, 0},
    {"EXDATE", nullptr, nullptr, 0},
    {"EXPECT", nullptr, nullptr, 0},
    {"EXT ADD", nullptr, nullptr, 0},
    {"F", nullptr, nullptr, 0},
    {"FAX", nullptr, nullptr, 0},
    {"FN", nullptr, nullptr, 0},
    {"GEO", nullptr, nullptr, 0},
    {"GEO", nullptr, nullptr, 0},
    {"GIF", nullptr, nullptr, 0},
    {"G", nullptr, nullptr, 0},
    {"Grouping", nullptr, nullptr, 0},
    {"HOME", nullptr, nullptr, 0},
    {"IBMMail", nullptr, nullptr, 0},
    {"INLINE", nullptr, nullptr, 0},
    {"INTL", nullptr, nullptr, 0},
    {"INTERNET", nullptr, nullptr, 0},
    {"ISDN", nullptr, nullptr, 0},
    {"JPEG", nullptr, nullptr, 0},
    {"LANG", nullptr, nullptr, 0},
    {"LAST-MODIFIED", nullptr, nullptr, 0},
    {"REV", nullptr, nullptr, 0},
    {"LOCATION", nullptr, nullptr, 0},
    {"LOGO", nullptr, nullptr, 0},
    {"MAILER", nullptr, nullptr, 0},
    {"MALARM", nullptr, malarmFields, 0},
    {"MCIMAIL", nullptr, nullptr, 0},
    {"MSG", nullptr, nullptr, 0},
    {"MET", nullptr, nullptr, 0},
    {"MODEM", nullptr, nullptr, 0},
    {"MPEG2", nullptr, nullptr, 0},
    {"MPEG", nullptr, nullptr, 0},
    {"MSN", nullptr, nullptr, 0},
    {"NPRE", nullptr, nullptr, 0},
    {"N", nullptr, nFields, 0},
    {"NSUF", nullptr, nullptr, 0},
    {"NOTE", nullptr, nullptr, 0},
    {"ORGNAME", nullptr, nullptr, 0},
    {"ORG", nullptr, orgFields, 0},
    {"OUN2", nullptr, nullptr, 0},
    {"OUN3", nullptr, nullptr, 0},
    {"OUN4", nullptr, nullptr, 0},
    {"OUN", nullptr, nullptr, 0},
    {"PAGER", nullptr, nullptr, 0},
    {"PALARM", nullptr, palarmFields, 0},
    {"PARCEL", nullptr, nullptr, 0},
    {"PART", nullptr, nullptr, 0},
    {"PCM", nullptr, nullptr, 0},
    {"PDF", nullptr, nullptr, 0},
    {"PGP", nullptr, nullptr, 0},
    {"PHOTO", nullptr, nullptr, 0},
    {"PICT", nullptr, nullptr, 0},
    {"PMB", nullptr, nullptr, 0},
    {"BOX", nullptr, nullptr, 0},
    {"PC", nullptr, nullptr, 0},
    {"POSTAL", nullptr, nullptr, 0},
    {"POWERSHARE", nullptr, nullptr, 0},
    {"PREF", nullptr, nullptr, 0},
    {"PRIORITY", nullptr, nullptr, 0},
    {"PROCEDURENAME", nullptr, nullptr, 0},
    {"PRODID", nullptr, nullptr, 0},
    {"PRODIGY", nullptr, nullptr, 0},
    {"SOUND", nullptr, nullptr, 0},
    {"PS", nullptr, nullptr, 0},
    {"KEY", nullptr, nullptr, 0},
    {"QP", "QUOTED-PRINTABLE", nullptr, 0},
    {"QTIME", nullptr, nullptr, 0},
    {"QUOTED-PRINTABLE", nullptr, nullptr, 0},
    {"RDATE", nullptr, nullptr, 0},
    {"R", nullptr, nullptr, 0},
    {"RELATED-TO", nullptr, nullptr, 0},
    {"REPEATCOUNT", nullptr, nullptr, 0},
    {"RESOURCES", nullptr, nullptr, 0},
    {"RNUM", nullptr, nullptr, 0},
    {"ROLE", nullptr, nullptr, 0},
    {"RRULE", nullptr, nullptr, 0},
    {"RSVP", nullptr, nullptr, 0},
    {"RUNTIME", nullptr, nullptr, 0},
    {"SEQUENCE", nullptr, nullptr, 0},
    {"SNOOZETIME", nullptr, nullptr, 0},
    {"START", nullptr, nullptr, 0},
    {"STATUS", nullptr, nullptr, 0},
    {"STREET", nullptr, nullptr, 0},
    {"SUBTYPE", nullptr, nullptr, 0},
    {"SUMMARY", nullptr, nullptr, 0},
    {"TEL", nullptr, nullptr, 0},
    {"TIFF", nullptr, nullptr, 0},
    {"TZ", nullptr, nullptr, 0},
    {"TITLE", nullptr, nullptr, 0},
    {"TLX", nullptr, nullptr, 0},
    {"VTODO", nullptr, nullptr, kPropIsObject},
    {"TRANSP", nullptr, nullptr, 0},
    {"UID", nullptr, nullptr, 0},
    {"URL", nullptr, nullptr, 0},
    {"URLVAL", nullptr, nullptr, 0},
    {"VALUE", nullptr, nullptr, 0},
    {"VERSION", nullptr, nullptr, 0},
    {"VIDEO", nullptr, nullptr, 0},
    {"VOICE", nullptr, nullptr, 0},
    {"WAVE", nullptr, nullptr, 0},
    {"WMF", nullptr, nullptr, 0},
    {"WORK", nullptr, nullptr, 0},
    {"X400", nullptr, nullptr, 0},
    {"X509", nullptr, nullptr, 0},
    {"XRULE", nullptr, nullptr, 0},
};

// Adding or removing a row means changing this count too. It counts rows, not different names:
// GEO, NOTE and ROLE each stand twice, so the index holds fewer entries than the table. Both rows
// of each pair are alike, so at present it makes no difference which one is found.
static_assert(sizeof(kTable) / sizeof(kTable[0]) == 158);

// Folds only A to Z, by hand, so the result does not depend on the locale and other bytes stay as
// they are: "Grouping" becomes "grouping". Index and FindProperty must both fold this way, or
// names in the table would not be found. `s` must not be null.
std::string Folded(const char* s) {
    std::string key(s);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

// Folded name to the first row of that name; built once, read-only afterwards.
const std::unordered_map<std::string, const PropertyInfo*>& Index() {
    // A function-local static is initialized on the first call, once even if threads race for it.
    // The stored pointers stay valid because kTable lives as long as the program.
    static const auto index = [] {
        std::unordered_map<std::string, const PropertyInfo*> map;
        // emplace leaves an existing entry alone, which is what makes the first row win; assigning
        // through map[...] would let the last one win.
        for (const PropertyInfo& row : kTable)
            map.emplace(Folded(row.name), &row);
        return map;
    }();
    return index;
}

}  // namespace

// Finds the row whatever the ASCII case of `name`, and gives null for a null or unknown name.
// Callers must be ready for null, since property names from outside text need not be in the table.
// The row belongs to the table and is not freed.
const PropertyInfo* FindProperty(const char* name) {
    if (name == nullptr)
        return nullptr;
    const auto& index = Index();
    auto it = index.find(Folded(name));
    return it == index.end() ? nullptr : it->second;
}

}  // namespace tide::vobject

using tide::vobject::FindProperty;
using tide::vobject::PropertyInfo;

extern "C" {

// Leaves `fieldedProp` alone, which is why the parser uses it for parameter names and values.
// These come between the property name and its values: in "ADR;HOME:..." a lookup of HOME through
// lookupProp would set the cursor to null, and the address would end up as one joined value
// instead of separate fields. The parser gives the strings it gets from here back with unUseStr.
const char* lookupProp_(const char* str) {
    const PropertyInfo* row = FindProperty(str);
    // An unknown name goes on in the spelling it came with, while a known one takes the table's:
    // "tel" turns into "TEL".
    if (row == nullptr)
        return lookupStr(str);
    // An alias row yields its full name: "qp" gives "QUOTED-PRINTABLE", so the parser's test for
    // that encoding also recognizes the short form. The step is taken once; the canonical name is
    // not looked up in turn.
    return lookupStr(row->canonical ? row->canonical : row->name);
}

// Same result as lookupProp_, but it also starts the field list of the property, so it suits the
// name of a property whose values come next.
const char* lookupProp(const char* str) {
    const PropertyInfo* row = FindProperty(str);
    // Set on each call, to null as well, so that an unknown name or one without fields does not
    // inherit the list of the property before it. For an alias the fields come from the alias row
    // itself, not from the row of its canonical name.
    fieldedProp = row ? row->fields : nullptr;
    if (row == nullptr)
        return lookupStr(str);
    return lookupStr(row->canonical ? row->canonical : row->name);
}

}  // extern "C"
