/*
 * Puts the schedule service behind the record passes of ConduitDatabase. Synchronise has to run
 * first: it fetches dataView_, without which LoadItems and StoreItem return at once. LoadItems
 * queries the unarchived items; StoreItem sends a single change, reads the item back and brings
 * the PC list and the handheld in line with what the service kept. The datebook and to-do classes
 * supply the item class and the packing, the to-do one a category map as well.
 */
#include "conduit/scheduledatabase.h"

#include "conduit/appointmentrecord.h"
#include "conduit/conduitexceptions.h"
#include "conduit/iteminfo.h"
#include "conduit/serviceconnection.h"
#include "conduit/todorecord.h"
#include "objectmodel/items/task.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/uniqueid.h"
#include "platform/obj/textencoding.h"

namespace {

void Check(int32_t result) {
    if (result != kSyncErrNone)
        throw TwSyncErrorException{result};
}

// Type 2 with one condition: `name` equal to `value`.
void EqualQuery(TwPropertySetQuery& query, const char16_t* name, const TwAny& value) {
    query.Type = kTwQueryAllConditions;
    auto* condition = static_cast<TwPropertyQuery*>(query.Query.InsertNew(0));
    condition->PropertyName = name;
    condition->Operator = kTwOpEqual;
    condition->Value = value;
}

TwAny BoolValue(bool value) {
    TwAny any;
    const TwBool b = value ? 1 : 0;
    any.SetValue(&b, TwBoolType::Instance());
    return any;
}

TwAny StringValue(const ZepString& value) {
    TwAny any;
    any.SetValue(&value, TwUStringType::Instance());
    return any;
}

// The values that go to the schedule service for an image: all of its properties; a to-do
// completed on the handheld is completed on the PC as a whole, state and percentage too.
void ServerValues(const TwObject& image, TwSequence& values) {
    image.GetValues(values);
    if (image.GetClass() != TwTaskInfo::StaticClass() ||
        !static_cast<const TwTaskInfo&>(image).CompletionDate.HasValue())
        return;
    auto add = [&values](const char16_t* name, uint16_t value) {
        auto* v = static_cast<TwPropertyValue*>(values.InsertNew(values.GetLength()));
        v->PropertyName = name;
        v->Value.SetValue(&value, TwUInt16Type::Instance());
    };
    add(u"TaskState", kTwTaskCompleted);
    add(u"CompletionPercentage", 100);
}

}  // namespace

ScheduleDatabase::ScheduleDatabase(uint16_t flags, ZepString calendar)
    : ConduitDatabase(flags), calendar_(std::move(calendar)) {}

ScheduleDatabase::~ScheduleDatabase() = default;

void ScheduleDatabase::Synchronise(SyncSession& session) {
    dataView_ = GetDataView(session);
    const uint16_t mode = dataView_->getContainerAccessMode(RightsContainer(), calendar_);
    // With any mode but 1 the database is skipped, except when the PC overwrites the handheld.
    if (mode == 1 || session.SyncType() == kSyncTypePcOverwrites)
        SyncDatabase(session);
}

std::string ScheduleDatabase::ItemTitle(const TwObject& image) const {
    return static_cast<const TwScheduleItemInfo&>(image).Title.ToNarrow(kTextEncodingUtf8);
}

void ScheduleDatabase::ServerItemNames(TwSequence& out) const {
    ItemClass()->GetPropertyNames(out);
    // Backwards, so that a removal does not shift names still to be visited. RecId and State are
    // not asked of the service, so a clone that the reply is applied to keeps its own.
    for (size_t i = out.GetLength(); i-- > 0;) {
        const ZepString& name = out.At<TwPropertyName>(i).PropertyName;
        if (name == ZepString(u"RecId") || name == ZepString(u"State"))
            out.Remove(i);
    }
}

void ScheduleDatabase::LoadItems(TwSequence& out) {
    if (!dataView_)
        return;
    TwPropertySetQuery query;
    EqualQuery(query, u"Archived", BoolValue(false));
    TwSequence names(TwPropertyName::StaticClass());
    ServerItemNames(names);
    out = dataView_->query(RightsContainer(), calendar_, query, names);
}

// Works in four steps: send the update, query the same Uid, compare the answer with the image,
// correct whichever side differs. With echo, a differing answer also goes to the handheld. The
// image may be gone on return, and an inserted item joins the PC list as a copy.
void ScheduleDatabase::StoreItem(TwObject& image, uint16_t changeType, bool echo) {
    if (!dataView_)
        return;
    TwSyncMetaInfo& meta = Meta(image);
    // An insert gets a fresh Uid even if the image had one; the update and the query below both
    // depend on it.
    if (changeType == kChangeInsert)
        meta.Uid = TwMakeUniqueId();
    {
        TwSequence updates(TwPropertySetUpdate::StaticClass());
        auto* update = static_cast<TwPropertySetUpdate*>(updates.InsertNew(0));
        update->Uid = meta.Uid;
        ServerValues(image, update->Values);
        update->Type = changeType;
        dataView_->updateContainer(RightsContainer(), calendar_, updates);
    }
    TwPropertySetQuery query;
    EqualQuery(query, u"Uid", StringValue(meta.Uid));
    TwSequence names(TwPropertyName::StaticClass());
    ServerItemNames(names);
    TwSequence stored = dataView_->query(RightsContainer(), calendar_, query, names);

    if (stored.GetLength() == 0) {
        if (changeType == kChangeRemove) {
            RemovePcItem(&image);
        } else if (echo && meta.RecId != 0) {
            // The service did not keep the item: neither does the handheld.
            RecordBuffer record(Handle());
            record.SetRecordId(meta.RecId);
            Check(SYNC20::DeleteRecord(record.Raw()));
        }
        return;
    }

    // The reply is laid over a clone, so that properties not queried keep the image's values and
    // the two can be compared.
    ImagePtr copy = CloneImage(image);
    auto& entry = stored.At<TwPropertySetUpdate>(0);
    TwPropertyName::ResetIndexes(entry.Values);
    ItemClass()->ResolvePropertyValues(entry.Values);
    copy->ApplyValues(entry.Values);

    if (changeType == kChangeRemove) {
        // The service refused the removal: the record comes back to the handheld.
        RecordBuffer record(Handle());
        if (PackRecord(*copy, record)) {
            Check(SYNC20::WriteRecord(record.Raw()));
            // The id goes into the copy before the assignment, so copy and image agree on the
            // record now on the handheld.
            Meta(*copy).RecId = record.RecordId();
            image.AssignProperties(*copy);
            meta.RecState = kRecUnchanged;
        }
        return;
    }
    // The service may have stored something other than what was sent; its version then replaces
    // the image and the handheld's record.
    if (echo && !copy->Equals(image)) {
        image.AssignProperties(*copy);
        RecordBuffer record(Handle());
        record.SetRecordId(meta.RecId);
        if (PackRecord(*copy, record))
            Check(SYNC20::WriteRecord(record.Raw()));
    }
    // Read before the copy is moved away below.
    const bool archived = Meta(*copy).Archived != 0;
    if (changeType == kChangeInsert && !archived) {
        Meta(*copy).RecState = kRecUnchanged;
        AppendPcItem(std::move(copy));
    }
    // Set before RemovePcItem, because meta refers into the image.
    meta.RecState = kRecUnchanged;
    // An item now archived leaves the PC side and the backup file; its image goes with it.
    if (changeType == kChangeModify && archived)
        RemovePcItem(&image);
}

const TwObjectClass* DatebookDatabase::ItemClass() const {
    return TwEventInfo::StaticClass();
}

// The cast relies on images being made from ItemClass; the two must change together.
bool DatebookDatabase::PackRecord(TwObject& image, RecordBuffer& record) {
    return PackAppointment(static_cast<TwEventInfo&>(image), record);
}

bool DatebookDatabase::UnpackRecord(const RecordBuffer& record, TwObject& image, bool isNew) {
    return UnpackAppointment(record, static_cast<TwEventInfo&>(image), isNew);
}

const TwObjectClass* ToDoDatabase::ItemClass() const {
    return TwTaskInfo::StaticClass();
}

// ProcessRecords calls this before it unpacks, so records are read with a category map already
// repaired against the handheld's categories.
void ToDoDatabase::PrepareRecords() {
    if (categoryMap_)
        RepairCategoryMap(*categoryMap_, HandheldCategories(), LastSyncedCategories());
}

bool ToDoDatabase::PackRecord(TwObject& image, RecordBuffer& record) {
    // Without a category map an empty one is passed, built on the first call and kept.
    static const TwSequence kNoMap(TwSyncCategoryMapping::StaticClass());
    return PackToDo(static_cast<TwTaskInfo&>(image), record, categoryMap_ ? *categoryMap_ : kNoMap);
}

bool ToDoDatabase::UnpackRecord(const RecordBuffer& record, TwObject& image, bool isNew) {
    static const TwSequence kNoMap(TwSyncCategoryMapping::StaticClass());
    return UnpackToDo(record, static_cast<TwTaskInfo&>(image), isNew,
                      categoryMap_ ? *categoryMap_ : kNoMap);
}

void ToDoDatabase::CarryOver(TwObject& backup, TwObject& fresh) {
    // The base goes first; CategoryId is then taken from the backup image over whatever the fresh
    // item held.
    ConduitDatabase::CarryOver(backup, fresh);
    static_cast<TwTaskInfo&>(fresh).CategoryId = static_cast<TwTaskInfo&>(backup).CategoryId;
}
