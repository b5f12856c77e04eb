#include "datastore/occurrenceid.h"

#include <algorithm>
#include <cstdint>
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
    std::u16string text(uid.View());
    text.reserve(text.size() + 20);
    for (uint32_t number : {start.date.Packed(), static_cast<uint32_t>(start.time.Packed())}) {
        char16_t digits[10];
        size_t n = 0;
        do {
            digits[n++] = static_cast<char16_t>(u'0' + number % 10);
            number /= 10;
        } while (number != 0);
        text.push_back(u'\\');
        while (n > 0)
            text.push_back(digits[--n]);
    }
    id = ZepString(std::move(text));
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
