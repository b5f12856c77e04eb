#include "datastore/occurrenceid.h"

#include <algorithm>
#include <cstdint>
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

}  // namespace

void TwMakeOccurrenceId(ZepString& id, const ZepString& uid, const DateTime& start) {
    // The two numbers are written backwards from the end of a buffer, two digits at a time,
    // then the text is made in one piece straight into its own units.
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char16_t tail[2 * 11];
    char16_t* at = std::end(tail);
    for (uint32_t number : {static_cast<uint32_t>(start.time.Packed()), start.date.Packed()}) {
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
        *--at = u'\\';
    }
    const std::u16string_view head = uid.View();
    const std::u16string_view numbers(at, static_cast<size_t>(std::end(tail) - at));
    id = ZepString::Build(head.size() + numbers.size(), [&](char16_t* units) {
        std::copy(numbers.begin(), numbers.end(), std::copy(head.begin(), head.end(), units));
    });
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
