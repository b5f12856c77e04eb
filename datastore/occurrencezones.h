// TwOccurrenceZones: the conversion of a series' occurrences from the local time of the
// series' zone to the viewer's, with exactly the answers of the zones' own conversion
// (TwTimeZone::LocalToUtc, then UtcToLocal, each applied to a moment only), made cheap for the
// many occurrences of one series:
//  - zones whose periods each begin at one fixed moment convert in whole seconds, without a
//    date-time per step;
//  - a period that begins again at every occurrence of a rule has its beginnings walked once
//    for a stretch of time and looked up afterwards, instead of a walk per conversion.
// The zones must not change while the object lives (it is made for one evaluation of a series);
// the walks can be kept across the series of one answer in a Walks object.
// ConvertValue serves the layers, which convert each stored date on its own.
//
//   TwOccurrenceZones::Walks walks;              // for one answer
//   const TwOccurrenceZones zones(seriesZone, viewZone, &walks);
//   DateTime start, end;
//   if (!zones.ConvertWholeSeconds(local, duration, start, end)) {
//       start = local; ...; zones.Convert(start);
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/base/datetime.h"

class TwTimeZone;

class TwOccurrenceZones {
    class Periods;

  public:
    // The walked periods of zones, shared by the conversions that are given it; the zones must
    // not change while it lives.
    class Walks {
      public:
        Walks();
        ~Walks();
        // Everything walked, should a zone have changed meanwhile.
        void Forget();

      private:
        friend class TwOccurrenceZones;
        std::vector<std::pair<const TwTimeZone*, std::unique_ptr<Periods>>> zones_;
    };

    // From local times of `from` to local times of `to`; a null zone is universal time.
    // `walks` (may be null) must outlive the object.
    TwOccurrenceZones(const TwTimeZone* from, const TwTimeZone* to, Walks* walks = nullptr);
    ~TwOccurrenceZones();

    // The start `local` and the end `duration` seconds later, converted, when both zones have
    // fixed offsets and every step stays whole seconds; false, and nothing set, otherwise.
    // `start` may be `local` itself.
    bool ConvertWholeSeconds(const DateTime& local, int64_t duration, DateTime& start,
                             DateTime& end) const;
    // In place, from the one zone's local time to the other's.
    void Convert(DateTime& t) const;
    // In place, any value, exactly as the zones' own conversion applied to it whatever it
    // holds (LocalToUtc of the one zone, then UtcToLocal of the other): how a layer shows a
    // stored date in the viewer's zone.
    void ConvertValue(DateTime& t) const;

    // Whether both zones have fixed offsets (their periods each begin at one fixed moment).
    bool BothFixed() const { return fixed_; }
    // For the occurrences of a series, whose starts run from `first` to `last`: whether every
    // start of whole seconds in between and its end `duration` seconds later convert by one
    // shift, the same for all (neither zone's periods begin again on the way); then `shift` is
    // it, and ShiftStartAndEnd(local, shift, duration, ...) gives for each start that
    // IsWholeSeconds what ConvertWholeSeconds (or Convert of the start and of the end) gives.
    bool ConstantShift(const DateTime& first, const DateTime& last, int64_t duration,
                       int64_t& shift) const;
    // Where to look for the end of a run of one shift that begins at the local moment `low`
    // (whole seconds, as TotalSeconds counts them): the first local moment at which either
    // zone's periods might begin again, as far as their beginnings are known; INT64_MAX when
    // none is known. Only a guess: ConstantShift decides.
    int64_t NextChangeGuess(int64_t low) const;
    // The same backwards: the last local moment at or before `at` at which either zone's
    // periods began, as far as known; INT64_MIN when none is known.
    int64_t LastChangeGuess(int64_t at) const;
    // A moment that whole seconds give back unchanged: a time of day below 24:00 without
    // hundredths, far enough from the ends of the calendar.
    static bool IsWholeSeconds(const DateTime& t);
    // For a start `local` that IsWholeSeconds, `start` and `end`: `local` moved by `shift` and
    // by `shift` + `duration` seconds (on the same day only the time of day is made); false, and
    // nothing set, for any other. `start` may be `local` itself.
    static bool ShiftStartAndEnd(const DateTime& local, int64_t shift, int64_t duration,
                                 DateTime& start, DateTime& end);
    // For the starts of a series whose occurrences last `duration` seconds: the stretch of
    // starts [low, high] (whole seconds, as TotalSeconds counts them) around the start
    // `seconds`, and the shift, the same for all, by which ShiftStartAndEnd gives for each
    // start of whole seconds in it what ConvertWholeSeconds (or Convert of the start and of the
    // end) gives; false when none is found. The stretch lasts as long as the zones' periods
    // were found to last.
    bool ShiftAround(int64_t seconds, int64_t duration, int64_t& low, int64_t& high,
                     int64_t& shift) const;
    // ShiftAround for a start `local`, with the stretch as moments; false for a start that is
    // no whole seconds. The stretches found are kept for the series of the same length that
    // follow, and a start inside one is answered by it whatever it holds (ShiftStartAndEnd
    // refuses a start that is no whole seconds).
    bool ShiftAroundStart(const DateTime& local, int64_t duration, DateTime& low, DateTime& high,
                          int64_t& shift) const;

    // ShiftStartAndEnd for the starts of a series one after another, which mostly share their
    // time of day and shift: what the time of day gives is worked out once for each run of
    // them, and only the date is checked for every start. The same answers as
    // ShiftStartAndEnd.
    class TimeShifter {
      public:
        TimeShifter() = default;
        // For Shift: the starts of a series in `zones` (which must outlive the shifter), each
        // ending `duration` seconds later.
        TimeShifter(const TwOccurrenceZones& zones, int64_t duration)
            : zones_(&zones), seriesDuration_(duration) {}

        // Inline for the common case: the run's time of day, kept on the same day, and a date
        // of a year in range that is told valid from its month and day alone (all but
        // 29 February), mostly a day of the month of the start before.
        bool ShiftStartAndEnd(const DateTime& local, int64_t shift, int64_t duration,
                              DateTime& start, DateTime& end) {
            const uint32_t date = local.date.Packed();
            if (kind_ == Kind::kSameDay && local.time.Packed() == packed_ && shift == shift_ &&
                duration == duration_ && (date - month_ - 1 < monthDays_ || KnowMonthOf(date))) {
                start = DateTime{local.date, start_};
                end = DateTime{local.date, end_};
                return true;
            }
            return ShiftOtherwise(local, shift, duration, start, end);
        }

        // For a start of the series: ShiftStartAndEnd by the shift ShiftAround finds for it,
        // looked for once for each stretch of starts; false, and nothing set, where none is
        // found (and then the zones convert the start and the end).
        bool Shift(const DateTime& local, DateTime& start, DateTime& end) {
            if (windowLow_ <= local && local <= windowHigh_) {
                // Mostly the next start of a run the kept times answer, as ShiftStartAndEnd
                // does, without comparing the window's shift and length with the kept ones.
                if (windowSameDay_ && local.time.Packed() == packed_ &&
                    local.date.Packed() - month_ - 1 < monthDays_) [[likely]] {
                    start = DateTime{local.date, start_};
                    end = DateTime{local.date, end_};
                    return true;
                }
                return ShiftStartAndEnd(local, windowShift_, seriesDuration_, start, end);
            }
            return ShiftInNewWindow(local, start, end);
        }

      private:
        bool ShiftOtherwise(const DateTime& local, int64_t shift, int64_t duration, DateTime& start,
                            DateTime& end);
        bool ShiftInNewWindow(const DateTime& local, DateTime& start, DateTime& end);
        // Day 1..28 of a month 1..12, or 29..31 of a month that has it (29 February is left to
        // CalDate::IsValid).
        static constexpr uint32_t kLongMonths = 0b1'0101'1010'1010;  // bit m: month m has 31 days
        static constexpr bool IsDayOfMonth(uint32_t month, uint32_t day) {
            if (month - 1 >= 12 || day - 1 >= 31)
                return false;  // 0 wraps past the bounds too
            return day <= 28 || (month != 2 && (day <= 30 || ((kLongMonths >> month) & 1) != 0));
        }
        // Whether the packed `date` is of a year 2 .. kMaxYear - 2 (told from the packed date
        // at once) and a day IsDayOfMonth takes; if so its month is kept for the next starts.
        bool KnowMonthOf(uint32_t date) {
            const uint32_t month = date / 100 % 100;
            if (date < 2 * 10000u || date >= uint32_t{CalDate::kMaxYear - 1} * 10000u ||
                !IsDayOfMonth(month, date % 100))
                return false;
            month_ = date / 100 * 100;
            monthDays_ = month == 2 ? 28 : ((kLongMonths >> month) & 1) != 0 ? 31 : 30;
            return true;
        }

        enum class Kind : uint8_t { kNone, kNotWhole, kSameDay, kOtherDay };
        Kind kind_ = Kind::kNone;
        int32_t packed_ = 0;
        int64_t shift_ = 0;
        int64_t duration_ = 0;
        ClockTime start_;
        ClockTime end_;
        // The month KnowMonthOf last took, as the packed date of its day 0, and how many of its
        // days it takes (none yet).
        uint32_t month_ = 0;
        uint32_t monthDays_ = 0;
        // Shift: the starts from windowLow_ to windowHigh_ move by windowShift_ (none at first).
        const TwOccurrenceZones* zones_ = nullptr;
        int64_t seriesDuration_ = 0;
        DateTime windowLow_{CalDate(1), ClockTime(0)};
        DateTime windowHigh_;
        int64_t windowShift_ = 0;
        // Whether the kept times are of the same day, for windowShift_ and seriesDuration_
        // (NoteWindow, whenever either side changes).
        bool windowSameDay_ = false;
        void NoteWindow() {
            windowSameDay_ =
                kind_ == Kind::kSameDay && shift_ == windowShift_ && duration_ == seriesDuration_;
        }
    };

    // The beginnings of a zone of fixed periods in whole seconds, latest first (equal ones:
    // the later period first); what the conversion works from.
    struct FixedOffsets {
        static constexpr size_t kMaxPeriods = 16;
        struct Begin {
            int64_t seconds;  // the first whole second not before the beginning
            int64_t offset;
        };
        Begin begins[kMaxPeriods];
        size_t count = 0;
    };

  private:
    static bool LoadFixed(const TwTimeZone* zone, FixedOffsets& out);
    // ConstantShift over the local moments [low, high] in whole seconds (in range), for zones
    // that are both fixed.
    bool FixedShiftOver(int64_t low, int64_t high, int64_t& shift) const;
    // NextChangeGuess as the zones' periods tell it, for a `low` in range.
    int64_t NextChangeGuessWalked(int64_t low) const;
    // ConstantShift over the local moments [low, high] in whole seconds, for zones that are not
    // both fixed: every period of each zone has the same latest beginning all the way.
    bool SameOffsetsAllTheWay(int64_t low, int64_t high, int64_t& shift) const;
    const Periods* PeriodsOf(const TwTimeZone* zone, std::unique_ptr<Periods>& made) const;
    struct Span;
    // A span of local moments (whole seconds) that one shift converts, holding [low, high]:
    // among those known, or also one checked around `low` (null when there is none).
    const Span* KnownSpan(int64_t low, int64_t high) const;
    const Span* SpanFor(int64_t low, int64_t high) const;
    // ConvertValue of a moment of whole seconds by the shift of its span; false when it has
    // none.
    bool ConvertBySpan(DateTime& t) const;

    const TwTimeZone* fromZone_;
    const TwTimeZone* toZone_;
    Walks* walks_;
    bool fixed_ = false;
    FixedOffsets fixedFrom_;
    FixedOffsets fixedTo_;
    // Zones that are both fixed convert every moment of whole seconds from `lastChange_` on
    // (neither zone's periods begin again after it) by `lastShift_` seconds, without counting
    // the moment's seconds; `lastChangeKnown_` false when no such moment is in range.
    bool lastChangeKnown_ = false;
    DateTime lastChange_;
    int32_t lastShift_ = 0;
    // Made when first needed.
    mutable std::unique_ptr<Periods> from_;
    mutable std::unique_ptr<Periods> to_;
    // Local moments [low, high] in whole seconds that `shift` converts (SameOffsetsAllTheWay),
    // kept for the conversions and checks that follow.
    struct Span {
        int64_t low;
        int64_t high;
        int64_t shift;
    };
    static constexpr size_t kMaxSpans = 8;
    mutable std::vector<Span> spans_;
    mutable size_t nextSpan_ = 0;
    // Local moments [low, high] over which ConstantShift found no one shift, none inside another.
    mutable std::vector<std::pair<int64_t, int64_t>> failing_;
    // The last guesses of NextChangeGuess: for every moment in [low, limit) the guess is limit
    // (none is kept empty, low > limit).
    struct Guess {
        int64_t low = 1;
        int64_t limit = 0;
    };
    static constexpr size_t kMaxGuesses = 4;
    mutable Guess guesses_[kMaxGuesses];
    mutable size_t nextGuess_ = 0;
    mutable uint32_t converted_ = 0;
    mutable uint32_t spanFailures_ = 0;
    // The last stretches of ShiftAroundStart.
    struct StartWindow {
        int64_t duration = 0;
        DateTime low{CalDate(1), ClockTime(0)};  // none: low > high
        DateTime high;
        int64_t shift = 0;
    };
    static constexpr size_t kMaxStartWindows = 8;
    mutable StartWindow startWindows_[kMaxStartWindows];
    mutable size_t nextStartWindow_ = 0;
};
