/*
 * Edits the category mappings as a working copy and writes them back when the dialog stores its
 * values. The constructor turns the stored mappings into rows_ and rowUids_, which share one
 * index; the table's entries follow the same order, so adding or removing touches the three
 * together. LoadValues finds the controls and fills them, then runs the server handler, which asks
 * the view source for the chosen entry's users and categories. Selection changes lead to
 * UpdateButtons, which recomputes whether Add and Remove are possible. StoreValues rebuilds the
 * preferences' map from the rows.
 */
#include "dialogs/pilotmappingdialog.h"

#include "datastore/moduleresources.h"
#include "dialogkit/kelcontrol.h"
#include "dialogkit/kelsimplecontrols.h"
#include "objectmodel/items/propertyrows.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/stringtypes.h"
#include "platform/win/uilistcontrols.h"

TW_DEFINE_RECORD_CLASS(TwSyncMappingBrowserObject, u"TwSyncMappingBrowserObject", 0)

void TwSyncMappingBrowserObject::RegisterProperties(TwObjectClass& c) {
    using R = TwSyncMappingBrowserObject;
    // A row ties a property name to a member by its offset, so a new member needs its own row here
    // to become a property.
    const TwPropertyRow rows[] = {
        {u"PCCategory", TW_OFFSET_OF(R, PCCategory), TwTypeOf<TwUStringType>},
        {u"HHCategory", TW_OFFSET_OF(R, HHCategory), TwTypeOf<TwUStringType>},
    };
    TwAddPropertyRows(c, rows);
}

namespace {

constexpr uint32_t kDialogStyle = 1280;

TwAny Text(const ZepString& s) {
    return TwAny(&s, TwUStringType::Instance());
}

// The named column of every answer of a query over the calendar-server entry's resources,
// with each answer's Uid; `conditionUid` (when not empty) keeps the one resource of that Uid.
struct Resource {
    ZepString uid;
    TwAny value;
};
std::vector<Resource> QueryResources(XRemoteScheduleDataView& view, const char16_t* field,
                                     const ZepString& conditionUid) {
    TwPropertySetQuery query;
    query.Type = kTwQueryAllConditions;
    // Without a condition the query list stays empty and the resources are not narrowed by Uid.
    if (!conditionUid.IsEmpty()) {
        auto* c = static_cast<TwPropertyQuery*>(query.Query.InsertNew(0));
        c->PropertyName = u"Uid";
        c->Operator = kTwOpEqual;
        c->Value = Text(conditionUid);
    }
    TwSequence names(TwPropertyName::StaticClass());
    static_cast<TwPropertyName*>(names.InsertNew(0))->PropertyName = field;
    TwSequence found = view.query(u"Rights.Resources", u"", query, names);
    std::vector<Resource> out;
    for (size_t i = 0; i < found.GetLength(); ++i) {
        auto& item = found.At<TwPropertySetUpdate>(i);
        // The Uid comes with the answer itself, not from a requested column. An answer lacking the
        // column is still returned, with an empty value, so no resource drops out of the result.
        Resource r{item.Uid, {}};
        for (size_t v = 0; v < item.Values.GetLength(); ++v) {
            auto& value = item.Values.At<TwPropertyValue>(v);
            if (value.PropertyName == ZepString(field))
                r.value = value.Value;
        }
        out.push_back(std::move(r));
    }
    return out;
}

// Gives an empty string when the value is not held as a string, which covers an answer that came
// without its column.
ZepString TextOf(const TwAny& any) {
    const ZepString* text = any.As<ZepString>(TwUStringType::Instance());
    return text ? *text : ZepString();
}

}  // namespace

TwPilotMappingDialog::TwPilotMappingDialog(TwSyncPrefs& prefs, const TwSequence& handheld,
                                           std::vector<TwPilotServerEntry> servers,
                                           TwPilotDataViewSource views)
    : KelDialog(nullptr,
                ResourceId(kTwPilotMappingDialogResource, kResourceTypeDialog, TwModuleResources()),
                &prefs, kDialogStyle),
      prefs_(prefs),
      handheld_(handheld),
      serverEntries_(std::move(servers)),
      views_(std::move(views)) {
    if (auto* table = dynamic_cast<KelGenericControl*>(GetControlList().FindByName(u"!Mappings")))
        table->SetWindowMaker(&TwPilotMappingDialog::CreateMappingTable, this);
    // From the last mapping to the first; one whose handheld category is gone is dropped.
    TwSequence& map = prefs_.TodoCategoryMap;
    // Walking backwards lets Remove(m) shift just the entries already visited, and inserting at 0
    // restores the original order. Mappings with Uids 2 and 9 against handheld ids 0, 1, 2 and 4:
    // index 1 is dropped, then index 0 becomes the single row.
    for (size_t m = map.GetLength(); m-- > 0;) {
        const auto& mapping = map.At<TwSyncCategoryMapping>(m);
        const TwSyncHHCategory* category = nullptr;
        for (size_t h = 0; h < handheld_.GetLength() && !category; ++h)
            if (handheld_.At<TwSyncHHCategory>(h).Uid == mapping.Uid)
                category = &handheld_.At<TwSyncHHCategory>(h);
        if (!category) {
            map.Remove(m);
            continue;
        }
        auto* row = static_cast<TwSyncMappingBrowserObject*>(rows_.InsertNew(0));
        row->PCCategory = mapping.Category;
        // The mapping stores the handheld category as an id, so the name shown is looked up in the
        // handheld's present list.
        row->HHCategory = category->Category;
        rowUids_.insert(rowUids_.begin(), mapping.Uid);
    }
}

TwPilotMappingDialog::~TwPilotMappingDialog() = default;

// Runs as a static callback, with the dialog passed through `self`. The caller gets ownership of
// the table; mappings_ keeps a plain pointer to it for later reads and edits.
std::unique_ptr<UiWindow> TwPilotMappingDialog::CreateMappingTable(UiWindow* parent, void* self) {
    auto* dialog = static_cast<TwPilotMappingDialog*>(self);
    auto table = std::make_unique<UiListBox>(parent);
    table->SetHandler(
        UiHandlerSlot::kPrimary,
        CallbackLink::To<TwPilotMappingDialog, &TwPilotMappingDialog::UpdateButtons>(dialog));
    dialog->mappings_ = table.get();
    // Rows loaded before the table existed are shown here; rows added afterwards reach it through
    // ShowRow.
    for (size_t i = 0; i < dialog->rows_.GetLength(); ++i)
        dialog->ShowRow(dialog->rows_.At<TwSyncMappingBrowserObject>(i));
    table->Show();
    return table;
}

// Does nothing while there is no table, since CreateMappingTable shows the rows collected so far.
// A row reads like "Work → Business".
void TwPilotMappingDialog::ShowRow(const TwSyncMappingBrowserObject& row) {
    if (mappings_)
        mappings_->InsertEntry(ZepString(std::u16string(row.PCCategory.View()) + u" \u2192 " +
                                         std::u16string(row.HHCategory.View())));
}

// A table entry's position is the index of its row. A position outside the rows, as when nothing
// is selected, becomes -1.
int TwPilotMappingDialog::CurrentRow() const {
    if (!mappings_)
        return -1;
    const uint16_t at = mappings_->GetSelectEntryPos();
    return at < rows_.GetLength() ? at : -1;
}

ZepString TwPilotMappingDialog::Selected(const UiListBox* list) {
    if (!list)
        return {};
    const uint16_t at = list->GetSelectEntryPos();
    return at < list->GetEntryCount() ? list->GetEntry(at) : ZepString();
}

// Falls back to the stored Uid when there is no list or no valid selection, so StoreValues then
// writes back the value that was already there.
ZepString TwPilotMappingDialog::SelectedServerUid() const {
    if (!servers_)
        return prefs_.ServerPathUid;
    const uint16_t at = servers_->GetSelectEntryPos();
    return at < serverEntries_.size() ? serverEntries_[at].uid : prefs_.ServerPathUid;
}

void TwPilotMappingDialog::LoadValues() {
    KelDialog::LoadValues();
    KelControlList& list = GetControlList();
    // A control that is not found gives null, and the dynamic_casts below pass null on. That is
    // why the code using these lists tests them first.
    auto window = [&list](const char16_t* name) -> UiWindow* {
        KelControl* control = list.FindByName(name);
        return control ? control->GetWindow(true) : nullptr;
    };
    servers_ = dynamic_cast<UiComboBox*>(window(u"!ServerPathUid"));
    calendars_ = dynamic_cast<UiListBox*>(window(u"!CalendarUid"));
    categories_ = dynamic_cast<UiListBox*>(window(u"!Categories"));
    pilotCategories_ = dynamic_cast<UiListBox*>(window(u"!PilotCategories"));
    // Called for its effect, not its result: having the window made runs CreateMappingTable, which
    // sets mappings_.
    window(u"!Mappings");
    const CallbackLink update =
        CallbackLink::To<TwPilotMappingDialog, &TwPilotMappingDialog::UpdateButtons>(this);
    if (servers_) {
        servers_->Clear();
        // Entries go in by the order of serverEntries_, because SelectedServerUid uses the
        // selected position as an index into that vector.
        for (size_t i = 0; i < serverEntries_.size(); ++i) {
            servers_->InsertEntry(serverEntries_[i].name);
            if (serverEntries_[i].uid == prefs_.ServerPathUid)
                servers_->SelectEntryPos(static_cast<uint16_t>(i));
        }
        servers_->SetHandler(
            UiHandlerSlot::kPrimary,
            CallbackLink::To<TwPilotMappingDialog, &TwPilotMappingDialog::OnServerPathSelect>(
                this));
    }
    if (categories_)
        categories_->SetHandler(UiHandlerSlot::kPrimary, update);
    if (pilotCategories_)
        pilotCategories_->SetHandler(UiHandlerSlot::kPrimary, update);
    // Fills the users and categories for the initially selected entry, as if the user had just
    // picked it. The argument is not used.
    OnServerPathSelect(nullptr);
    // The order must stay that of handheld_: HandleAction reads the selected position as an index
    // into it.
    if (pilotCategories_)
        for (size_t i = 0; i < handheld_.GetLength(); ++i)
            pilotCategories_->InsertEntry(handheld_.At<TwSyncHHCategory>(i).Category);
    // Still needed after OnServerPathSelect, which returns before updating the buttons when the
    // entry has no view.
    UpdateButtons();
}

// Refills the users and the categories from the selected server entry. Runs as the combo box's
// handler and once from LoadValues.
long TwPilotMappingDialog::OnServerPathSelect(void*) {
    const TwPilotDataView source = views_ ? views_(SelectedServerUid()) : TwPilotDataView{};
    ZepRef<XRemoteScheduleDataView> view = source.view;
    if (!view)
        return 0;  // the lists keep what they show
    // A failing connection leaves the lists as they are and the dialog open.
    try {
        const ZepString& user = source.userUid;
        // Asked before either list is cleared, so a failure of this query leaves both untouched.
        const std::vector<Resource> names = QueryResources(*view, u"Name", {});
        if (categories_) {
            categories_->Clear();
            // An empty Uid would make QueryResources drop its condition and return the categories
            // of other users too.
            if (!user.IsEmpty())
                for (const Resource& r : QueryResources(*view, u"Categories", user))
                    if (const auto* seq = r.value.As<TwSequence>(r.value.GetType()))
                        for (size_t i = 0; i < seq->GetLength(); ++i)
                            categories_->InsertEntry(seq->At<ZepString>(i));
        }
        if (calendars_) {
            calendars_->Clear();
            calendarUids_.clear();
            // Users are listed from the last answer to the first: owner, anna, twin show as twin,
            // anna, owner. calendarUids_ is filled in the same pass so that a list position finds
            // its Uid; with anna stored, position 1 is selected.
            for (size_t i = names.size(); i-- > 0;) {
                const uint16_t at = calendars_->InsertEntry(TextOf(names[i].value));
                calendarUids_.push_back(names[i].uid);
                if (names[i].uid == prefs_.CalendarUid)
                    calendars_->SelectEntryPos(at);
            }
        }
    } catch (...) {
    }
    // Refilling the categories can take away the selection that Add depends on.
    UpdateButtons();
    return 0;
}

// Decided by the selected texts, so an entry with an empty name counts as no selection.
bool TwPilotMappingDialog::AddEnabled() const {
    return !Selected(pilotCategories_).IsEmpty() && !Selected(categories_).IsEmpty();
}

bool TwPilotMappingDialog::RemoveEnabled() const {
    return CurrentRow() >= 0;
}

long TwPilotMappingDialog::UpdateButtons(void*) {
    KelControlList& list = GetControlList();
    list.EnableByName(u"!Add", AddEnabled());
    list.EnableByName(u"!Remove", RemoveEnabled());
    return 0;
}

void TwPilotMappingDialog::HandleAction(const ZepString& name) {
    if (name == ZepString(u"!Add")) {
        // 0xFFFF stands for no position when the list is missing. The range check below then
        // protects the index into handheld_.
        const uint16_t at = pilotCategories_ ? pilotCategories_->GetSelectEntryPos() : 0xFFFF;
        if (!AddEnabled() || at >= handheld_.GetLength())
            return;
        TwSyncMappingBrowserObject row;
        row.PCCategory = Selected(categories_);
        // Taken by position, not by text, because two categories may share a name. With Unfiled 0,
        // Business 1, Personal 2 and Business 4, position 3 gives Uid 4.
        row.HHCategory = handheld_.At<TwSyncHHCategory>(at).Category;
        // Row, id and table entry are appended together, which keeps the three lists at one index.
        rows_.InsertCopy(rows_.GetLength(), &row);
        rowUids_.push_back(handheld_.At<TwSyncHHCategory>(at).Uid);
        ShowRow(row);
        UpdateButtons();
        return;
    }
    if (name == ZepString(u"!Remove")) {
        // A row index of 0 or more also means that mappings_ is set, since CurrentRow gives -1
        // without a table.
        if (const int r = CurrentRow(); r >= 0) {
            rows_.Remove(static_cast<size_t>(r));
            rowUids_.erase(rowUids_.begin() + r);
            mappings_->RemoveEntry(static_cast<uint16_t>(r));
        }
        UpdateButtons();
        return;
    }
    // Names not handled above go on to the base class.
    KelDialog::HandleAction(name);
}

void TwPilotMappingDialog::StoreValues() {
    KelDialog::StoreValues();
    prefs_.ServerPathUid = SelectedServerUid();
    TwSequence& map = prefs_.TodoCategoryMap;
    // The map is rebuilt from the rows instead of patched, so removed rows vanish and the table's
    // order becomes the stored order.
    map.Clear();
    for (size_t i = 0; i < rows_.GetLength(); ++i) {
        const auto& row = rows_.At<TwSyncMappingBrowserObject>(i);
        auto* mapping = static_cast<TwSyncCategoryMapping*>(map.InsertNew(map.GetLength()));
        mapping->Category = row.PCCategory;
        mapping->Uid = rowUids_[i];
    }
    // The chosen user by its Uid: two users may share a name.
    const uint16_t at = calendars_ ? calendars_->GetSelectEntryPos() : 0xFFFF;
    // With no list, no users or no selection the position falls outside calendarUids_, and the
    // stored CalendarUid stays.
    if (at < calendarUids_.size())
        prefs_.CalendarUid = calendarUids_[at];
}
