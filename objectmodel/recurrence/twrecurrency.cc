/*
 * Connects the stored recurrence record to the rule arithmetic, which knows nothing of records or
 * sequences. A query takes a snapshot of the fields and hands its view to the arithmetic; calls
 * that yield a list append through a sink and do nothing if the target sequence holds another
 * element type. Moving the start date has to change the rule, so the fields are copied out as
 * plain data, altered and written back.
 */
#include "objectmodel/recurrence/twrecurrency.h"

#include <array>
#include <vector>

#include "objectmodel/datetypes.h"

TW_DEFINE_RECORD_CLASS(TwRecurrency, u"TwRecurrency", TwRecurrency::kVersion)

namespace {

// Elements of a sequence in one contiguous block: on the stack for the usual few.
template <class T, size_t N>
class Flat {
  public:
    // The arithmetic reads spans, while a sequence gives its elements by index, so they are
    // copied. Up to N stay in the inline array; with N = 8 the seven weekdays fit, and a ninth
    // entry moves the whole list to the heap.
    explicit Flat(const TwSequence& sequence) {
        const size_t n = sequence.GetLength();
        T* block = inline_.data();
        if (n > N) {
            heap_.resize(n);
            block = heap_.data();
        }
        for (size_t i = 0; i < n; ++i)
            block[i] = sequence.At<T>(i);
        view_ = std::span<const T>(block, n);
    }
    // The view points into this object's own array, so a copied object would still look at the
    // elements of the first.
    Flat(const Flat&) = delete;
    Flat& operator=(const Flat&) = delete;

    std::span<const T> View() const { return view_; }

  private:
    std::array<T, N> inline_{};
    std::vector<T> heap_;
    std::span<const T> view_;
};

// The record's fields as the arithmetic reads them, for the length of one call.
class RuleSnapshot {
  public:
    explicit RuleSnapshot(const TwRecurrency& r)
        : weekDays_(r.WeekDays), exceptions_(r.Exceptions) {
        view_.type = r.Type;
        view_.frequency = r.Frequency;
        view_.onlyWeekDays = r.OnlyWeekDays != 0;
        view_.byWeekDay = r.ByWeekDay != 0;
        view_.weekDays = weekDays_.View();
        // The optional gives an untyped pointer; the cast relies on the constructor having set its
        // type to a date.
        if (r.EndDate.HasValue())
            view_.endDate = *static_cast<const CalDate*>(r.EndDate.Get());
        view_.exceptions = exceptions_.View();
        view_.dayOfMonth = r.DayOfMonth;
        view_.month = r.Month;
        view_.weekDay = r.WeekDay;
        view_.weekNumber = r.WeekNumber;
    }

    const TwRuleView& View() const { return view_; }

  private:
    Flat<uint16_t, 8> weekDays_;
    Flat<CalDate, 16> exceptions_;
    TwRuleView view_;
};

// Appends to a sequence of DateTime; anything else receives nothing.
class SequenceSink final : public TwRuleSink {
  public:
    explicit SequenceSink(TwSequence& sequence) : sequence_(sequence) {}
    // InsertCopy takes a bare address and can't see what it points to, so the element type must be
    // checked before the first Append. Types are compared by their single instance.
    bool Usable() const { return sequence_.GetElementType() == TwDateTimeType::Instance(); }
    // Entries that were in the sequence before the call count too: with 3 present, a maximum of 10
    // leaves room for 7 before the limit is reached.
    size_t Count() const override { return sequence_.GetLength(); }
    void Append(const DateTime& occurrence) override {
        sequence_.InsertCopy(sequence_.GetLength(), &occurrence);
    }

  private:
    TwSequence& sequence_;
};

// T must be the sequence's element type, since the elements are passed by address. The old
// contents are dropped first, so an empty list empties the sequence.
template <class T>
void AssignList(TwSequence& target, const std::vector<T>& values) {
    target.Clear();
    for (const T& v : values)
        target.InsertCopy(target.GetLength(), &v);
}

// Returns an owning copy, which stays valid when the sequence changes; T must match the element
// type here as well.
template <class T>
std::vector<T> ListOf(const TwSequence& sequence) {
    std::vector<T> out;
    out.reserve(sequence.GetLength());
    for (size_t i = 0; i < sequence.GetLength(); ++i)
        out.push_back(sequence.At<T>(i));
    return out;
}

}  // namespace

// These two are declared without an element type, so they get it here. The casts to CalDate
// elsewhere in this file depend on it.
TwRecurrency::TwRecurrency()
    : EndDate(TwDateType::Instance()), Exceptions(TwDateType::Instance()) {}

// Each entry ties a name to an offset and a type. The type must describe what lies at that offset,
// so a field that changes its type must change here too.
void TwRecurrency::RegisterProperties(TwObjectClass& c) {
    const TwType* uint16 = TwUInt16Type::Instance();
    const TwType* flag = TwBoolType::Instance();
    const TwType* date = TwDateType::Instance();
    c.AddProperty(u"Type", TW_OFFSET_OF(TwRecurrency, Type), uint16);
    c.AddProperty(u"Frequency", TW_OFFSET_OF(TwRecurrency, Frequency), uint16);
    c.AddProperty(u"OnlyWeekDays", TW_OFFSET_OF(TwRecurrency, OnlyWeekDays), flag);
    c.AddProperty(u"WeekDays", TW_OFFSET_OF(TwRecurrency, WeekDays), uint16->GetSequenceType());
    c.AddProperty(u"ByWeekDay", TW_OFFSET_OF(TwRecurrency, ByWeekDay), flag);
    c.AddProperty(u"EndDate", TW_OFFSET_OF(TwRecurrency, EndDate), date->GetOptionalType());
    c.AddProperty(u"Exceptions", TW_OFFSET_OF(TwRecurrency, Exceptions), date->GetSequenceType());
    c.AddProperty(u"DayOfMonth", TW_OFFSET_OF(TwRecurrency, DayOfMonth), uint16);
    c.AddProperty(u"Month", TW_OFFSET_OF(TwRecurrency, Month), uint16);
    c.AddProperty(u"WeekDay", TW_OFFSET_OF(TwRecurrency, WeekDay), uint16);
    c.AddProperty(u"WeekNumber", TW_OFFSET_OF(TwRecurrency, WeekNumber), uint16);
}

void TwRecurrency::GetOccurrences(const DateTime& seriesStart, const DateTime& from,
                                  const DateTime& to, TwSequence& result, uint16_t max) const {
    // The type is checked before the snapshot, so an unsuitable target costs no copying and stays
    // as it was.
    SequenceSink sink(result);
    if (!sink.Usable())
        return;
    const RuleSnapshot rule(*this);
    TwRuleGetOccurrences(rule.View(), seriesStart, from, to, sink, max);
}

bool TwRecurrency::GetNextOccurrence(const DateTime& seriesStart, const DateTime& at,
                                     DateTime& out) const {
    const RuleSnapshot rule(*this);
    return TwRuleGetNextOccurrence(rule.View(), seriesStart, at, out);
}

bool TwRecurrency::GetLastOccurrence(const DateTime& seriesStart, const DateTime& at,
                                     DateTime& out) const {
    const RuleSnapshot rule(*this);
    return TwRuleGetLastOccurrence(rule.View(), seriesStart, at, out);
}

bool TwRecurrency::IsWithinOccurrence(const DateTime& at, const DateTime& seriesStart,
                                      const DateTime& seriesEnd) const {
    const RuleSnapshot rule(*this);
    return TwRuleIsWithinOccurrence(rule.View(), at, seriesStart, seriesEnd);
}

// A snapshot is read-only, so this goes through TwRuleData, which owns its lists. All fields are
// written back, including those the move left alone.
void TwRecurrency::MoveStartDate(CalDate oldStart, CalDate newStart) {
    TwRuleData rule = ToRuleData();
    TwRuleMoveStartDate(rule, oldStart, newStart);
    AssignRuleData(rule);
}

// A walk starts with this period, moves on with NextPeriod and collects with ExpandPeriod. Each of
// these calls copies the weekdays and exceptions again, whereas GetOccurrences copies them once
// for the whole range.
DateTime TwRecurrency::GetPeriodStart(const DateTime& seriesStart, const DateTime& at) const {
    const RuleSnapshot rule(*this);
    return TwRuleGetPeriodStart(rule.View(), seriesStart, at);
}

void TwRecurrency::NextPeriod(DateTime& period) const {
    const RuleSnapshot rule(*this);
    TwRuleNextPeriod(rule.View(), period);
}

void TwRecurrency::ExpandPeriod(const DateTime& period, const DateTime& from, const DateTime& to,
                                TwSequence& result) const {
    SequenceSink sink(result);
    if (!sink.Usable())
        return;
    const RuleSnapshot rule(*this);
    TwRuleExpandPeriod(rule.View(), period, from, to, sink);
}

void TwRecurrency::AddOccurrence(const DateTime& candidate, TwSequence& result) const {
    SequenceSink sink(result);
    if (!sink.Usable())
        return;
    const RuleSnapshot rule(*this);
    TwRuleAddOccurrence(rule.View(), candidate, sink);
}

// Takes the same fields as RuleSnapshot but owns them, so the result may outlive the record. A
// field added to the rule has to be added in both places and in AssignRuleData.
TwRuleData TwRecurrency::ToRuleData() const {
    TwRuleData r;
    r.type = Type;
    r.frequency = Frequency;
    r.onlyWeekDays = OnlyWeekDays != 0;
    r.byWeekDay = ByWeekDay != 0;
    r.weekDays = ListOf<uint16_t>(WeekDays);
    if (EndDate.HasValue())
        r.endDate = *static_cast<const CalDate*>(EndDate.Get());
    r.exceptions = ListOf<CalDate>(Exceptions);
    r.dayOfMonth = DayOfMonth;
    r.month = Month;
    r.weekDay = WeekDay;
    r.weekNumber = WeekNumber;
    return r;
}

// Replaces the whole rule, lists included; nothing is merged with what the record held.
void TwRecurrency::AssignRuleData(const TwRuleData& r) {
    Type = r.type;
    Frequency = r.frequency;
    OnlyWeekDays = r.onlyWeekDays ? 1 : 0;
    ByWeekDay = r.byWeekDay ? 1 : 0;
    AssignList(WeekDays, r.weekDays);
    // The address is that of the CalDate inside the optional, matching the type set in the
    // constructor; a rule without a last date passes null.
    EndDate.Set(r.endDate ? &*r.endDate : nullptr);
    AssignList(Exceptions, r.exceptions);
    DayOfMonth = r.dayOfMonth;
    Month = r.month;
    WeekDay = r.weekDay;
    WeekNumber = r.weekNumber;
}
