#include "exchange/vcalendar/itemcursor.h"

#include "datastore/twmanager.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/propertyset.h"
#include "objectmodel/stringtypes.h"
#include "options/browserconfig.h"
#include "options/cursordescriptors.h"
#include "platform/desk/deskschedule.h"
#include "platform/zep/zepexception.h"

namespace {

TwSequence MakeFields(std::initializer_list<const char16_t*> names) {
    TwSequence s(TwUStringType::Instance());
    for (const char16_t* n : names) {
        const ZepString name(n);
        s.InsertCopy(s.GetLength(), &name);
    }
    return s;
}

ZepRef<TwCursor> CursorOf(const ZepRef<ZepInterface>& navigation) {
    return ZepRef<TwCursor>(dynamic_cast<TwCursor*>(navigation.Get()));
}

}  // namespace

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

TwObject* TwItemCursor::NewRow() {
    if (!cursor_)
        return nullptr;
    cursor_->NewRow();
    return cursor_->GetCurrentRow();
}

size_t TwItemCursor::CountItems() const {
    TwSequence names(TwPropertyName::StaticClass());
    static_cast<TwPropertyName*>(names.InsertNew(0))->PropertyName = u"Uid";
    return cursor_->GetView()
        ->query(cursor_->GetContainer(), cursor_->GetCalendarUid(), TwPropertySetQuery(), names)
        .GetLength();
}

bool TwItemCursor::StoreRow() {
    if (!cursor_)
        return false;
    std::string failure;
    try {
        if (sent_ == 0 && refused_ == 0)
            before_ = CountItems();
        cursor_->SetModified();
        cursor_->Commit();
        ++sent_;
        return true;
    } catch (const ZepException& e) {
        failure = e.GetTypeName().ToUtf8() + ": " + e.Message().ToUtf8();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (refused_++ == 0)
        firstFailure_ = failure;
    return false;
}

void TwItemCursor::Settle() const {
    if (settledAt_ == sent_ + refused_)
        return;
    settledAt_ = sent_ + refused_;
    uint32_t arrived = sent_;
    if (cursor_ && sent_ != 0) {
        try {
            const size_t after = CountItems();
            arrived = static_cast<uint32_t>(
                std::min<size_t>(sent_, after > before_ ? after - before_ : 0));
        } catch (const std::exception&) {
        }
    }
    stored_ = arrived;
    failures_ = refused_ + (sent_ - arrived);
    if (refused_ == 0 && failures_ != 0)
        firstFailure_ = "the calendar did not accept " + std::to_string(failures_) + " items";
}

uint32_t TwItemCursor::GetStored() const {
    Settle();
    return stored_;
}

uint32_t TwItemCursor::GetStoreFailures() const {
    Settle();
    return failures_;
}

const std::string& TwItemCursor::GetFirstFailure() const {
    Settle();
    return firstFailure_;
}

TwItemCursor TwOpenItemCursor(const ZepRef<ZepPropertySetFace>& uiConfiguration, bool events,
                              bool insert, bool clearFilter) {
    auto* set = dynamic_cast<TwPropertySet*>(uiConfiguration.Get());
    auto* ui = set ? dynamic_cast<TwUIConfiguration*>(set->GetObject()) : nullptr;
    if (!ui)
        return {};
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
    if (insert)
        return TwItemCursor(TwCursor::MakeAppend(std::move(view), container, calendarUid, fields));
    const TwSequence none(TwSortInfo::StaticClass());
    return TwItemCursor(TwCursor::MakeSnapshot(std::move(view), container, calendarUid, fields,
                                               filter, none, none));
}
