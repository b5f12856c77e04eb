// The cursors through which the exchange reads and writes items: one container of events or
// tasks of one calendar, times in UTC, no sorting or grouping of its own, exactly the item
// properties the exchange handles. Items are written through the data view with the rights of
// the user logged in on it; a refused or failed store is counted, not lost silently.
//
//   TwItemCursor cursor = TwOpenItemCursor(uiConfiguration, true, true, true);
//   TwVCalendarConverter c(0);
//   c.ParseMemory(text.data(), text.size());
//   c.ReadEvents(cursor);
//   cursor.GetStoreFailures();   // rows the calendar refused
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "datastore/twcursor.h"
#include "objectmodel/twsequence.h"

class TwService;
class ZepPropertySetFace;

class ScheduleDataView;

// The exchange field lists (UString sequences), in their fixed order.
const TwSequence& TwEventExchangeFields();
const TwSequence& TwTaskExchangeFields();

class TwItemCursor {
  public:
    TwItemCursor() = default;
    explicit TwItemCursor(ZepRef<TwCursor> cursor) : cursor_(std::move(cursor)) {}

    explicit operator bool() const { return cursor_ != nullptr; }
    TwCursor* Get() const { return cursor_.Get(); }

    // Every row, however many (the cursor's wide count and index).
    size_t GetRowCount() const { return cursor_ ? cursor_->GetRowCountWide() : 0; }
    void MoveTo(size_t index) {
        if (cursor_)
            cursor_->MoveToWide(index);
    }
    // A new default row; the caller gives it its Uid.
    TwObject* NewRow();
    TwObject* CurrentRow() const { return cursor_ ? cursor_->GetCurrentRow() : nullptr; }
    // Sends the new row to the calendar. False, with the reason kept, when the store refused
    // it with an error or the user may not add items to the container at all. On a calendar
    // of this process the rows go into one transaction until Finish, and the calendar's
    // listeners hear of them then.
    bool StoreRow();
    // Ends the rows' transaction. Rows it could not keep are not kept at all and count as
    // failures instead of stored ones. The importers call it when they are done; the last
    // copy of the cursor does when it goes.
    void Finish();

    uint32_t GetStored() const { return stored_; }
    uint32_t GetStoreFailures() const { return failures_; }
    const std::string& GetFirstFailure() const { return firstFailure_; }

  private:
    struct Import;
    // The open transaction of a calendar of this process, begun with the first row.
    void BeginImport();

    ZepRef<TwCursor> cursor_;
    std::shared_ptr<Import> import_;  // shared by the copies
    bool accessChecked_ = false;
    bool mayInsert_ = false;
    uint32_t stored_ = 0;
    uint32_t failures_ = 0;
    std::string firstFailure_;
};

// Over a frame's UI configuration (a property set of a TwUIConfiguration): its event or task
// descriptor is changed in place to UTC, no sorting or grouping, the exchange fields, and with
// `clearFilter` no filter; an insert cursor or a reading cursor through the schedule manager.
// Empty when the configuration lacks the descriptor or no cursor can be made.
TwItemCursor TwOpenItemCursor(const ZepRef<ZepPropertySetFace>& uiConfiguration, bool events,
                              bool insert, bool clearFilter);

// A reading cursor over the container's items that match `filter` (TwPropertyQuery), sorted
// by Title, through a schedule service; the service's time zone is set to UTC.
TwItemCursor TwOpenServiceCursor(TwService& service, const ZepString& containerName,
                                 const ZepString& containerUid, bool events,
                                 const TwSequence& filter);

// The same cursors straight on a data view (for callers that hold one, and tests).
TwItemCursor TwOpenViewCursor(ZepRef<XRemoteScheduleDataView> view, const ZepString& container,
                              const ZepString& calendarUid, bool events, bool insert,
                              const TwSequence& filter);
