// The record forms take plain values straight from and into memory and keep the type's own
// operations for the rest. These tests hold them to the general path: writers against a
// writer that goes through every type's own Write, readers against the same readers over a
// stream that hands out its bytes only through calls (so that every value takes its type's
// Read), over random records, truncations and altered bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "objectmodel/classstamp.h"
#include "objectmodel/stringform.h"
#include "objectmodel/tests/samplerecord.h"
#include "platform/base/clock.h"
#include "platform/base/memorystream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A record with a property of every form, plain and not, without scrambled values (whose
// sealed bytes differ from write to write).
class Every : public TwObject {
    TW_RECORD_CLASS(Every)
  public:
    static void RegisterProperties(TwObjectClass& c) {
        c.AddProperty(u"Flag", TW_OFFSET_OF(Every, Flag), TwBoolType::Instance());
        c.AddProperty(u"Small", TW_OFFSET_OF(Every, Small), TwInt16Type::Instance());
        c.AddProperty(u"Count", TW_OFFSET_OF(Every, Count), TwUInt16Type::Instance());
        c.AddProperty(u"Mask", TW_OFFSET_OF(Every, Mask), TwUInt32Type::Instance());
        c.AddProperty(u"Number", TW_OFFSET_OF(Every, Number), TwInt32Type::Instance());
        c.AddProperty(u"Ratio", TW_OFFSET_OF(Every, Ratio), TwDoubleType::Instance());
        c.AddProperty(u"Title", TW_OFFSET_OF(Every, Title), TwUStringType::Instance());
        c.AddProperty(u"List", TW_OFFSET_OF(Every, List), TwSplitUStringType::Instance());
        c.AddProperty(u"Day", TW_OFFSET_OF(Every, Day), TwDateType::Instance());
        c.AddProperty(u"At", TW_OFFSET_OF(Every, At), TwTimeType::Instance());
        c.AddProperty(u"Start", TW_OFFSET_OF(Every, Start), TwDateTimeType::Instance());
        c.AddProperty(u"Length", TW_OFFSET_OF(Every, Length), TwDurationType::Instance());
        c.AddProperty(u"Extra", TW_OFFSET_OF(Every, Extra), TwAnyType::Instance());
        c.AddProperty(u"Due", TW_OFFSET_OF(Every, Due), TwDateType::Instance()->GetOptionalType());
        c.AddProperty(u"Days", TW_OFFSET_OF(Every, Days),
                      TwInt16Type::Instance()->GetSequenceType());
        c.AddProperty(u"Named", TW_OFFSET_OF(Every, Named), TwPropertyName::StaticClass());
        c.AddProperty(u"Values", TW_OFFSET_OF(Every, Values),
                      TwPropertyValue::StaticClass()->GetSequenceType());
        c.AddProperty(u"Notes", TW_OFFSET_OF(Every, Notes), TwUStringType::Instance());
    }
    TwBool Flag = 0;
    int16_t Small = 0;
    uint16_t Count = 0;
    uint32_t Mask = 0;
    int32_t Number = 0;
    double Ratio = 0;
    ZepString Title;
    ZepString List;
    CalDate Day = ClockNow().date;
    ClockTime At = ClockNow().time;
    DateTime Start = ClockNow();
    TwDuration Length;
    TwAny Extra;
    TwOptional Due{TwDateType::Instance()};
    TwSequence Days{TwInt16Type::Instance()};
    TwPropertyName Named;
    TwSequence Values{TwPropertyValue::StaticClass()};
    ZepString Notes;
};
TW_DEFINE_RECORD_CLASS(Every, u"StreamPathsEvery", 7)

// Hands out its bytes only through DoRead: no reader finds them in memory.
class CallStream final : public DataStream {
  public:
    explicit CallStream(Bytes bytes) : bytes_(std::move(bytes)) {}
    uint64_t Position() const override { return at_; }
    bool Seek(uint64_t position) override {
        if (position > bytes_.size())
            return false;
        at_ = static_cast<size_t>(position);
        return true;
    }

  protected:
    size_t DoRead(void* data, size_t size) override {
        const size_t n = std::min(size, bytes_.size() - at_);
        if (n != 0)
            std::memcpy(data, bytes_.data() + at_, n);
        at_ += n;
        return n;
    }
    size_t DoWrite(const void*, size_t) override { return 0; }

  private:
    Bytes bytes_;
    size_t at_ = 0;
};

// The general writers: every value through its type's own Write, records and the lists and
// values that hold them taken apart the way their types write them.
void GeneralFull(const TwObject& object, DataStream& s);

void GeneralWrite(const TwType* type, const void* value, DataStream& s) {
    if (const auto* c = dynamic_cast<const TwObjectClass*>(type)) {
        s.SetVersion(kTwStreamVersion);
        GeneralFull(*c->ToObject(value), s);
    } else if (const auto* seqType = dynamic_cast<const TwSequenceType*>(type)) {
        const auto& seq = *static_cast<const TwSequence*>(value);
        s.WriteUInt16(static_cast<uint16_t>(seq.GetLength()));
        for (size_t i = 0; i < seq.GetLength(); ++i)
            GeneralWrite(seqType->GetElementType(), seq.Get(i), s);
    } else if (const auto* optType = dynamic_cast<const TwOptionalType*>(type)) {
        const auto& opt = *static_cast<const TwOptional*>(value);
        s.WriteUInt8(opt.HasValue() ? 1 : 0);
        if (opt.HasValue())
            GeneralWrite(optType->GetElementType(), opt.Get(), s);
    } else if (type == TwAnyType::Instance()) {
        const auto& any = *static_cast<const TwAny*>(value);
        TwWriteStringUtf8(s, any.GetType()->GetName());
        if (any.GetValue())
            GeneralWrite(any.GetType(), any.GetValue(), s);
    } else {
        type->Write(value, s);
    }
}

void GeneralProperty(const TwProperty& p, const char* value, DataStream& s) {
    if (p.IsScrambled())
        p.WriteValue(value, s);
    else
        GeneralWrite(p.type, value, s);
}

const char* At(const TwObject& object, const TwProperty& p) {
    return reinterpret_cast<const char*>(&object) + p.offset;
}

void GeneralFull(const TwObject& object, DataStream& s) {
    const TwObjectClass* c = object.GetClass();
    TwWriteClassStamp(s, c->GetVersion());
    s.WriteUInt16(static_cast<uint16_t>(c->GetPropertyCount()));
    for (size_t i = c->GetPropertyCount(); i-- > 0 && s.IsOk();)
        GeneralProperty(c->GetPropertyAt(i), At(object, c->GetPropertyAt(i)), s);
}

void GeneralChanges(const TwObject& object, const TwObject& reference, DataStream& s) {
    const TwObjectClass* c = object.GetClass();
    s.SetVersion(kTwStreamVersion);
    TwWriteClassStamp(s, c->GetVersion());
    for (size_t i = c->GetPropertyCount(); i-- > 0 && s.IsOk();) {
        const TwProperty& p = c->GetPropertyAt(i);
        if (!p.clockDefault && p.type->Equals(At(object, p), At(reference, p)))
            continue;
        s.WriteUInt16(static_cast<uint16_t>(i));
        GeneralProperty(p, At(object, p), s);
    }
    if (s.IsOk())
        s.WriteUInt16(0xFFFF);
}

Bytes FullBytes(const TwObject& object) {
    MemoryStream out;
    GeneralFull(object, out);
    return out.Bytes();
}

class Random {
  public:
    explicit Random(uint32_t seed) : engine_(seed) {}
    uint32_t Below(uint32_t n) {
        return std::uniform_int_distribution<uint32_t>(0, n - 1)(engine_);
    }
    bool OneIn(uint32_t n) { return Below(n) == 0; }
    template <class T>
    T Bits() {
        T v;
        uint8_t b[sizeof(T)];
        for (auto& x : b)
            x = static_cast<uint8_t>(Below(256));
        std::memcpy(&v, b, sizeof v);
        return v;
    }
    // Texts around every length that matters to the writers: empty, short, at the room of
    // their buffer (168 / 169 units) and beyond; mostly ASCII, some other units, U+0000.
    ZepString Text() {
        static const uint32_t kLengths[] = {0, 1, 3, 4, 7, 8, 9, 16, 40, 167, 168, 169, 170, 600};
        const uint32_t n = OneIn(3) ? kLengths[Below(std::size(kLengths))] : Below(24);
        std::u16string text;
        for (uint32_t i = 0; i < n; ++i) {
            switch (Below(12)) {
                case 0:
                    text += u'\u00e9';
                    break;
                case 1:
                    text += u'\u20ac';
                    break;
                case 2:
                    text += OneIn(4) ? u'\0' : static_cast<char16_t>(0xD800 + Below(0x800));
                    break;
                default:
                    text += static_cast<char16_t>(0x20 + Below(0x5F));
            }
        }
        return ZepString(std::move(text));
    }
    double Double() {
        static const double kSpecial[] = {0.0, -0.0, 1.5, std::numeric_limits<double>::infinity(),
                                          std::numeric_limits<double>::quiet_NaN()};
        return OneIn(2) ? kSpecial[Below(std::size(kSpecial))] : Bits<double>();
    }

  private:
    std::mt19937 engine_;
};

// Each property random, or left as `base` has it, so that equal values are skipped too.
void Randomise(Every& e, const Every& base, Random& r) {
    auto keep = [&] { return r.OneIn(3); };
    e.Flag = keep() ? base.Flag : r.Bits<TwBool>();
    e.Small = keep() ? base.Small : r.Bits<int16_t>();
    e.Count = keep() ? base.Count : r.Bits<uint16_t>();
    e.Mask = keep() ? base.Mask : r.Bits<uint32_t>();
    e.Number = keep() ? base.Number : r.Bits<int32_t>();
    e.Ratio = keep() ? base.Ratio : r.Double();
    e.Title = keep() ? base.Title : r.Text();
    e.List = keep() ? base.List : r.Text();
    e.Day = keep() ? base.Day : CalDate(r.Bits<uint32_t>());
    e.At = keep() ? base.At : ClockTime(r.Bits<int32_t>());
    e.Start =
        keep() ? base.Start : DateTime{CalDate(r.Bits<uint32_t>()), ClockTime(r.Bits<int32_t>())};
    e.Length = keep() ? base.Length : TwDuration{r.Bits<uint8_t>(), r.Bits<uint32_t>()};
    if (keep()) {
        e.Extra = base.Extra;
    } else if (r.OneIn(3)) {
        const int32_t v = r.Bits<int32_t>();
        e.Extra = TwAny(&v, TwInt32Type::Instance());
    } else if (r.OneIn(2)) {
        const ZepString v = r.Text();
        e.Extra = TwAny(&v, TwUStringType::Instance());
    } else {
        e.Extra = TwAny();
    }
    const CalDate due(r.Bits<uint32_t>());
    e.Due.Set(r.OneIn(2) ? &due : nullptr);
    e.Days.Clear();
    for (uint32_t i = r.Below(5); i-- > 0;) {
        const int16_t d = r.Bits<int16_t>();
        e.Days.InsertCopy(e.Days.GetLength(), &d);
    }
    e.Named.PropertyName = keep() ? base.Named.PropertyName : r.Text();
    e.Values.Clear();
    for (uint32_t i = r.Below(3); i-- > 0;) {
        const ZepString v = r.Text();
        TwAddPropertyValue(e.Values, r.Text(), TwAny(&v, TwUStringType::Instance()));
    }
    e.Notes = keep() ? base.Notes : r.Text();
}

class StreamPathsTest : public ::testing::Test {
  protected:
    void SetUp() override { TwRegisterBaseTypes(); }
    ManualClock clock{DateTime{CalDate(2000, 3, 15), ClockTime(9, 0)}};
    ScopedClock use{clock};
};

TEST_F(StreamPathsTest, WritersPutTheBytesOfTheTypesOwnWriters) {
    Random r(20260101);
    const Every fresh;
    Every previous;
    for (int round = 0; round < 600; ++round) {
        Every e;
        Randomise(e, previous, r);
        const Every& reference = r.OneIn(2) ? fresh : previous;
        MemoryStream changes, generalChanges, full, generalFull;
        full.SetVersion(1234);
        generalFull.SetVersion(1234);
        e.WriteChanges(reference, changes);
        GeneralChanges(e, reference, generalChanges);
        e.WriteTo(full);
        GeneralFull(e, generalFull);
        ASSERT_EQ(changes.Bytes(), generalChanges.Bytes()) << "round " << round;
        ASSERT_EQ(full.Bytes(), generalFull.Bytes()) << "round " << round;
        ASSERT_EQ(full.Version(), generalFull.Version()) << "round " << round;
        ASSERT_TRUE(changes.IsOk() && full.IsOk()) << "round " << round;
        previous = e;
    }
}

TEST_F(StreamPathsTest, AnyValuesPutTheBytesOfTheirTypesWriters) {
    // Values the writers put straight (texts of both text types, nothing) and those they hand
    // to the type (numbers), around the buffer's room for the type's name and the text.
    struct Case {
        const TwType* type;
        size_t units;
        char16_t unit;
    };
    const Case cases[] = {
        {TwUStringType::Instance(), 0, u'a'},
        {TwUStringType::Instance(), 5, u'a'},
        {TwUStringType::Instance(), 160, u'a'},
        {TwUStringType::Instance(), 161, u'a'},
        {TwUStringType::Instance(), 162, u'a'},
        {TwUStringType::Instance(), 300, u'a'},
        {TwUStringType::Instance(), 40, u'\u20ac'},
        {TwUStringType::Instance(), 161, u'\u20ac'},
        {TwSplitUStringType::Instance(), 12, u'b'},
        {TwSplitUStringType::Instance(), 200, u'b'},
        {TwInt32Type::Instance(), 0, 0},
        {nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        Every e;
        const ZepString text(std::u16string(c.units, c.unit));
        const int32_t number = -7;
        const TwAny value = !c.type                             ? TwAny()
                            : c.type == TwInt32Type::Instance() ? TwAny(&number, c.type)
                                                                : TwAny(&text, c.type);
        e.Extra = value;
        TwAddPropertyValue(e.Values, u"Title", value);
        const Every reference;
        MemoryStream changes, generalChanges, full, generalFull;
        e.WriteChanges(reference, changes);
        GeneralChanges(e, reference, generalChanges);
        e.WriteTo(full);
        GeneralFull(e, generalFull);
        const std::string what =
            (c.type ? std::string("typed ") : std::string("void ")) + std::to_string(c.units);
        EXPECT_EQ(changes.Bytes(), generalChanges.Bytes()) << what;
        EXPECT_EQ(full.Bytes(), generalFull.Bytes()) << what;
        Every back;
        MemoryStream in(changes.Bytes());
        ASSERT_TRUE(back.ReadChanges(in)) << what;
        EXPECT_TRUE(back.Extra.Equals(value)) << what;
    }
}

// Reads `bytes` into a fresh record from memory and through calls; both must end alike. The
// records are compared by their bytes (a value that is not a number equals any other), those
// with scrambled values (sealed anew at every write) by their values.
template <class Record>
void ExpectReadersAgree(const Bytes& bytes, bool changes, const std::string& what) {
    MemoryStream memory(bytes);
    CallStream calls(bytes);
    Record fast, general;
    const bool fastOk = changes ? fast.ReadChanges(memory) : fast.ReadFrom(memory);
    const bool generalOk = changes ? general.ReadChanges(calls) : general.ReadFrom(calls);
    ASSERT_EQ(fastOk, generalOk) << what;
    ASSERT_EQ(memory.Status(), calls.Status()) << what;
    ASSERT_EQ(memory.Position(), calls.Position()) << what;
    ASSERT_EQ(memory.Version(), calls.Version()) << what;
    if constexpr (std::is_same_v<Record, sample::SampleRecord>)
        ASSERT_TRUE(fast.Equals(general)) << what;
    else
        ASSERT_EQ(FullBytes(fast), FullBytes(general)) << what;
}

TEST_F(StreamPathsTest, ReadersEndAsTheTypesOwnReadersOverAnyBytes) {
    Random r(20260102);
    const Every fresh;
    Every previous;
    for (int round = 0; round < 300; ++round) {
        Every e;
        Randomise(e, previous, r);
        for (bool changes : {false, true}) {
            MemoryStream out;
            if (changes)
                e.WriteChanges(fresh, out);
            else
                e.WriteTo(out);
            const Bytes whole = out.Bytes();
            const std::string what =
                "round " + std::to_string(round) + (changes ? " changes" : " full");
            ExpectReadersAgree<Every>(whole, changes, what);
            // Cut anywhere, and with bytes altered.
            for (int k = 0; k < 4; ++k) {
                Bytes cut(whole.begin(),
                          whole.begin() + r.Below(static_cast<uint32_t>(whole.size())));
                ExpectReadersAgree<Every>(cut, changes,
                                          what + " cut at " + std::to_string(cut.size()));
                Bytes altered = whole;
                for (uint32_t m = 1 + r.Below(4); m-- > 0;)
                    altered[r.Below(static_cast<uint32_t>(altered.size()))] = r.Bits<uint8_t>();
                ExpectReadersAgree<Every>(altered, changes, what + " altered");
            }
        }
        previous = e;
    }
    // The sample record too, with its scrambled value.
    sample::SampleRecord s;
    sample::Fill(s);
    for (bool changes : {false, true}) {
        MemoryStream out;
        if (changes)
            s.WriteChanges(sample::SampleRecord(), out);
        else
            s.WriteTo(out);
        for (size_t size = 0; size <= out.Size(); ++size) {
            const Bytes cut(out.Bytes().begin(),
                            out.Bytes().begin() + static_cast<ptrdiff_t>(size));
            ExpectReadersAgree<sample::SampleRecord>(cut, changes,
                                                     "sample cut at " + std::to_string(size));
        }
    }
}

TEST_F(StreamPathsTest, TextsReadAlikeFromMemoryAndThroughCalls) {
    // Counted forms of every kind of byte, counts that run past the end, and bytes after the
    // form that must not be taken for it.
    Random r(20260103);
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes;
        const uint32_t count = r.OneIn(8) ? r.Below(65536) : r.Below(24);
        bytes.push_back(static_cast<uint8_t>(count >> 8));
        bytes.push_back(static_cast<uint8_t>(count));
        const uint32_t present = r.OneIn(4) ? r.Below(count + 1) : count + r.Below(12);
        for (uint32_t i = 0; i < present; ++i) {
            static const uint8_t kBytes[] = {0x41, 0x7F, 0x00, 0x80, 0xC3, 0xA9,
                                             0xE2, 0x82, 0xAC, 0xC0, 0xFF, 0xEF};
            bytes.push_back(r.OneIn(2) ? static_cast<uint8_t>(0x20 + r.Below(0x5F))
                                       : kBytes[r.Below(std::size(kBytes))]);
        }
        MemoryStream memory(bytes);
        CallStream calls(bytes);
        memory.SetVersion(kTwStreamVersion);
        calls.SetVersion(kTwStreamVersion);
        ZepString fast, general;
        TwReadString(memory, fast);
        TwReadString(calls, general);
        ASSERT_EQ(fast, general) << "round " << round;
        ASSERT_EQ(memory.Status(), calls.Status()) << "round " << round;
        ASSERT_EQ(memory.Position(), calls.Position()) << "round " << round;
    }
}

}  // namespace
