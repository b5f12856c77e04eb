/*
 * Turns date-times and signed second counts into compact text, and reads date-times back from it.
 * Parsing starts from the current moment and walks a table of fixed character positions,
 * overwriting one field per entry, so a short text leaves the later fields at their current
 * values.
 */
#include "objectmodel/datetimetext.h"

#include <cstdio>

namespace {

// The decimal number in text[from, from + length), cut at the end of the text. Nothing when
// the text does not reach the field; an invalid marker when a character is not a digit.
struct Field {
    bool present = false;
    bool valid = true;
    int value = 0;
};

// A field that the text cuts short still counts as present: in "1998122" the two-digit field at 6
// yields 2.
Field ReadField(std::string_view text, size_t from, size_t length) {
    Field f;
    if (from >= text.size())
        return f;
    f.present = true;
    for (size_t i = from; i < from + length && i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            f.valid = false;
            return f;
        }
        f.value = f.value * 10 + (c - '0');
    }
    return f;
}

}  // namespace

std::string TwFormatDateTimeText(const DateTime& value) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d", value.date.Year(),
                  value.date.Month(), value.date.Day(), value.time.Hours(), value.time.Minutes(),
                  value.time.Seconds());
    return text;
}

std::string TwFormatDurationText(const TwDuration& value) {
    // Every sign other than 1 is written as a minus, also before zero seconds.
    std::string text(1, value.sign == 1 ? '+' : '-');
    text += std::to_string(value.seconds);
    return text;
}

DateTime TwParseDateTimeText(std::string_view text) {
    DateTime result = DateTime::Now();
    result.time.SetHundredths(0);
    struct Slot {
        size_t from;
        size_t length;
        void (*apply)(DateTime&, int);
    };
    static constexpr Slot kSlots[] = {
        {0, 4, [](DateTime& d, int v) { d.date.SetYear(v); }},
        {4, 2, [](DateTime& d, int v) { d.date.SetMonth(v); }},
        {6, 2, [](DateTime& d, int v) { d.date.SetDay(v); }},
        {9, 2, [](DateTime& d, int v) { d.time.SetHours(v); }},
        {11, 2, [](DateTime& d, int v) { d.time.SetMinutes(v); }},
        {13, 2, [](DateTime& d, int v) { d.time.SetSeconds(v); }},
    };
    for (const Slot& slot : kSlots) {
        const Field f = ReadField(text, slot.from, slot.length);
        if (!f.present)
            continue;
        if (!f.valid)
            return DateTime{};
        slot.apply(result, f.value);
    }
    // Validity is judged on the finished value, not per slot: whether a day exists depends on the
    // month and year set with it.
    if (!result.date.IsValid() || !result.time.IsValid())
        return DateTime{};
    return result;
}
