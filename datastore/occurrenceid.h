// Occurrence ids. On the "Recurring.Client.Rights" chain every occurrence of a recurring event
// is an object of its own, named by the event's Uid, a backslash, its start date as the packed
// date (yyyymmdd) and a backslash and its start time as the packed time (hhmmsscc), both
// unsigned decimal numbers, in the viewer's time zone. Event Uids hold no backslash.
//
//   ZepString id;
//   TwMakeOccurrenceId(id, u"4711", DateTime{CalDate(1998, 12, 5), ClockTime(9, 30)});
//   // id == u"4711\\19981205\\9300000"
//   ZepString uid;
//   DateTime start;
//   TwSplitOccurrenceId(id, uid, &start);       // true, uid == u"4711"
#pragma once

#include "platform/base/datetime.h"
#include "platform/obj/zepstring.h"

void TwMakeOccurrenceId(ZepString& id, const ZepString& uid, const DateTime& start);

// The ids of one series' occurrences one after another, the digits of a time written once for
// the occurrences that share it.
class TwOccurrenceIds {
  public:
    explicit TwOccurrenceIds(const ZepString& uid) : uid_(uid) {}
    // The id of the occurrence at `start`, as TwMakeOccurrenceId makes it, its allocation also
    // holding `tailBytes` bytes from `tail` on, aligned for any object, that live until the
    // id's last copy goes (ZepString::BuildWithTail); `tail` is null when the Uid is empty and
    // so the id has no allocation.
    void Make(ZepString& id, const DateTime& start, size_t tailBytes, void*& tail);
    // The same id made in memory of `arena` (ZepString::BuildIn), with no room after it; an id
    // of an empty Uid has an allocation of its own.
    void Make(ZepString& id, const DateTime& start, ZepBatchArena& arena);

  private:
    // Writes the id through `build(length, fill)`, which makes a text of `length` units that
    // `fill(units)` writes.
    template <class Build>
    void Write(ZepString& id, const DateTime& start, Build&& build);

    ZepString uid_;
    // After the Uid, for dates of eight digits: a backslash, the date's digits, a backslash and
    // the time's digits, of the last id made (none yet: haveTail_ false).
    bool haveTail_ = false;
    uint32_t date_ = 0;
    uint32_t time_ = 0;
    char16_t tail_[20] = {};
    size_t tailLength_ = 0;
};

// True, with `uid` the first part and `start` (when given) the two numbers, when `id` has
// exactly three parts; otherwise `uid` becomes `id`, `start` stays as it is and the answer is
// false. A part that is no number reads as far as it has digits (none: 0).
bool TwSplitOccurrenceId(const ZepString& id, ZepString& uid, DateTime* start);

// The part of `id` before its first backslash: the Uid of the stored object an id names.
ZepString TwPlainUid(const ZepString& id);
// Whether TwPlainUid(id) equals `uid`, without making a text.
bool TwHasPlainUid(const ZepString& id, const ZepString& uid);
