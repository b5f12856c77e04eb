// The object stream and query matching at the sizes the calendar works with: the changes
// form of a 25-property record written and read back (records per second, bytes per record)
// and each of its parts, an update record with a list of 16 property values, and one
// condition of each type family matched against 10,000 values. Each group has a plain C++
// peer measured in the same run (hand-written field serialisation, direct comparisons), so the
// cost of the generic path shows as a ratio.
//
//   cmake --preset release && cmake --build --preset release --target objectstream_benchmark
//   build/release/bench/objectstream_benchmark
#include <benchmark/benchmark.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bench/inturns.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/querymatch.h"
#include "objectmodel/tests/samplerecord.h"
#include "platform/base/memorystream.h"
#include "platform/base/spanreadstream.h"

namespace {

// The sample record (20 properties) and five more: 25 in all.
class Wide : public sample::SampleRecord {
    TW_RECORD_CLASS(Wide)
  public:
    static void RegisterProperties(TwObjectClass& c) {
        sample::SampleRecord::RegisterProperties(c);
        c.AddProperty(u"Location", TW_OFFSET_OF(Wide, Location), TwUStringType::Instance());
        c.AddProperty(u"Notes", TW_OFFSET_OF(Wide, Notes), TwUStringType::Instance());
        c.AddProperty(u"State", TW_OFFSET_OF(Wide, State), TwInt16Type::Instance());
        c.AddProperty(u"Busy", TW_OFFSET_OF(Wide, Busy), TwInt16Type::Instance());
        c.AddProperty(u"End", TW_OFFSET_OF(Wide, End), TwDateTimeType::Instance());
    }
    ZepString Location;
    ZepString Notes;
    int16_t State = 0;
    int16_t Busy = 0;
    DateTime End = ClockDefault();
};
TW_DEFINE_RECORD_CLASS(Wide, u"BenchWide", 0)

struct Setup {
    Setup() { TwRegisterBaseTypes(); }
} setup;

Wide MakeWide() {
    Wide w;
    sample::Fill(w);
    w.Password = ZepString();  // the scrambled value is measured on its own below
    w.Location = u"Room 4.12";
    w.Notes = u"Bring the quarterly figures and the draft of the plan.";
    w.State = 2;
    w.Busy = 3;
    return w;
}

// One round trip of the changes form: `w` written into `out`, read back into a fresh record.
template <class Record>
void ChangesRoundTrip(const Record& w, const Record& reference, MemoryStream& out) {
    out.Clear();
    w.WriteChanges(reference, out);
    MemoryStream in(out.Bytes());
    Record back;
    back.ReadChanges(in);
    benchmark::DoNotOptimize(back);
}

void BM_WriteReadChanges(benchmark::State& state) {
    const Wide w = MakeWide();
    const Wide reference;
    MemoryStream out;
    for (auto _ : state)
        ChangesRoundTrip(w, reference, out);
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes/record"] = static_cast<double>(out.Size());
}
BENCHMARK(BM_WriteReadChanges);

// The parts of the row above, to see where its time goes: writing alone, reading alone (into
// a fresh record, as above), and making and dropping the fresh record.
void BM_WriteChangesOnly(benchmark::State& state) {
    const Wide w = MakeWide();
    const Wide reference;
    MemoryStream out;
    for (auto _ : state) {
        out.Clear();
        w.WriteChanges(reference, out);
        benchmark::DoNotOptimize(out.Bytes().data());
    }
}
BENCHMARK(BM_WriteChangesOnly);

void BM_ReadChangesOnly(benchmark::State& state) {
    const Wide w = MakeWide();
    const Wide reference;
    MemoryStream out;
    w.WriteChanges(reference, out);
    for (auto _ : state) {
        SpanReadStream in(out.Bytes());
        Wide back;
        back.ReadChanges(in);
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(BM_ReadChangesOnly);

// The two rows above with the record made for reading, as a store makes an object from its
// stream (TwObjectClass::ConstructReadingChanges): the members defaulting to the clock wait for
// the read instead of reading the clock.
void BM_WriteReadChangesMadeForReading(benchmark::State& state) {
    const Wide w = MakeWide();
    const Wide reference;
    const TwObjectClass* c = Wide::StaticClass();
    MemoryStream out;
    alignas(Wide) unsigned char room[sizeof(Wide)];
    for (auto _ : state) {
        out.Clear();
        w.WriteChanges(reference, out);
        MemoryStream in(out.Bytes());
        c->ConstructReadingChanges(room, in);
        Wide* back = std::launder(reinterpret_cast<Wide*>(room));
        benchmark::DoNotOptimize(*back);
        back->~Wide();
    }
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriteReadChangesMadeForReading);

void BM_ReadChangesMadeForReading(benchmark::State& state) {
    const Wide w = MakeWide();
    const Wide reference;
    const TwObjectClass* c = Wide::StaticClass();
    MemoryStream out;
    w.WriteChanges(reference, out);
    alignas(Wide) unsigned char room[sizeof(Wide)];
    for (auto _ : state) {
        SpanReadStream in(out.Bytes());
        c->ConstructReadingChanges(room, in);
        Wide* back = std::launder(reinterpret_cast<Wide*>(room));
        benchmark::DoNotOptimize(*back);
        back->~Wide();
    }
}
BENCHMARK(BM_ReadChangesMadeForReading);

void BM_FreshRecordOnly(benchmark::State& state) {
    for (auto _ : state) {
        Wide back;
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(BM_FreshRecordOnly);

void BM_WriteReadChangesScrambled(benchmark::State& state) {
    Wide w = MakeWide();
    w.Password = u"s3cret-pass";
    const Wide reference;
    MemoryStream out;
    for (auto _ : state)
        ChangesRoundTrip(w, reference, out);
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriteReadChangesScrambled);

// Peer: the same fields written and read by hand into a byte vector.
struct PlainWide {
    std::u16string uid, title, categories, location, notes;
    uint32_t fields[12] = {};
    double ratio = 0;
    std::vector<int16_t> days;
};

void PutText(std::vector<uint8_t>& b, const std::u16string& s) {
    const std::string u(s.begin(), s.end());
    b.push_back(static_cast<uint8_t>(u.size() >> 8));
    b.push_back(static_cast<uint8_t>(u.size()));
    b.insert(b.end(), u.begin(), u.end());
}

std::u16string GetText(const uint8_t*& p) {
    const size_t n = static_cast<size_t>(p[0]) << 8 | p[1];
    std::u16string s(p + 2, p + 2 + n);
    p += 2 + n;
    return s;
}

PlainWide MakePlainWide() {
    return PlainWide{u"1234/5678/9",
                     u"Meeting room",
                     u"Business, Travel",
                     u"Room 4.12",
                     u"Bring the quarterly figures and the draft of the plan.",
                     {},
                     2.5,
                     {1, 3, 5}};
}

void PeerRoundTrip(const PlainWide& w, std::vector<uint8_t>& b) {
    b.clear();
    for (const auto* s : {&w.uid, &w.title, &w.categories, &w.location, &w.notes})
        PutText(b, *s);
    const auto* f = reinterpret_cast<const uint8_t*>(w.fields);
    b.insert(b.end(), f, f + sizeof w.fields);
    const auto* r = reinterpret_cast<const uint8_t*>(&w.ratio);
    b.insert(b.end(), r, r + sizeof w.ratio);
    b.push_back(static_cast<uint8_t>(w.days.size()));
    for (int16_t d : w.days) {
        b.push_back(static_cast<uint8_t>(d));
        b.push_back(static_cast<uint8_t>(d >> 8));
    }
    PlainWide back;
    const uint8_t* p = b.data();
    for (auto* s : {&back.uid, &back.title, &back.categories, &back.location, &back.notes})
        *s = GetText(p);
    std::memcpy(back.fields, p, sizeof back.fields);
    p += sizeof back.fields;
    std::memcpy(&back.ratio, p, sizeof back.ratio);
    p += sizeof back.ratio;
    back.days.resize(*p++);
    for (auto& d : back.days) {
        d = static_cast<int16_t>(p[0] | p[1] << 8);
        p += 2;
    }
    benchmark::DoNotOptimize(back);
}

void BM_PeerWriteReadFields(benchmark::State& state) {
    const PlainWide w = MakePlainWide();
    std::vector<uint8_t> b;
    for (auto _ : state)
        PeerRoundTrip(w, b);
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PeerWriteReadFields);

// The two rows above measured in one loop, a few rounds of each in turn, so that both see the
// machine in the same state: a shared host that runs a core at another speed for a while
// moves rows measured apart by different factors, and their ratio with them. Counters: the
// time of one round of each and their ratio.
void BM_WriteReadChangesAgainstPeer(benchmark::State& state) {
    const Wide w = MakeWide();
    const Wide reference;
    const PlainWide plain = MakePlainWide();
    MemoryStream out;
    std::vector<uint8_t> b;
    const benchsupport::TurnTimes t = benchsupport::TimeInTurns(
        state, 8, [&] { ChangesRoundTrip(w, reference, out); }, [&] { PeerRoundTrip(plain, b); });
    state.counters["changes_ns"] = t.mineUs * 1000;
    state.counters["peer_ns"] = t.peerUs * 1000;
    state.counters["ratio"] = t.Ratio();
}
BENCHMARK(BM_WriteReadChangesAgainstPeer);

// An update record as the store and remote peers pass them: a Uid and a list of 16 property
// values (eight texts, eight numbers), written in the changes form and read back; the list is
// where the values that hold others (the list, its records, their TwAny values) are read and
// written. Its peer writes and reads the same fields by hand.
constexpr int kUpdateValues = 16;

std::u16string UpdateName(int i) {
    return u"Property" + std::u16string(1, static_cast<char16_t>(u'A' + i));
}

void BM_WriteReadUpdateValues(benchmark::State& state) {
    TwPropertySetUpdate update;
    update.Uid = u"1234/5678/9";
    update.Type = kTwUpdateModify;
    for (int i = 0; i < kUpdateValues; ++i) {
        const ZepString name(UpdateName(i));
        if (i % 2 == 0) {
            const ZepString text(u"Value of the property " + std::u16string(1, u'a' + i));
            TwAddPropertyValue(update.Values, name, TwAny(&text, TwUStringType::Instance()));
        } else {
            const int32_t number = i * 1000;
            TwAddPropertyValue(update.Values, name, TwAny(&number, TwInt32Type::Instance()));
        }
    }
    const TwPropertySetUpdate reference;
    MemoryStream out;
    for (auto _ : state)
        ChangesRoundTrip(update, reference, out);
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes/record"] = static_cast<double>(out.Size());
}
BENCHMARK(BM_WriteReadUpdateValues);

// Peer: the same Uid, names and values written and read by hand into a byte vector.
struct PlainValue {
    std::u16string name;
    bool isText = false;
    std::u16string text;
    int32_t number = 0;
};

void BM_PeerWriteReadUpdateValues(benchmark::State& state) {
    const std::u16string uid = u"1234/5678/9";
    std::vector<PlainValue> values(kUpdateValues);
    for (int i = 0; i < kUpdateValues; ++i) {
        values[i].name = UpdateName(i);
        values[i].isText = i % 2 == 0;
        values[i].text = u"Value of the property " + std::u16string(1, u'a' + i);
        values[i].number = i * 1000;
    }
    std::vector<uint8_t> b;
    for (auto _ : state) {
        b.clear();
        PutText(b, uid);
        b.push_back(static_cast<uint8_t>(values.size()));
        for (const PlainValue& v : values) {
            PutText(b, v.name);
            b.push_back(v.isText ? 1 : 0);
            if (v.isText) {
                PutText(b, v.text);
            } else {
                const auto* n = reinterpret_cast<const uint8_t*>(&v.number);
                b.insert(b.end(), n, n + sizeof v.number);
            }
        }
        const uint8_t* p = b.data();
        std::u16string backUid = GetText(p);
        std::vector<PlainValue> back(*p++);
        for (PlainValue& v : back) {
            v.name = GetText(p);
            v.isText = *p++ != 0;
            if (v.isText) {
                v.text = GetText(p);
            } else {
                std::memcpy(&v.number, p, sizeof v.number);
                p += sizeof v.number;
            }
        }
        benchmark::DoNotOptimize(backUid);
        benchmark::DoNotOptimize(back);
    }
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PeerWriteReadUpdateValues);

// --- matching 10,000 values against one condition ---

constexpr int kValues = 10000;

template <class T>
std::vector<T> Values(T (*make)(int)) {
    std::vector<T> v;
    for (int i = 0; i < kValues; ++i)
        v.push_back(make(i));
    return v;
}

template <class T>
void MatchAll(benchmark::State& state, const TwType* type, const std::vector<T>& values,
              uint16_t op, const TwAny& condition) {
    for (auto _ : state) {
        int hits = 0;
        for (const T& v : values)
            hits += type->Match(&v, op, condition);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_MatchInt32Greater(benchmark::State& state) {
    const auto values = Values<int32_t>([](int i) { return i * 7 % 1000; });
    const int32_t limit = 500;
    MatchAll(state, TwInt32Type::Instance(), values, kTwOpGreater,
             TwAny(&limit, TwInt32Type::Instance()));
}
BENCHMARK(BM_MatchInt32Greater);

void BM_PeerInt32Greater(benchmark::State& state) {
    const auto values = Values<int32_t>([](int i) { return i * 7 % 1000; });
    for (auto _ : state) {
        int hits = 0;
        for (int32_t v : values)
            hits += v > 500;
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_PeerInt32Greater);

void BM_MatchDateTimeOnDate(benchmark::State& state) {
    const auto values = Values<DateTime>([](int i) {
        return DateTime{CalDate(2000, 1 + i % 12, 1 + i % 28), ClockTime(i % 24, 0)};
    });
    const CalDate day(2000, 6, 1);
    MatchAll(state, TwDateTimeType::Instance(), values, kTwOpGreaterOrEqual,
             TwAny(&day, TwDateType::Instance()));
}
BENCHMARK(BM_MatchDateTimeOnDate);

ZepString MakeText(int i) {
    return ZepString::FromUtf8("Meeting " + std::to_string(i) + " in room " +
                               std::to_string(i % 50));
}

void BM_MatchTextContains(benchmark::State& state) {
    const auto values = Values<ZepString>(MakeText);
    const ZepString part(u"room 7");
    MatchAll(state, TwUStringType::Instance(), values, kTwOpContains,
             TwAny(&part, TwUStringType::Instance()));
}
BENCHMARK(BM_MatchTextContains);

void BM_PeerTextContains(benchmark::State& state) {
    const auto values = Values<ZepString>(MakeText);
    for (auto _ : state) {
        int hits = 0;
        for (const ZepString& v : values)
            hits += v.Find(u"room 7") >= 0;
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_PeerTextContains);

void BM_MatchTextIgnoreCaseEqual(benchmark::State& state) {
    const auto values = Values<ZepString>(MakeText);
    const ZepString wanted(u"MEETING 77 IN ROOM 27");
    MatchAll(state, TwUStringType::Instance(), values, kTwOpEqual | kTwOpIgnoreCase,
             TwAny(&wanted, TwUStringType::Instance()));
}
BENCHMARK(BM_MatchTextIgnoreCaseEqual);

void BM_MatchTextCollatedGreater(benchmark::State& state) {
    const auto values = Values<ZepString>(MakeText);
    const ZepString wanted(u"Meeting 5000");
    MatchAll(state, TwUStringType::Instance(), values, kTwOpGreater,
             TwAny(&wanted, TwUStringType::Instance()));
}
BENCHMARK(BM_MatchTextCollatedGreater);

void BM_MatchTextRegex(benchmark::State& state) {
    const auto values = Values<ZepString>(MakeText);
    const ZepString pattern(u"room (1|2)[0-9]$");
    MatchAll(state, TwUStringType::Instance(), values, kTwOpContains | kTwOpRegex,
             TwAny(&pattern, TwUStringType::Instance()));
}
BENCHMARK(BM_MatchTextRegex);

void BM_MatchOptionalPresent(benchmark::State& state) {
    std::vector<TwOptional> values;
    for (int i = 0; i < kValues; ++i) {
        values.emplace_back(TwDateType::Instance());
        CalDate d(2000, 1, 1 + i % 28);
        if (i % 3)
            values.back().Set(&d);
    }
    MatchAll(state, TwDateType::Instance()->GetOptionalType(), values, kTwOpPresent, TwAny());
}
BENCHMARK(BM_MatchOptionalPresent);

void BM_MatchDurationCommonRule(benchmark::State& state) {
    const auto values = Values<TwDuration>([](int i) {
        return TwDuration{1, static_cast<uint32_t>(i % 100)};
    });
    const TwDuration wanted{1, 50};
    MatchAll(state, TwDurationType::Instance(), values, kTwOpEqual,
             TwAny(&wanted, TwDurationType::Instance()));
}
BENCHMARK(BM_MatchDurationCommonRule);

}  // namespace

BENCHMARK_MAIN();
