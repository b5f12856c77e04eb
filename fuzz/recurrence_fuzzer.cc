// Recurrence rules and zones with any field values, as a stored file or a remote peer can
// carry them: every operation must end promptly, without a crash, and keep its promises (the
// occurrences lie in the window and on no exception; the last occurrence is not after the
// moment; the next is not before it).
//
// Input: three date-times (series start, window start, window end; each a packed date and a
// packed time, 32 bits little-endian), then the rule's fields: type selector, frequency,
// flags, month, day, weekday and week number, an optional end date, then weekdays and
// exception offsets until the input ends.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "objectmodel/recurrence/rulefields.h"
#include "objectmodel/recurrence/zoneperiods.h"

namespace {

class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Done() const { return pos_ >= size_; }
    uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(U8() | U8() << 8); }
    uint32_t U32() { return U16() | static_cast<uint32_t>(U16()) << 16; }
    DateTime Moment() {
        const CalDate date(U32());
        const ClockTime time(static_cast<int32_t>(U32()));
        return DateTime{date, time};
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

uint16_t Type(uint8_t selector, uint16_t raw) {
    static constexpr uint16_t kTypes[] = {1, 2, 3, 4, 20, 21};
    return selector % 8 < 6 ? kTypes[selector % 8] : raw;
}

[[noreturn]] void Broken() {
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    const DateTime start = in.Moment();
    const DateTime from = in.Moment();
    const DateTime to = in.Moment();

    TwRuleData rule;
    const uint8_t selector = in.U8();
    rule.type = Type(selector, in.U16());
    rule.frequency = in.U16();
    const uint8_t flags = in.U8();
    rule.onlyWeekDays = flags & 1;
    rule.byWeekDay = flags & 2;
    rule.month = in.U16();
    rule.dayOfMonth = in.U16();
    rule.weekDay = in.U16();
    rule.weekNumber = in.U16();
    if (flags & 4)
        rule.endDate = CalDate(in.U32());
    while (!in.Done() && rule.weekDays.size() < 64) {
        const uint8_t b = in.U8();
        if (b & 0x80)
            break;
        rule.weekDays.push_back(b);
    }
    while (!in.Done() && rule.exceptions.size() < 256)
        rule.exceptions.push_back(start.date + static_cast<int16_t>(in.U16()));

    const TwRuleView view = rule.View();
    std::vector<DateTime> out;
    TwVectorSink sink(out);
    TwRuleGetOccurrences(view, start, from, to, sink, 2000);
    for (const DateTime& o : out) {
        if (!o.date.IsValid() || o < from || o > to || o < start)
            Broken();
        if (std::find(rule.exceptions.begin(), rule.exceptions.end(), o.date) !=
            rule.exceptions.end())
            Broken();
        if (rule.endDate && o.date > *rule.endDate)
            Broken();
    }

    DateTime found;
    if (TwRuleGetNextOccurrence(view, start, from, found) && found < from)
        Broken();
    if (TwRuleGetLastOccurrence(view, start, to, found) && found > to)
        Broken();
    TwRuleIsWithinOccurrence(view, from, start, to);

    // The rule as the start of a zone period, beside a fixed one.
    const TwZonePeriod zone[] = {{start, 3600, nullptr},
                                 {from, static_cast<int16_t>(flags << 8) * 2, &view}};
    DateTime t = to;
    TwZoneLocalToUtc(zone, t);
    TwZoneUtcToLocal(zone, t);

    // Moving never adds a weekday that is already there.
    const uint16_t moved = static_cast<uint16_t>(from.date.DayOfWeek() + 1);
    const auto before = std::count(rule.weekDays.begin(), rule.weekDays.end(), moved);
    TwRuleMoveStartDate(rule, start.date, from.date);
    const auto after = std::count(rule.weekDays.begin(), rule.weekDays.end(), moved);
    if (after > std::max<decltype(before)>(before, 1))
        Broken();
    return 0;
}
