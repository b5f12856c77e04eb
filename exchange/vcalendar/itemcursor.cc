/*
 * Opens cursors over calendar events or tasks and feeds new rows through them, counting what was
 * stored and what failed. The three open functions fix the time zone to UTC and choose one of two
 * field lists, then wrap the resulting cursor, which may be empty. To import, a caller alternates
 * NewRow and StoreRow and ends with Finish. The first StoreRow checks the insert right and tries
 * to open one batch on a local calendar. Rows in that batch count as stored before it is
 * committed, so the counters are final only after Finish has run.
 */
#include "exchange/vcalendar/itemcursor.h"

#include <utility>

#include "datastore/clientdataview.h"
#include "datastore/scheduledataview.h"
#include "datastore/twmanager.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/propertyset.h"
#include "objectmodel/stringtypes.h"
#include "options/browserconfig.h"
#include "options/cursordescriptors.h"
#include "platform/desk/deskschedule.h"
#include "platform/zep/zepexception.h"

namespace {

// Inserting at the current length appends, so the sequence keeps the order of the list.
TwSequence MakeFields(std::initializer_list<const char16_t*> names) {
    TwSequence s(TwUStringType::Instance());
    for (const char16_t* n : names) {
        const ZepString name(n);
        s.InsertCopy(s.GetLength(), &name);
    }
    return s;
}

// The cast gives null for an object that is not a TwCursor, so a wrong type ends as an empty
// cursor, which NewRow and StoreRow test for, and not as an exception.
ZepRef<TwCursor> CursorOf(const ZepRef<ZepInterface>& navigation) {
    return ZepRef<TwCursor>(dynamic_cast<TwCursor*>(navigation.Get()));
}

}  // namespace

// Built on the first call and shared afterwards; callers get a reference to the one constant
// sequence.
const TwSequence& TwEventExchangeFields() {
    static const TwSequence fields = MakeFields(
        {u"DayEvent",    u"StartDate",      u"EndDate",    u"BusyType",     u"Location",
         u"Reminders",   u"Recurrencies",   u"Uid",        u"OwnerVersion", u"Type",
         u"OwnerUid",    u"TimeZoneUid",    u"Title",      u"Description",  u"Priority",
         u"AccessLevel", u"State",          u"Archived",   u"Participants", u"Attachments",
         u"Links",       u"RelatedObjects", u"Categories", u"References"});
    return fields;
}

const TwSequence& TwTaskExchangeFields() {
    static const TwSequence fields = MakeFields({u"TaskState",
                                                 u"CompletionPercentage",
                                                 u"StartDate",
                                                 u"DueDate",
                                                 u"CompletionDate",
                                                 u"CloseDate",
                                                 u"Uid",
                                                 u"OwnerVersion",
                                                 u"Type",
                                                 u"OwnerUid",
                                                 u"TimeZoneUid",
                                                 u"Title",
                                                 u"Description",
                                                 u"Priority",
                                                 u"AccessLevel",
                                                 u"State",
                                                 u"Archived",
                                                 u"Participants",
                                                 u"Attachments",
                                                 u"Links",
                                                 u"RelatedObjects",
                                                 u"Categories",
                                                 u"References"});
    return fields;
}

// Members are destroyed in reverse order, so the batch goes before the view it was opened on. Keep
// view declared first.
struct TwItemCursor::Import {
    ZepRef<ScheduleDataView> view;  // holds the calendar while the batch is open
    std::unique_ptr<TwStorageContainer::Batch> batch;
    uint32_t rows = 0;  // stored in the batch
};

// Tries to set up a batch for the rows that follow. On each early return import_ stays empty, and
// StoreRow then commits its rows without a batch.
void TwItemCursor::BeginImport() {
    XRemoteScheduleDataView* view = cursor_->GetView().Get();
    // A LocalDataView only wraps the view that can open a batch, so it is unwrapped before the
    // type test below.
    if (auto* client = dynamic_cast<LocalDataView*>(view))
        view = client->GetHeldView().Get();
    auto* local = dynamic_cast<ScheduleDataView*>(view);
    if (!local)
        return;  // a remote calendar takes each row in a transaction of its own
    auto import = std::make_shared<Import>();
    import->view = ZepRef<ScheduleDataView>(local);
    try {
        import->batch = local->OpenBatch(cursor_->GetContainer(), cursor_->GetCalendarUid());
    } catch (const ZepException&) {
        // Failing to open a batch does not fail the import; the exception is dropped and rows are
        // stored one at a time.
        return;
    }
    if (import->batch)
        import_ = std::move(import);
}

// Commits the batch and corrects the counters if that fails. With 10 rows in the batch, stored_ at
// 10 and failures_ at 1, a refused commit leaves stored_ at 0 and failures_ at 11. Without an open
// batch it returns at once, and the cached access answer stays valid.
void TwItemCursor::Finish() {
    if (!import_ || !import_->batch)
        return;
    const bool kept = import_->batch->Commit();
    // The count must be taken before import_ is released, as the correction below still needs it.
    const uint32_t rows = std::exchange(import_->rows, 0);
    import_.reset();
    accessChecked_ = false;  // a later row begins a transaction again
    if (kept || rows == 0)
        return;
    stored_ -= rows;
    // An earlier row's failure text takes precedence over this one.
    if (failures_ == 0)
        firstFailure_ = "the calendar file could not keep the imported items";
    failures_ += rows;
}

TwObject* TwItemCursor::NewRow() {
    if (!cursor_)
        return nullptr;
    cursor_->NewRow();
    return cursor_->GetCurrentRow();
}

// Returns true once the row is committed to the cursor, which inside a batch is still provisional
// until Finish. A missing cursor gives false without counting a failure; refusals and exceptions
// derived from the two caught types are counted.
bool TwItemCursor::StoreRow() {
    if (!cursor_)
        return false;
    std::string failure;
    try {
        // The rights layer drops, without an error, what the user may not insert: such rows are
        // refused here instead of being counted as stored.
        if (!accessChecked_) {
            // Set before the query, so that the rights are asked for once per run of rows, even if
            // the query throws.
            accessChecked_ = true;
            mayInsert_ = cursor_->GetView()->getContainerAccessMode(cursor_->GetContainer(),
                                                                    cursor_->GetCalendarUid()) != 0;
            if (mayInsert_)
                BeginImport();
        }
        if (mayInsert_) {
            cursor_->SetModified();
            cursor_->Commit();
            // Reached only if Commit did not throw, so both counters leave out failed rows.
            ++stored_;
            if (import_)
                ++import_->rows;
            return true;
        }
        failure = "the user may not add items to this calendar";
    } catch (const ZepException& e) {
        failure = e.GetTypeName().ToUtf8() + ": " + e.Message().ToUtf8();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // Only the first failure's text is kept; later ones just raise the count.
    if (failures_++ == 0)
        firstFailure_ = failure;
    return false;
}

// Gives an empty cursor when the configuration is of another type, the schedule service is not
// available, or opening throws a ZepException.
TwItemCursor TwOpenItemCursor(const ZepRef<ZepPropertySetFace>& uiConfiguration, bool events,
                              bool insert, bool clearFilter) {
    auto* set = dynamic_cast<TwPropertySet*>(uiConfiguration.Get());
    auto* ui = set ? dynamic_cast<TwUIConfiguration*>(set->GetObject()) : nullptr;
    if (!ui)
        return {};
    // A reference into the configuration object, so the changes below remain there after the call.
    // The existing filter stays in force unless clearFilter is set.
    TwCursorDescriptor& d = events ? ui->EventCursorDescriptor : ui->TaskCursorDescriptor;
    d.TimeZoneUid = u"UTC";
    d.Sorting.Clear();
    d.Grouping.Clear();
    if (clearFilter)
        d.Filter.Clear();
    d.Fields.Assign(events ? TwEventExchangeFields() : TwTaskExchangeFields());

    ZepRef<ZepInterface> manager = TwNewManager();
    ZepRef<DeskScheduleService> service =
        ZepQuery<DeskScheduleService>(manager.Get(), kZepIdScheduleService);
    if (!service)
        return {};
    ZepRef<TwPropertySet> descriptor = TwPropertySet::GetAdapter(&d, false);
    const ZepRef<ZepPropertySetFace> face(static_cast<ZepPropertySetFace*>(descriptor.Get()));
    try {
        return TwItemCursor(
            CursorOf(insert ? service->OpenAppendCursor(face) : service->OpenCursor(face)));
    } catch (const ZepException&) {
        return {};
    }
}

// Exceptions from the service are not caught here and reach the caller.
TwItemCursor TwOpenServiceCursor(TwService& service, const ZepString& containerName,
                                 const ZepString& containerUid, bool events,
                                 const TwSequence& filter) {
    service.SetTimeZone(u"UTC");
    TwSequence sorting(TwSortInfo::StaticClass());
    const TwSortInfo byTitle(u"Title", true);
    sorting.InsertCopy(0, &byTitle);
    const TwSequence grouping(TwSortInfo::StaticClass());
    return TwItemCursor(CursorOf(service.CreateCursor(
        containerName, containerUid, events ? TwEventExchangeFields() : TwTaskExchangeFields(),
        filter, sorting, grouping)));
}

TwItemCursor TwOpenViewCursor(ZepRef<XRemoteScheduleDataView> view, const ZepString& container,
                              const ZepString& calendarUid, bool events, bool insert,
                              const TwSequence& filter) {
    if (!view)
        return {};
    view->setTimeZone(u"UTC");
    const TwSequence& fields = events ? TwEventExchangeFields() : TwTaskExchangeFields();
    // An append cursor takes no filter, so the filter argument has no effect when inserting.
    if (insert)
        return TwItemCursor(TwCursor::MakeAppend(std::move(view), container, calendarUid, fields));
    const TwSequence none(TwSortInfo::StaticClass());
    return TwItemCursor(TwCursor::MakeSnapshot(std::move(view), container, calendarUid, fields,
                                               filter, none, none));
}
