/*
 * Runs one query on a calendar and presents the answer as rows that are walked by index, read,
 * edited and written back. The query feeds a browser model through a row adapter; the model sorts
 * and groups, and its change notices become cursor events. One row object serves the whole cursor:
 * a move copies a model row into it, and the property-set methods and Commit work on that copy.
 * Edits leave as a one-entry update sequence for the data view, without touching the model here.
 * Commit sends nothing unless NewRow or SetModified came first.
 */
#include "datastore/twcursor.h"

#include <algorithm>
#include <cstdint>

#include "datastore/browsermodel.h"
#include "datastore/livequery.h"
#include "datastore/updatetaker.h"
#include "objectmodel/propertyset.h"
#include "objectmodel/twgenericclass.h"
#include "objectmodel/uniqueid.h"
#include "options/propertydescriptors.h"
#include "platform/zep/zepbridge.h"
#include "platform/zep/zepexception.h"

namespace {

// The ids differ only by n in the first word of the identifier, so each caller must pass its own
// n. Two equal numbers would give two faces one id, and QueryInterface would answer with whichever
// it tests first.
uint32_t MakeId(uint32_t n) {
    ZepUik uik;
    pobj::UikInit(uik, 0x5a3c7e00u + n, 0x41b2, 0x11d2, 0x9c5e00a0u, 0x249d5590u);
    return pobj::InterfaceIdInit(uik);
}

// A case-sensitive substring test: "Client.Rights.Tasks" gives Task, while any name without
// "Task", the empty one included, gives Event.
const char16_t* LabelItemType(const ZepString& container) {
    return container.ToUtf8().find("Task") != std::string::npos ? u"Task" : u"Event";
}

}  // namespace

uint32_t TwGetCursorNavigationId() {
    static const uint32_t id = MakeId(0);
    return id;
}
uint32_t TwGetCursorColumnsId() {
    static const uint32_t id = MakeId(1);
    return id;
}
uint32_t TwGetCursorTextsId() {
    static const uint32_t id = MakeId(2);
    return id;
}
uint32_t TwGetCursorLabelsId() {
    static const uint32_t id = MakeId(3);
    return id;
}
uint32_t TwGetCursorListenerId() {
    static const uint32_t id = MakeId(4);
    return id;
}

// Passes model notices on to the cursor's private OnModelChanged, which a nested class may call.
// It holds a plain reference, so it must not outlive the cursor; the cursor owns it and
// unregisters it before the model goes.
class TwCursor::ModelListener final : public TwBrowserModelListener {
  public:
    explicit ModelListener(TwCursor& cursor) : cursor_(cursor) {}
    void OnModelChanged(size_t row, size_t count, uint16_t kind) override {
        cursor_.OnModelChanged(row, count, kind);
    }

  private:
    TwCursor& cursor_;
};

ZepRef<TwCursor> TwCursor::MakeLive(ZepRef<XRemoteScheduleDataView> view,
                                    const ZepString& container, const ZepString& calendarUid,
                                    const TwSequence& fields, const TwSequence& filter,
                                    const TwSequence& sorting, const TwSequence& grouping,
                                    ZepRef<TwCursorListener> listener) {
    return ZepRef<TwCursor>::Make(Kind::kLive, std::move(view), container, calendarUid, fields,
                                  filter, sorting, grouping, std::move(listener));
}

ZepRef<TwCursor> TwCursor::MakeSnapshot(ZepRef<XRemoteScheduleDataView> view,
                                        const ZepString& container, const ZepString& calendarUid,
                                        const TwSequence& fields, const TwSequence& filter,
                                        const TwSequence& sorting, const TwSequence& grouping) {
    return ZepRef<TwCursor>::Make(Kind::kSnapshot, std::move(view), container, calendarUid, fields,
                                  filter, sorting, grouping, nullptr);
}

ZepRef<TwCursor> TwCursor::MakeAppend(ZepRef<XRemoteScheduleDataView> view,
                                      const ZepString& container, const ZepString& calendarUid,
                                      const TwSequence& fields) {
    // One empty sequence serves as filter, sorting and grouping, since the constructor never runs
    // the query for this kind.
    const TwSequence none(TwPropertyQuery::StaticClass());
    return ZepRef<TwCursor>::Make(Kind::kAppend, std::move(view), container, calendarUid, fields,
                                  none, none, none, nullptr);
}

// Builds the chain in order of dependence: record class, query, row adapter, model, current row.
// The query runs last, when the model listener is registered and the current row exists, so a
// listener that is told of rows during the answer can already move the cursor.
TwCursor::TwCursor(Kind kind, ZepRef<XRemoteScheduleDataView> view, const ZepString& container,
                   const ZepString& calendarUid, const TwSequence& fields, const TwSequence& filter,
                   const TwSequence& sorting, const TwSequence& grouping,
                   ZepRef<TwCursorListener> listener)
    : kind_(kind),
      view_(std::move(view)),
      container_(container),
      calendarUid_(calendarUid),
      listener_(std::move(listener)) {
    // A view of this process takes the rows' values over: they are dropped here anyway.
    taker_ = dynamic_cast<TwUpdateTaker*>(view_.Get());
    // The names are copied because `fields` is const and Uid may have to be added: {Title, Start}
    // becomes {Title, Start, Uid} with uidAdded_ set. DeleteRow and Commit identify a row by its
    // Uid, so it must be fetched even when the caller did not ask for it.
    TwSequence names(TwPropertyName::StaticClass());
    for (size_t i = 0; i < fields.GetLength(); ++i)
        static_cast<TwPropertyName*>(names.InsertNew(names.GetLength()))->PropertyName =
            fields.At<ZepString>(i);
    if (!TwPropertyName::ListContains(names, u"Uid")) {
        static_cast<TwPropertyName*>(names.InsertNew(names.GetLength()))->PropertyName = u"Uid";
        uidAdded_ = true;
    }

    // The query and the model refer to this class without owning it. recordClass_ is the first
    // member declared, hence the last one destroyed; keep it there.
    recordClass_ = TwMakeReflectedClass(*view_.Get(), container_, calendarUid_, names);
    query_ = ZepRef<TwLiveQuery>::Make(view_, container_, calendarUid_, recordClass_.get(), names);
    TwSequence conditions(TwPropertyQuery::StaticClass());
    // The query adds its conditions last first: reversed here, so they keep the caller's order.
    for (size_t i = filter.GetLength(); i-- > 0;)
        conditions.InsertCopy(conditions.GetLength(), filter.Get(i));
    query_->SetConditions(conditions);

    rowAdapter_ = std::make_unique<TwAccessModeRowAdapter>(*query_.Get());
    model_ = std::make_unique<TwBrowserModel>(*rowAdapter_, *recordClass_);
    // Adapter and model need each other: the model takes the adapter at construction, so the
    // adapter can learn of the model only afterwards.
    rowAdapter_->SetModel(model_.get());
    model_->SetOpenAll(true);
    model_->SetSorting(sorting);
    model_->SetGrouping(grouping);
    // Rebuilt before AddListener, so the cursor's listener hears nothing of this preparation.
    model_->Rebuild();
    modelListener_ = std::make_unique<ModelListener>(*this);
    model_->AddListener(modelListener_.get());

    // The working row starts as a copy of the class's default object. The adapter made from it
    // takes ownership, which leaves currentRow_ a plain pointer that is good only as long as
    // rowSet_ holds the adapter.
    void* value = recordClass_->CreateValue(recordClass_->GetDefaultObject());
    currentRow_ = recordClass_->ToObject(value);
    rowSet_ = TwPropertySet::GetAdapter(currentRow_, true);
    uidIndex_ = static_cast<int16_t>(recordClass_->FindProperty(u"Uid"));

    switch (kind_) {
        case Kind::kLive:
            model_->ExpectAnswer();
            query_->Refresh(false);
            break;
        case Kind::kSnapshot:
            model_->ExpectAnswer();  // sorted once below, not per entry
            // In batches: a one-shot answer of more than 65,535 entries would be refused.
            query_->RefreshWhole();
            // The notices of this rebuild do reach OnModelChanged but end at its first test,
            // because MakeSnapshot passes no listener.
            model_->Rebuild();
            break;
        // The query is set up but not run: the model gets no rows here, and the current row holds
        // the defaults until NewRow.
        case Kind::kAppend:
            break;
    }
}

// Takes the chain down against the order of its making. The model listener goes first, so nothing
// calls back into a half-destroyed cursor; the model goes before the adapter it refers to, and the
// adapter before the query it was built on.
TwCursor::~TwCursor() {
    model_->RemoveListener(modelListener_.get());
    rowSet_ = nullptr;  // deletes the current row
    currentRow_ = nullptr;
    model_.reset();
    rowAdapter_.reset();
    query_->Close();
    query_ = nullptr;
}

// Each face is a separate base class with its own address inside the object, so the cast must
// match the id asked for. The face comes back with one reference taken for the caller.
ZepInterface* TwCursor::QueryInterface(uint32_t id) {
    ZepInterface* face = nullptr;
    if (id == TwGetCursorNavigationId())
        face = static_cast<TwCursorNavigation*>(this);
    else if (id == kZepIdPropertySet)
        face = static_cast<ZepPropertySetFace*>(this);
    else if (id == TwGetCursorColumnsId())
        face = static_cast<TwCursorColumns*>(this);
    else if (id == TwGetCursorTextsId())
        face = static_cast<TwCursorTexts*>(this);
    else if (id == TwGetCursorLabelsId())
        face = static_cast<TwCursorLabels*>(this);
    else
        return ZepObject::QueryInterface(id);
    face->Acquire();
    return face;
}

// Returns a reference into the current row, or to a static empty string when the row has no Uid
// property. The next move or NewRow changes the text behind it, so copy it to keep it.
const ZepString& TwCursor::CurrentUid() const {
    static const ZepString none;
    const void* at = uidIndex_ >= 0 ? currentRow_->GetPropertyAddressAt(uidIndex_) : nullptr;
    return at ? *static_cast<const ZepString*>(at) : none;
}

void TwCursor::MoveTo(uint16_t index) {
    MoveToWide(index);
}

// An index past the end is ignored: row, position and edit flags stay as they were. A successful
// move overwrites the current row and clears both flags, so edits not yet committed are lost.
void TwCursor::MoveToWide(size_t index) {
    if (index >= model_->GetRowCount())
        return;
    const TwBrowserModel::Row& row = model_->GetRow(index);
    currentIndex_ = index;
    // Depth counts from 1 and the position from 0: a row at depth 3 has position 2.
    rowPosition_ = static_cast<int32_t>(row.depth) - 1;
    newRow_ = modified_ = false;
    // The row is compared with a copy only for listeners to be told what changed.
    const bool told = rowSet_->HasListeners();
    if (told)
        rowSet_->BeginChanges();
    currentRow_->AssignProperties(*row.object);
    if (told)
        rowSet_->EndChanges();
}

uint16_t TwCursor::GetRowCount() {
    // The face's count and index are 16-bit: a caller looping on them would miss rows, so a
    // longer cursor refuses the count rather than cut the listing.
    const size_t rows = model_->GetRowCount();
    // Exactly 65,535 rows still pass. Without this test 65,536 would be cast to 0 and the cursor
    // would look empty.
    if (rows > kTwCursorRowCountMax)
        throw ZepRuntimeException(
            u"The cursor holds more than 65,535 rows: narrow the query to walk it through this "
            u"face");
    return static_cast<uint16_t>(rows);
}

size_t TwCursor::GetRowCountWide() const {
    return model_->GetRowCount();
}

// Sends the removal at once, with no Commit needed. The model and the current row are left alone
// here, so the row's values can still be read afterwards.
void TwCursor::DeleteRow() {
    TwSequence updates(TwPropertySetUpdate::StaticClass());
    auto* update = static_cast<TwPropertySetUpdate*>(updates.InsertNew(0));
    update->Type = kTwUpdateRemove;
    update->Uid = CurrentUid();
    view_->updateContainer(container_, calendarUid_, updates);
}

// SetPropertyValue does not set this flag: a caller who edits an existing row must call this, or
// Commit drops the edit without a word.
void TwCursor::SetModified() {
    modified_ = true;
}

// Both flags are set, so Commit inserts the row even if nothing more is changed. currentIndex_
// stays where it was: the column methods still answer for the model row last moved to.
void TwCursor::NewRow() {
    modified_ = newRow_ = true;
    const bool told = rowSet_->HasListeners();
    if (told)
        rowSet_->BeginChanges();
    currentRow_->AssignProperties(*recordClass_->GetDefaultObject());
    // Only a Uid the cursor added itself is filled in. A caller who listed Uid among the fields
    // gets the default value and sets it himself.
    if (uidAdded_ && uidIndex_ >= 0) {
        const ZepString uid = TwMakeUniqueId();
        currentRow_->SetPropertyAt(uidIndex_, TwAny(&uid, TwUStringType::Instance()));
    }
    if (told)
        rowSet_->EndChanges();
}

// After MoveTo(4), SetPropertyValue and SetModified this sends a modify update with the row's Uid.
// After NewRow it sends an insert with update->Uid left unset. The flags are cleared only after
// the view has returned, so if it throws, the edit is still pending and Commit can be called
// again.
void TwCursor::Commit() {
    if (modified_) {
        TwSequence updates(TwPropertySetUpdate::StaticClass());
        auto* update = static_cast<TwPropertySetUpdate*>(updates.InsertNew(0));
        update->Type = newRow_ ? kTwUpdateInsert : kTwUpdateModify;
        if (!newRow_)
            update->Uid = CurrentUid();
        // The values are dropped with the update: their boxes are made together.
        currentRow_->GetValuesPacked(update->Values);
        if (taker_)
            taker_->UpdateContainerTaking(container_, calendarUid_, updates);
        else
            view_->updateContainer(container_, calendarUid_, updates);
    }
    newRow_ = modified_ = false;
}

// The property-set face works on the current row's adapter. Moves refill that same row object, so
// a listener added once stays registered from row to row.
ZepRef<ZepPropertySetInfoFace> TwCursor::GetPropertySetInfo() {
    return rowSet_->GetPropertySetInfo();
}
void TwCursor::SetPropertyValue(const ZepString& name, const ZepAny& value) {
    rowSet_->SetPropertyValue(name, value);
}
ZepAny TwCursor::GetPropertyValue(const ZepString& name) {
    return rowSet_->GetPropertyValue(name);
}
void TwCursor::AddPropertyChangeListener(const ZepString& name,
                                         ZepPropertyChangeListener* listener) {
    rowSet_->AddPropertyChangeListener(name, listener);
}
void TwCursor::RemovePropertyChangeListener(const ZepString& name,
                                            ZepPropertyChangeListener* listener) {
    rowSet_->RemovePropertyChangeListener(name, listener);
}
void TwCursor::AddVetoableChangeListener(const ZepString& name,
                                         ZepVetoableChangeListener* listener) {
    rowSet_->AddVetoableChangeListener(name, listener);
}
void TwCursor::RemoveVetoableChangeListener(const ZepString& name,
                                            ZepVetoableChangeListener* listener) {
    rowSet_->RemoveVetoableChangeListener(name, listener);
}

int32_t TwCursor::GetPosition() {
    return rowPosition_;
}

// Reads the model's row at currentIndex_, not the working copy: an uncommitted edit does not show
// here, though GetPropertyText does show it. A column past the last key gives an empty text.
ZepString TwCursor::GetColumnText(uint16_t column) {
    if (column >= model_->GetKeyCount())
        return ZepString();
    return TwFormatPropertyValue(container_, model_->GetKeyField(column),
                                 model_->GetKeyValue(currentIndex_, column));
}

ZepAny TwCursor::GetColumnValue(uint16_t column) {
    ZepAny out;
    if (column < model_->GetKeyCount())
        model_->GetKeyValue(currentIndex_, column).ToPlatformAny(out);
    return out;
}

ZepString TwCursor::GetPropertyText(const ZepString& name) {
    TwAny value;
    if (rowSet_->GetObject())
        currentRow_->GetProperty(name, value);
    return TwFormatPropertyValue(container_, name, value);
}

ZepString TwCursor::GetPropertyLabel(const ZepString& name) {
    return TwGetItemPropertyLabel(LabelItemType(container_), name);
}

// Translates model notices into cursor events. Kinds without a counterpart are dropped, and the
// count is not passed on.
void TwCursor::OnModelChanged(size_t row, size_t, uint16_t kind) {
    if (!listener_)
        return;
    TwCursorEvent event;
    switch (kind) {
        case kTwModelCleared:
            event.Kind = kTwCursorCleared;
            break;
        case kTwModelRebuilt:
            event.Kind = kTwCursorComplete;
            break;
        case kTwModelInserted:
            event.Kind = kTwCursorInserted;
            break;
        case kTwModelRemoved:
            event.Kind = kTwCursorRemoved;
            break;
        case kTwModelChanged:
            event.Kind = kTwCursorChanged;
            break;
        default:
            return;
    }
    // The event holds a counted reference, so a listener that keeps the event keeps the cursor
    // alive.
    event.Source = ZepRef<ZepInterface>(static_cast<TwCursorNavigation*>(this));
    // Row is a signed 32-bit field: a bare cast could turn a huge row number negative, so it stops
    // at 2,147,483,647.
    event.Row = static_cast<int32_t>(std::min<size_t>(row, INT32_MAX));
    listener_->notify(event);
}
