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

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/base/datetime.h"
#include "platform/obj/zepstring.h"

void TwMakeOccurrenceId(ZepString& id, const ZepString& uid, const DateTime& start);

// The ids of one series' occurrences one after another, the digits of a time written once for
// the occurrences that share it.
class TwOccurrenceIds {
  public:
    explicit TwOccurrenceIds(const ZepString& uid);
    // The id of the occurrence at `start`, as TwMakeOccurrenceId makes it, in two steps, for a
    // maker that keeps it in memory of its own (ZepString::BuildInPart): its length, then Fill
    // writes its units. Inline for the next start of a run in the same month at the same time.
    size_t Prepare(const DateTime& start) {
        const uint32_t date = start.date.Packed();
        const auto time = static_cast<uint32_t>(start.time.Packed());
        if (haveTail_ && time == time_ && date - month_ < 100) [[likely]] {
            if (date != date_) {
                day_ = kDayDigits[date - month_];
                date_ = date;
            }
            return uidLength_ + tailLength_;
        }
        return PrepareOtherwise(date, time);
    }
    // The units of the id Prepare was last asked for.
    void Fill(char16_t* units) const {
        if (tailAt_ != 0 || uidLength_ == 0) {  // the Uid and the tail in one piece
            CopyUnits(units, units_, uidLength_ + tailLength_);
        } else {
            CopyUnits(units, uid_.View().data(), uidLength_);
            CopyUnits(units + uidLength_, units_, tailLength_);
        }
        if (haveTail_)
            std::memcpy(units + uidLength_ + 7, &day_, sizeof(day_));
    }

    // The most units of an id after its Uid: a backslash, a date of up to ten digits, a
    // backslash and a time of up to ten.
    static constexpr size_t kTail = 22;

  private:
    size_t PrepareOtherwise(uint32_t date, uint32_t time);
    // Copies the `count` units of a short text (an id's part) with a few fixed-size moves instead
    // of a library call: ids are made by the ten thousand, each a few dozen units.
    static void CopyUnits(char16_t* to, const char16_t* from, size_t count) {
        auto* d = reinterpret_cast<unsigned char*>(to);
        const auto* s = reinterpret_cast<const unsigned char*>(from);
        const size_t n = count * sizeof(char16_t);
        if (n > 64) {
            std::memcpy(d, s, n);
        } else if (n >= 16) {  // the first 16, the next ones if needed, and the last 16
            std::memcpy(d, s, 16);
            if (n > 32)
                std::memcpy(d + 16, s + 16, 16);
            if (n > 48)
                std::memcpy(d + 32, s + 32, 16);
            std::memcpy(d + n - 16, s + n - 16, 16);
        } else if (n >= 8) {
            std::memcpy(d, s, 8);
            std::memcpy(d + n - 8, s + n - 8, 8);
        } else if (n >= 4) {
            std::memcpy(d, s, 4);
            std::memcpy(d + n - 4, s + n - 4, 4);
        } else if (n != 0) {
            std::memcpy(d, s, 2);
        }
    }

    // The two digits of each number below 100, as the units of an id hold them in memory.
    struct DayDigits {
        char16_t units[2];
    };
    static constexpr auto kDayDigits = [] {
        std::array<DayDigits, 100> digits{};
        for (size_t n = 0; n < digits.size(); ++n)
            digits[n] = {
                {static_cast<char16_t>(u'0' + n / 10), static_cast<char16_t>(u'0' + n % 10)}};
        return digits;
    }();

    // Uids up to this many units are kept in `units_` ahead of the tail, so that an id is
    // copied in one piece.
    static constexpr size_t kKeptUid = 44;

    ZepString uid_;
    size_t uidLength_ = 0;
    // After the Uid: a backslash, the date's digits, a backslash and the time's digits, of the
    // last id Prepare made, from units_ + tailAt_ on: after a copy of the Uid when it is kept
    // (tailAt_ its length), else at the start. For a date of eight digits (haveTail_) the
    // digits of its month (month_, the packed date of its day 0) and of the time (time_) are
    // kept for the next. The day's digits are then day_'s: Prepare sets them there alone, as
    // the units, read in wide moves right after, would wait for a narrow write into them to
    // land first.
    bool haveTail_ = false;
    DayDigits day_{};
    uint32_t date_ = 0;
    uint32_t month_ = 0;
    uint32_t year_ = 0;  // month_ with its month too at 0
    uint32_t time_ = 0;
    size_t tailAt_ = 0;
    size_t tailLength_ = 0;
    char16_t units_[kKeptUid + kTail];
};

// True, with `uid` the first part and `start` (when given) the two numbers, when `id` has
// exactly three parts; otherwise `uid` becomes `id`, `start` stays as it is and the answer is
// false. A part that is no number reads as far as it has digits (none: 0).
bool TwSplitOccurrenceId(const ZepString& id, ZepString& uid, DateTime* start);

// The part of `id` before its first backslash: the Uid of the stored object an id names.
ZepString TwPlainUid(const ZepString& id);
// Whether TwPlainUid(id) equals `uid`, without making a text.
bool TwHasPlainUid(const ZepString& id, const ZepString& uid);
