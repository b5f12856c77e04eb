/*
 * Exchanges vCards with an address book table whose source, table and column names come from the
 * settings. The constructor resolves those names once, and both directions then open the table
 * through the same check. Export turns each row into a card and appends it to the base class's
 * object list, which the caller writes out afterwards. Import expects that list to be filled by a
 * parse first, and inserts one row for each VCARD object under a newly made key. The writing and
 * reading halves mirror each other property by property, so a change to one mapping needs the same
 * change in the other.
 */
#include "exchange/vcard/vcardconverter.h"

#include <strings.h>

#include <cstring>

#include "objectmodel/uniqueid.h"
#include "platform/obj/textencoding.h"
#include "platform/obj/zepservicemanager.h"

// The index of a name here is the index of its column in columns_. Names are matched exactly, both
// against the settings and against the literals used further down.
const char* const TwVCardConverter::kFieldNames[kFieldCount] = {
    "Company",   "Department",   "FirstName",  "LastName",  "Street",      "State",
    "Country",   "Zip",          "City",       "Title",     "Position",    "AddrForm",
    "Code",      "AddrFormMail", "PhonePriv",  "PhoneComp", "PhoneOffice", "Fax",
    "Pager",     "PhoneCell",    "PhoneOther", "EMail",     "URL",         "Note",
    "Altfield1", "Altfield2",    "Altfield3",  "Altfield4", "Id"};

namespace {

constexpr const char* kProductId = "-//Quendral GmbH//NONSGML Lumavox 5.0//EN";

// Returns the piece at a zero-based index: index 1 of "Book;people" gives "people". An index past
// the last piece gives an empty string, the same as an empty piece.
std::string Token(const std::string& text, size_t index, char separator) {
    size_t start = 0;
    for (size_t i = 0; i < index; ++i) {
        start = text.find(separator, start);
        if (start == std::string::npos)
            return {};
        ++start;
    }
    const size_t end = text.find(separator, start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Keeps empty pieces: "a;;b" gives three, "a;" gives "a" and an empty one, and an empty text gives
// a single empty piece.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find(separator, start);
        out.push_back(
            text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

bool Is(VObject* p, const char* name) {
    return std::strcmp(vObjectName(p), name) == 0;
}

// Looks only at whether the parameter is present, in any case; its value plays no part.
bool HasParameter(VObject* p, const char* name) {
    VObjectIterator it;
    initPropIterator(&it, p);
    while (moreIteration(&it))
        if (strcasecmp(vObjectName(nextVObject(&it)), name) == 0)
            return true;
    return false;
}

// Fallback for a converter built without settings. The result can be empty, for instance when
// there is no service manager, and the constructor checks for that.
ZepRef<DeskPathSettings> ProcessSettings() {
    ZepRef<ZepServiceManager> manager = pobj::GlobalServiceManager();
    ZepRef<ZepInterface> service =
        manager ? manager->CreateInstance(kDeskPathSettingsService) : nullptr;
    return ZepQuery<DeskPathSettings>(service.Get(), kZepIdPathSettings);
}

}  // namespace

// Members are destroyed in reverse order, so the row set goes before the data source it was opened
// from. Keep source declared first.
struct TwVCardConverter::Open {
    std::unique_ptr<DeskDataSource> source;
    std::unique_ptr<DeskRowSet> rows;
};

TwVCardConverter::TwVCardConverter(int32_t flavour, ZepRef<DeskPathSettings> settings)
    : TwVCObjects(flavour), columns_(kFieldCount) {
    if (!settings)
        settings = ProcessSettings();
    // Without settings the names and columns stay empty, and OpenRowSet later reports that no
    // address book is configured.
    if (!settings)
        return;
    dataFolder_ = settings->GetPath(kDeskPathData).ToUtf8();
    const std::string source = settings->GetPath(kDeskSettingAddressSource).ToUtf8();
    sourceName_ = Token(source, 0, ';');
    tableName_ = Token(source, 1, ';');
    // From the last entry to the first, so that of two entries for one field the first wins.
    const std::vector<std::string> entries =
        Split(settings->GetPath(kDeskSettingAddressFields).ToUtf8(), ';');
    // With "Company:A;Company:B" the second entry sets B and the first then overwrites it with A.
    // A column that is not a plain identifier clears the field, which then takes no part in import
    // or export.
    for (size_t e = entries.size(); e-- > 0;) {
        const std::string key = Token(entries[e], 0, ':');
        const std::string column = Token(entries[e], 1, ':');
        for (size_t f = kFieldCount; f-- > 0;) {
            if (key == kFieldNames[f])
                columns_[f] = DeskIsPlainIdentifier(column) ? column : std::string();
        }
    }
}

TwVCardConverter::~TwVCardConverter() = default;

const std::string& TwVCardConverter::ColumnOf(const char* field) const {
    // A static empty string lets an unknown field return a reference that outlives the call.
    // Callers treat it like a field without a column.
    static const std::string none;
    for (size_t f = kFieldCount; f-- > 0;)
        if (std::strcmp(kFieldNames[f], field) == 0)
            return columns_[f];
    return none;
}

std::unique_ptr<TwVCardConverter::Open> TwVCardConverter::OpenRowSet(std::string& error) {
    // Source and table names must be plain identifiers before anything is opened, as the column
    // names already had to be in the constructor.
    if (dataFolder_.empty() || !DeskIsPlainIdentifier(sourceName_) ||
        !DeskIsPlainIdentifier(tableName_)) {
        error = "no address book is configured";
        return nullptr;
    }
    auto open = std::make_unique<Open>();
    open->source = DeskDataSource::Open(dataFolder_, sourceName_, error);
    if (!open->source)
        return nullptr;
    // Fields without a column stay out of the statement.
    std::vector<std::string> columns;
    // Columns are listed from the last field to the first. The order does not matter, since values
    // are fetched and inserted by column name.
    for (size_t f = kFieldCount; f-- > 0;)
        if (!columns_[f].empty())
            columns.push_back(columns_[f]);
    open->rows = open->source->OpenRowSet(tableName_, columns, error);
    if (!open->rows)
        return nullptr;
    return open;
}

// Only builds the cards; the text comes from a later WriteMemory or WriteStream. If the table
// cannot be opened, the list stays as it was.
void TwVCardConverter::ExportAddressBook() {
    std::string error;
    if (std::unique_ptr<Open> open = OpenRowSet(error))
        WriteVCards(*open->rows);
}

void TwVCardConverter::ImportAddressBook() {
    std::string error;
    std::unique_ptr<Open> open = OpenRowSet(error);
    // Three cards give a failure count of 3, but only the first one records the message.
    if (!open) {
        // Nothing is inserted; the cards count as refused.
        for (VObject* o = GetObjects(); o; o = o->next)
            if (Is(o, "VCARD") && failures_++ == 0)
                firstFailure_ = error;
        return;
    }
    ReadVCards(*open->rows);
}

// An empty database value counts as absent, just like an unmapped field, and out is left untouched
// in both cases. This is what keeps empty properties out of the cards.
bool TwVCardConverter::GetField(DeskRowSet& rows, const char* field, ZepString& out) const {
    const std::string& column = ColumnOf(field);
    if (column.empty() || !rows.HasColumn(column))
        return false;
    const std::string value = rows.Get(column);
    if (value.empty())
        return false;
    out = ZepString::FromUtf8(value);
    return true;
}

// Returns null when the field has no value, so callers must test the result before adding
// parameters to it.
VObject* TwVCardConverter::AddFieldProperty(DeskRowSet& rows, VObject* o, const char* name,
                                            const char* field) {
    ZepString value;
    return GetField(rows, field, value) ? AddStringProperty(o, name, value) : nullptr;
}

void TwVCardConverter::WriteVCards(DeskRowSet& rows) {
    // Properties are written in the order they are added here, so moving a call moves its line in
    // the output.
    for (bool at = rows.MoveFirst(); at; at = rows.MoveNext()) {
        VObject* card = newVObject("VCARD");
        AddStringProperty(card, "PRODID", ZepString::FromUtf8(kProductId));
        AddStringProperty(card, "VERSION", u"2.1");
        VObject* org = newVObject("ORG");
        AddFieldProperty(rows, org, "ORGNAME", "Company");
        // OUN2 is the third component of ORG. With the second left unset, "Acme" and "Sales" are
        // written as "Acme;;Sales".
        AddFieldProperty(rows, org, "OUN2", "Department");
        // The group is freed when neither field had a value, so org must not be used after this
        // call. The same holds for adr and n.
        AddSubObject(card, org);
        VObject* adr = newVObject("ADR");
        AddFieldProperty(rows, adr, "STREET", "Street");
        AddFieldProperty(rows, adr, "L", "City");
        AddFieldProperty(rows, adr, "PC", "Zip");
        AddFieldProperty(rows, adr, "R", "State");
        AddFieldProperty(rows, adr, "C", "Country");
        AddSubObject(card, adr);
        AddFieldProperty(rows, card, "X-ADDRFORMMAIL", "AddrFormMail");
        AddFieldProperty(rows, card, "X-CODE", "Code");
        const struct {
            const char* field;
            const char* parameter;
        } phones[] = {{"PhonePriv", "HOME"},  {"PhoneComp", "WORK"}, {"PhoneOffice", "WORK"},
                      {"Fax", "FAX"},         {"Pager", "PAGER"},    {"PhoneCell", "CELL"},
                      {"PhoneOther", nullptr}};
        // Both PhoneComp and PhoneOffice are written as WORK, and PhoneOther carries no type at
        // all.
        for (const auto& phone : phones) {
            VObject* tel = AddFieldProperty(rows, card, "TEL", phone.field);
            if (tel && phone.parameter)
                addProp(tel, phone.parameter);
            // The office number is a second work number; the marker keeps it apart on import.
            if (tel && std::strcmp(phone.field, "PhoneOffice") == 0)
                addProp(tel, "X-OFFICE");
        }
        if (VObject* mail = AddFieldProperty(rows, card, "EMAIL", "EMail"))
            addProp(mail, "INTERNET");
        AddFieldProperty(rows, card, "URL", "URL");
        // The components come out as last name, first name, an unset middle part and the prefix,
        // as in "LastName;FirstName;;AddrForm".
        VObject* n = newVObject("N");
        AddFieldProperty(rows, n, "F", "LastName");
        AddFieldProperty(rows, n, "G", "FirstName");
        AddFieldProperty(rows, n, "NPRE", "AddrForm");
        AddSubObject(card, n);
        // TITLE carries the Position field and X-TITLE the Title field; ReadVCard crosses them
        // back the same way.
        AddFieldProperty(rows, card, "TITLE", "Position");
        AddFieldProperty(rows, card, "X-TITLE", "Title");
        AddFieldProperty(rows, card, "NOTE", "Note");
        AddFieldProperty(rows, card, "X-ALTFIELD1", "Altfield1");
        AddFieldProperty(rows, card, "X-ALTFIELD2", "Altfield2");
        AddFieldProperty(rows, card, "X-ALTFIELD3", "Altfield3");
        AddFieldProperty(rows, card, "X-ALTFIELD4", "Altfield4");
        AddFieldProperty(rows, card, "UID", "Id");
        // Hands the card over to the object list. PRODID and VERSION are set on each card, so even
        // a row without values is not dropped as empty.
        AppendObjects(card);
    }
}

void TwVCardConverter::ReadVCards(DeskRowSet& rows) {
    // A first pass counts the cards alone, so that other objects in the list do not distort the
    // progress.
    uint64_t total = 0, done = 0;
    for (VObject* o = GetObjects(); o; o = o->next)
        if (Is(o, "VCARD"))
            ++total;
    for (VObject* o = GetObjects(); o; o = o->next) {
        if (!Is(o, "VCARD"))
            continue;
        DeskRowSet::Values values;
        ReadVCard(o, values);
        // Only the columns the row set has.
        DeskRowSet::Values kept;
        // A mapped column may be missing from the opened row set; its value is dropped so that the
        // rest of the card can still be stored.
        for (auto& [column, value] : values)
            if (rows.HasColumn(column))
                kept.emplace_back(column, std::move(value));
        // A refused row does not stop the import. Later cards are still tried, and only the first
        // error text is kept.
        if (rows.Insert(kept)) {
            ++stored_;
        } else if (failures_++ == 0) {
            firstFailure_ = rows.LastError();
        }
        // Refused cards count as done too, so the last card brings the progress to its full value.
        IndicateProgress(++done, total);
    }
}

// Collects a card's values by column, with at most one entry per column. Properties without a
// matching branch are ignored, which is how photos and the like are left out.
void TwVCardConverter::ReadVCard(VObject* card, DeskRowSet::Values& values) {
    // Replaces the value when the column already has one, so a repeated property leaves its last
    // text. The result is false when the field has no column, which keeps the preference flags
    // below from being set for a number that was not stored.
    auto set = [&](const char* field, const ZepString& value) {
        const std::string& column = ColumnOf(field);
        if (column.empty())
            return false;
        for (auto& [c, v] : values)
            if (c == column) {
                v = value.ToUtf8();
                return true;
            }
        values.emplace_back(column, value.ToUtf8());
        return true;
    };
    // For a component inside a group such as N or ADR: false when it is missing, is not text or
    // has no column.
    auto read = [&](const char* field, VObject* o, const char* name) {
        VObject* p = isAPropertyOf(o, name);
        return p && IsStringValue(p) && set(field, GetString(p));
    };
    // For a property that carries the text itself.
    auto own = [&](const char* field, VObject* p) {
        if (IsStringValue(p))
            set(field, GetString(p));
    };
    // Each flag says that a number marked PREF is already stored for that kind, so later ones are
    // skipped. HOME 1 with PREF followed by HOME 2 keeps 1; without PREF the flag stays false and
    // 2 replaces 1. A later PREF number also replaces an unmarked one.
    bool home = false, work = false, fax = false, cell = false, pager = false, other = false;
    bool mail = false;
    VObjectIterator it;
    initPropIterator(&it, card);
    while (moreIteration(&it)) {
        VObject* p = nextVObject(&it);
        if (Is(p, "ORG")) {
            read("Company", p, "ORGNAME");
            // Tries the deepest unit first and stops at the first one stored, so a card with units
            // "Sales" and "Unit 5" keeps "Unit 5".
            for (const char* unit : {"OUN4", "OUN3", "OUN2", "OUN"})
                if (read("Department", p, unit))
                    break;
        } else if (Is(p, "ADR")) {
            read("Street", p, "STREET");
            read("City", p, "L");
            read("State", p, "R");
            read("Zip", p, "PC");
            read("Country", p, "C");
        } else if (Is(p, "X-ADDRFORMMAIL")) {
            own("AddrFormMail", p);
        } else if (Is(p, "X-CODE")) {
            own("Code", p);
        } else if (Is(p, "TEL")) {
            if (!IsStringValue(p))
                continue;
            const bool pref = HasParameter(p, "PREF");
            // The types are tested independently, because one line can carry several: a number
            // marked HOME and WORK fills both fields.
            const bool isHome = HasParameter(p, "HOME"), isWork = HasParameter(p, "WORK");
            const bool isFax = HasParameter(p, "FAX"), isCell = HasParameter(p, "CELL");
            const bool isPager = HasParameter(p, "PAGER");
            if (isHome && !home && set("PhonePriv", GetString(p)))
                home = pref;
            // The second work number of our own cards goes back to its own field.
            if (isWork && HasParameter(p, "X-OFFICE")) {
                set("PhoneOffice", GetString(p));
            } else if (isWork && !work && set("PhoneComp", GetString(p))) {
                // Reached only without the X-OFFICE marker, so an office number neither replaces
                // the company number nor sets its flag.
                work = pref;
            }
            if (isFax && !fax && set("Fax", GetString(p)))
                fax = pref;
            if (isCell && !cell && set("PhoneCell", GetString(p)))
                cell = pref;
            if (isPager && !pager && set("Pager", GetString(p)))
                pager = pref;
            // A number with none of the five types lands here, whatever other parameters it has,
            // and follows the same preference rule.
            if (!isHome && !isWork && !isFax && !isCell && !isPager && !other &&
                set("PhoneOther", GetString(p)))
                other = pref;
        } else if (Is(p, "EMAIL")) {
            // Addresses share one field: the last one wins until one marked PREF has been taken.
            if (!mail) {
                own("EMail", p);
                mail = HasParameter(p, "PREF");
            }
        } else if (Is(p, "URL")) {
            own("URL", p);
        } else if (Is(p, "N")) {
            read("LastName", p, "F");
            read("FirstName", p, "G");
            read("AddrForm", p, "NPRE");
        } else if (Is(p, "TITLE")) {
            // The reverse of the crossing in WriteVCards: TITLE fills Position, and Title comes
            // from X-TITLE alone.
            own("Position", p);
        } else if (Is(p, "X-TITLE")) {
            own("Title", p);
        } else if (Is(p, "NOTE")) {
            own("Note", p);
        } else if (Is(p, "X-ALTFIELD1")) {
            own("Altfield1", p);
        } else if (Is(p, "X-ALTFIELD2")) {
            own("Altfield2", p);
        } else if (Is(p, "X-ALTFIELD3")) {
            own("Altfield3", p);
        } else if (Is(p, "X-ALTFIELD4")) {
            own("Altfield4", p);
        }
        // UID is read but never kept: the row gets its own key below.
    }
    set("Id", TwMakeUniqueId());
}
