#include "datastore/occurrenceid.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace {

// Leading decimal digits; saturates instead of overflowing.
uint32_t ReadNumber(std::u16string_view text) {
    uint64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + static_cast<uint64_t>(c - u'0');
        if (value > UINT32_MAX)
            return UINT32_MAX;
    }
    return static_cast<uint32_t>(value);
}

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal digits of `number` (no leading zeros) from `out` on; how many.
size_t WriteDecimal(uint32_t number, char16_t* out) {
    size_t digits = 1;
    for (uint32_t rest = number; rest >= 10; rest /= 10)
        ++digits;
    char16_t* at = out + digits;
    while (number >= 100) {
        const uint32_t pair = number % 100;
        number /= 100;
        *--at = static_cast<char16_t>(kPairs[2 * pair + 1]);
        *--at = static_cast<char16_t>(kPairs[2 * pair]);
    }
    if (number >= 10) {
        *--at = static_cast<char16_t>(kPairs[2 * number + 1]);
        *--at = static_cast<char16_t>(kPairs[2 * number]);
    } else {
        *--at = static_cast<char16_t>(u'0' + number);
    }
    return digits;
}

}  // namespace

void TwMakeOccurrenceId(ZepString& id, const ZepString& uid, const DateTime& start) {
    // Made in one piece straight into the text's own units.
    char16_t numbers[2 * 11];
    size_t length = 0;
    numbers[length++] = u'\\';
    length += WriteDecimal(start.date.Packed(), numbers + length);
    numbers[length++] = u'\\';
    length += WriteDecimal(static_cast<uint32_t>(start.time.Packed()), numbers + length);
    const std::u16string_view head = uid.View();
    id = ZepString::Build(head.size() + length, [&](char16_t* units) {
        std::copy(numbers, numbers + length, std::copy(head.begin(), head.end(), units));
    });
}

TwOccurrenceIds::TwOccurrenceIds(const ZepString& uid) : uid_(uid), uidLength_(uid.Length()) {
    if (uidLength_ <= kKeptUid) {
        const std::u16string_view head = uid_.View();
        std::copy(head.begin(), head.end(), units_);
        tailAt_ = uidLength_;
    }
}

size_t TwOccurrenceIds::PrepareOtherwise(uint32_t date, uint32_t time) {
    char16_t* const tail = units_ + tailAt_;
    // Mostly another month of the same year at the same time (as a monthly rule's starts come):
    // its month's pair alone. A kept tail's year has four digits, so the date has eight.
    if (const uint32_t inYear = date - year_; haveTail_ && time == time_ && inYear < 10000) {
        const uint32_t month = inYear / 100;
        std::memcpy(tail + 5, &kDayDigits[month], sizeof(DayDigits));
        date_ = date;
        day_ = kDayDigits[inYear - month * 100];
        month_ = year_ + month * 100;
        return uidLength_ + tailLength_;
    }
    // A date of years 1000 to 9999 has eight digits, four pairs; a kept tail has only the pairs
    // that changed written again, and the day's pair is Fill's, from day_.
    if (date < 10000000 || date > 99999999) {
        tail[0] = u'\\';
        size_t length = 1 + WriteDecimal(date, tail + 1);
        tail[length++] = u'\\';
        tailLength_ = length + WriteDecimal(time, tail + length);
        haveTail_ = false;
        return uidLength_ + tailLength_;
    }
    // Each pair in one move of its two units.
    const auto writePair = [tail](size_t at, uint32_t pair) {
        std::memcpy(tail + at, &kDayDigits[pair], sizeof(DayDigits));
    };
    if (!haveTail_) {
        tail[0] = u'\\';
        writePair(1, date / 1000000);
        writePair(3, date / 10000 % 100);
        writePair(5, date / 100 % 100);
        writePair(7, date % 100);
    } else if (date - month_ >= 100) {
        // Another month: the year's pairs only when the year changed too, and never the day's.
        if (date / 10000 != month_ / 10000) {
            writePair(1, date / 1000000);
            writePair(3, date / 10000 % 100);
        }
        writePair(5, date / 100 % 100);
    }
    if (!haveTail_ || time != time_) {
        tail[9] = u'\\';
        tailLength_ = 10 + WriteDecimal(time, tail + 10);
        time_ = time;
    }
    date_ = date;
    day_ = kDayDigits[date % 100];
    month_ = date / 100 * 100;
    year_ = date / 10000 * 10000;
    haveTail_ = true;
    return uidLength_ + tailLength_;
}

bool TwSplitOccurrenceId(const ZepString& id, ZepString& uid, DateTime* start) {
    const std::u16string_view text = id.View();
    const size_t first = text.find(u'\\');
    const size_t second = first == std::u16string_view::npos ? first : text.find(u'\\', first + 1);
    if (second == std::u16string_view::npos ||
        text.find(u'\\', second + 1) != std::u16string_view::npos) {
        uid = id;
        return false;
    }
    if (start) {
        start->date = CalDate(ReadNumber(text.substr(first + 1, second - first - 1)));
        start->time = ClockTime(static_cast<int32_t>(
            std::min<uint32_t>(ReadNumber(text.substr(second + 1)), INT32_MAX)));
    }
    uid = ZepString(text.substr(0, first));
    return true;
}

ZepString TwPlainUid(const ZepString& id) {
    const std::u16string_view text = id.View();
    const size_t first = text.find(u'\\');
    return first == std::u16string_view::npos ? id : ZepString(text.substr(0, first));
}

bool TwHasPlainUid(const ZepString& id, const ZepString& uid) {
    const std::u16string_view text = id.View();
    return text.substr(0, text.find(u'\\')) == uid.View();
}
