/*
 * Loads the address table into the synchronisation engine and writes the engine's changes back to
 * it. LoadItems asks the desktop service for the mapping, opens the source and row set, and hands
 * out each row as an inserted item; the open table then stays in table_ for StoreItem, which does
 * nothing while there is none. Both move values through the property indexes from Company onwards,
 * using columnOf to find each column. Record conversion is passed on to the address record
 * functions. Failures go through Fail, which logs the reason and throws.
 */
#include "conduit/addressdatabase.h"

#include <cstdlib>

#include "conduit/addressrecord.h"
#include "conduit/conduitexceptions.h"
#include "conduit/conduitlog.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/twproperty.h"
#include "objectmodel/uniqueid.h"
#include "platform/desk/deskdatabase.h"
#include "platform/obj/textencoding.h"
#include "platform/obj/zepsequence.h"
#include "platform/obj/zepservicemanager.h"
#include "remote/interfaces.h"

namespace {

constexpr char16_t kAddressBookFields[] = u"quendral.schedule.addressbookfields";

// The desktop's data folder, where its data sources live.
std::filesystem::path DataFolder() {
    // Only an absolute path is accepted from the variable, as the XDG rules ask; a relative one is
    // passed over in favour of the home folder.
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/')
        return std::filesystem::path(data) / "tidewell";
    const char* home = std::getenv("HOME");
    // With HOME unset or empty the path starts at the current directory: ./.local/share/tidewell.
    return std::filesystem::path(home && *home ? home : ".") / ".local" / "share" / "tidewell";
}

// Never returns, so callers may use the pointer or result they have just tested without an else
// branch.
[[noreturn]] void Fail(const std::string& why) {
    LogEntry("The address book cannot be synchronised: " + why, kLogPlainText);
    throw TwServerException{1};
}

// Part `index`, counted from 0, of a text separated by semicolons. "main;address" gives "main" for
// 0, "address" for 1 and an empty string for 2. For the last part find returns npos, and substr
// stops at the end of the text by itself.
std::string Token(const std::string& text, size_t index) {
    size_t start = 0;
    for (size_t i = 0; i < index; ++i) {
        start = text.find(';', start);
        if (start == std::string::npos)
            return {};
        ++start;
    }
    return text.substr(start, text.find(';', start) - start);
}

}  // namespace

// The address table as the run sees it: the row set and, per property index of TwAddressInfo,
// the column of a bound PC field (empty for the others).
class AddressTable {
  public:
    // Declared ahead of the row set, so on destruction the row set goes first, while its source
    // still exists.
    std::unique_ptr<DeskDataSource> source;
    std::unique_ptr<DeskRowSet> rows;
    std::vector<std::string> columnOf;
    std::string idColumn;

    // Column and text pairs for one image, ready for an insert or update. Fields without a column
    // are left out, while an empty field is passed as an empty string so that it clears the old
    // content of its column. The Id column is among the values.
    DeskRowSet::Values RowValues(const TwObject& image) const {
        DeskRowSet::Values values;
        const TwObjectClass* cls = TwAddressInfo::StaticClass();
        for (size_t i = static_cast<size_t>(TwAddressInfo::CompanyIndex());
             i < cls->GetPropertyCount(); ++i) {
            if (columnOf[i].empty())
                continue;
            TwAny value;
            image.GetPropertyAt(static_cast<int32_t>(i), value);
            const ZepString* text = value.As<ZepString>(TwUStringType::Instance());
            values.emplace_back(columnOf[i], text ? text->ToUtf8() : std::string());
        }
        return values;
    }
};

AddressDatabase::AddressDatabase(uint16_t flags) : ConduitDatabase(flags) {}

// Defined here because unique_ptr needs the complete AddressTable to delete it, and the header
// only declares that class.
AddressDatabase::~AddressDatabase() = default;

// The casts in this and the following overrides rely on ItemClass() naming TwAddressInfo as the
// image class.
std::string AddressDatabase::ItemTitle(const TwObject& image) const {
    const auto& a = static_cast<const TwAddressInfo&>(image);
    return (a.FirstName.ToUtf8() + " " + a.LastName.ToUtf8());
}

bool AddressDatabase::PackRecord(TwObject& image, RecordBuffer& record) {
    return PackAddress(static_cast<TwAddressInfo&>(image), record);
}

bool AddressDatabase::UnpackRecord(const RecordBuffer& record, TwObject& image, bool isNew) {
    return UnpackAddress(record, static_cast<TwAddressInfo&>(image), isNew);
}

void AddressDatabase::CarryOver(TwObject& backup, TwObject& fresh) {
    CarryOverAddress(static_cast<TwAddressInfo&>(backup), static_cast<TwAddressInfo&>(fresh));
}

// table_ is set only after the last row has been read, so a failure on the way leaves the member
// as it was. Ids given to rows before such a failure are already stored in the table.
void AddressDatabase::LoadItems(TwSequence& out) {
    ZepRef<ZepServiceManager> manager = pobj::GlobalServiceManager();
    ZepRef<ZepInterface> instance = manager ? manager->CreateInstance(kAddressBookFields) : nullptr;
    ZepRef<XAddressBookFields> fields =
        ZepQuery<XAddressBookFields>(instance.Get(), XAddressBookFields::InterfaceNumber());
    if (!fields)
        Fail("the desktop offers no address-book fields.");
    ZepString sourceText;
    ZepSequence fieldNames, columnNames;
    // The source text holds the data source and the table name, separated by a semicolon; the two
    // sequences run in parallel, field name i belonging to column name i.
    fields->getAddressBookInfo(sourceText, fieldNames, columnNames);
    const std::string source = sourceText.ToUtf8();

    auto table = std::make_unique<AddressTable>();
    std::string error;
    table->source = DeskDataSource::Open(DataFolder(), Token(source, 0), error);
    if (!table->source)
        Fail(error + ".");

    const TwObjectClass* cls = TwAddressInfo::StaticClass();
    const size_t first = static_cast<size_t>(TwAddressInfo::CompanyIndex());
    std::vector<std::string> mapped(cls->GetPropertyCount());
    std::vector<std::string> columns;
    // If one list is longer, its surplus entries have no partner and are ignored.
    const size_t pairs = std::min(fieldNames.Length(), columnNames.Length());
    for (size_t i = first; i < cls->GetPropertyCount(); ++i) {
        const ZepString& name = cls->GetPropertyAt(i).name;
        for (size_t j = 0; j < pairs; ++j)
            if (fieldNames.At<ZepString>(j) == name) {
                mapped[i] = columnNames.At<ZepString>(j).ToUtf8();
                columns.push_back(mapped[i]);
                break;  // the first entry counts
            }
    }
    const std::string tableName = Token(source, 1);
    table->rows = table->source->OpenRowSet(tableName, columns, error);
    if (!table->rows)
        Fail(error + ".");
    table->columnOf.resize(cls->GetPropertyCount());
    // A mapped column the table does not have is dropped here. Its field then stays empty on
    // loading and is left out of what StoreItem writes.
    for (size_t i = first; i < cls->GetPropertyCount(); ++i)
        if (!mapped[i].empty() && table->rows->HasColumn(mapped[i]))
            table->columnOf[i] = mapped[i];
    const size_t idIndex = static_cast<size_t>(cls->FindProperty(u"Id"));
    table->idColumn = table->columnOf[idIndex];
    // Without ids every row would be new on every run and changes could not find their row.
    if (table->idColumn.empty())
        Fail("the table " + tableName + " has no mapped Id column.");

    uint32_t position = 0;
    for (bool at = table->rows->MoveFirst(); at; at = table->rows->MoveNext(), ++position) {
        TwAddressInfo image;
        for (size_t i = first; i < cls->GetPropertyCount(); ++i) {
            if (table->columnOf[i].empty())
                continue;
            const ZepString text = ZepString::FromUtf8(table->rows->Get(table->columnOf[i]));
            image.SetPropertyAt(static_cast<int32_t>(i), TwAny(&text, TwUStringType::Instance()));
        }
        // The new id is written to the current row at once: later updates and deletes look for the
        // row by it, and the next run must meet the same id again.
        if (image.Id.IsEmpty()) {
            image.Id = TwMakeUniqueId();
            if (!table->rows->SetCurrent(table->idColumn, image.Id.ToUtf8()))
                Fail("a new Id could not be stored: " + table->rows->LastError());
        }
        // The position counts rows from 0 in step with MoveNext.
        image.CursorPos = position;
        image.Uid = image.Id;
        auto* item = static_cast<TwPropertySetUpdate*>(out.InsertNew(out.GetLength()));
        item->Uid = image.Id;
        item->Type = kChangeInsert;
        image.GetValues(item->Values);
    }
    table_ = std::move(table);
}

// Each branch changes the table first and the engine's items afterwards. As Fail throws, a row
// that could not be deleted or inserted leaves the item list untouched. Change types other than
// the three handled here have no effect.
void AddressDatabase::StoreItem(TwObject& given, uint16_t changeType, bool) {
    if (!table_)
        return;
    DeskRowSet& rows = *table_->rows;
    if (changeType == kChangeRemove) {
        const std::string id = static_cast<TwAddressInfo&>(given).Id.ToUtf8();
        if (!rows.Delete(table_->idColumn, id))
            Fail("the row " + id + " could not be deleted: " + rows.LastError());
        RemovePcItem(&given);
        return;
    }
    if (changeType == kChangeInsert) {
        // The ids go into a copy, so the given image stays as it is. Uid and Id get the same new
        // value, matching what LoadItems sets for rows it reads.
        ImagePtr copy = CloneImage(given);
        auto& image = static_cast<TwAddressInfo&>(*copy);
        image.Uid = TwMakeUniqueId();
        image.Id = image.Uid;
        if (!rows.Insert(table_->RowValues(image)))
            Fail("a new row could not be stored: " + rows.LastError());
        image.RecState = kRecUnchanged;
        AppendPcItem(std::move(copy));
        return;
    }
    if (changeType == kChangeModify) {
        auto& image = static_cast<TwAddressInfo&>(given);
        // The row is found by the image's Id, so that must still be the value the row was loaded
        // or inserted with.
        if (!rows.Update(table_->idColumn, image.Id.ToUtf8(), table_->RowValues(image)))
            Fail("the row " + image.Id.ToUtf8() + " could not be stored: " + rows.LastError());
    }
}
