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
#include "objectmodel/tests/testtypes.h"
#include "objectmodel/twoptional.h"
#include "platform/base/clock.h"
#include "platform/base/memorystream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A record with a property of every form, plain and not, without scrambled values (whose
// sealed bytes differ from write to write).
class Every : public TwObject {
    TW_RECORD_CLASS(Every)
  public:
    // A property's index is what the changes form writes before its value, and the full form goes
    // by the same order from the last index down. Moving a line here therefore changes the bytes.
    // The type given must fit the field at that offset, as values are reached through untyped
    // pointers.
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
    // These defaults are read from the clock when the record is made, so two fresh records agree
    // only while the clock stands still. The fixture's manual clock sees to that.
    CalDate Day = ClockNow().date;
    ClockTime At = ClockNow().time;
    DateTime Start = ClockNow();
    TwDuration Length;
    TwAny Extra;
    // The holder is built with the element type, while the property is registered with the
    // optional type made from it. The two must name the same element, and the same goes for the
    // lists below.
    TwOptional Due{TwDateType::Instance()};
    TwSequence Days{TwInt16Type::Instance()};
    TwPropertyName Named;
    TwSequence Values{TwPropertyValue::StaticClass()};
    ZepString Notes;
};
TW_DEFINE_RECORD_CLASS(Every, u"StreamPathsEvery", 7)

// Values that hold others, of every form the writers and readers take apart: lists of each
// plain form, of texts, of records and of lists; optionals of a text, a record, a list and a
// duration; a record holding records; TwAny values of every form.
class Inner : public TwObject {
    TW_RECORD_CLASS(Inner)
  public:
    static void RegisterProperties(TwObjectClass& c) {
        c.AddProperty(u"Name", TW_OFFSET_OF(Inner, Name), TwUStringType::Instance());
        c.AddProperty(u"When", TW_OFFSET_OF(Inner, When), TwDateTimeType::Instance());
        // A TwAny can hold another Inner, whose Value can hold one again, so this field is where
        // nesting without a fixed depth comes from. RandomAny has to bound it.
        c.AddProperty(u"Value", TW_OFFSET_OF(Inner, Value), TwAnyType::Instance());
        c.AddProperty(u"Named", TW_OFFSET_OF(Inner, Named), TwPropertyName::StaticClass());
        c.AddProperty(u"Marks", TW_OFFSET_OF(Inner, Marks),
                      TwUInt32Type::Instance()->GetSequenceType());
    }
    ZepString Name;
    DateTime When = ClockNow();
    TwAny Value;
    TwPropertyName Named;
    TwSequence Marks{TwUInt32Type::Instance()};
};
TW_DEFINE_RECORD_CLASS(Inner, u"StreamPathsInner", 3)

class Holders : public TwObject {
    TW_RECORD_CLASS(Holders)
  public:
    static void RegisterProperties(TwObjectClass& c) {
        // Takes the element type and registers the list type made from it, so each call names the
        // same type as the field's own initialiser.
        auto list = [&](const char16_t* name, size_t offset, const TwType* of) {
            c.AddProperty(name, offset, of->GetSequenceType());
        };
        list(u"Flags", TW_OFFSET_OF(Holders, Flags), TwBoolType::Instance());
        list(u"Counts", TW_OFFSET_OF(Holders, Counts), TwUInt16Type::Instance());
        list(u"Numbers", TW_OFFSET_OF(Holders, Numbers), TwInt32Type::Instance());
        list(u"Ratios", TW_OFFSET_OF(Holders, Ratios), TwDoubleType::Instance());
        list(u"Days", TW_OFFSET_OF(Holders, Days), TwDateType::Instance());
        list(u"Times", TW_OFFSET_OF(Holders, Times), TwTimeType::Instance());
        list(u"Moments", TW_OFFSET_OF(Holders, Moments), TwDateTimeType::Instance());
        list(u"Lengths", TW_OFFSET_OF(Holders, Lengths), TwDurationType::Instance());
        list(u"Texts", TW_OFFSET_OF(Holders, Texts), TwUStringType::Instance());
        list(u"Lists", TW_OFFSET_OF(Holders, Lists), TwSplitUStringType::Instance());
        list(u"Inners", TW_OFFSET_OF(Holders, Inners), Inner::StaticClass());
        // The element type is itself a list type, so this is a list of lists: each row has its own
        // count in front of its numbers.
        list(u"Grid", TW_OFFSET_OF(Holders, Grid), TwInt16Type::Instance()->GetSequenceType());
        c.AddProperty(u"MaybeText", TW_OFFSET_OF(Holders, MaybeText),
                      TwUStringType::Instance()->GetOptionalType());
        c.AddProperty(u"MaybeInner", TW_OFFSET_OF(Holders, MaybeInner),
                      Inner::StaticClass()->GetOptionalType());
        c.AddProperty(u"MaybeList", TW_OFFSET_OF(Holders, MaybeList),
                      TwInt32Type::Instance()->GetSequenceType()->GetOptionalType());
        c.AddProperty(u"MaybeLength", TW_OFFSET_OF(Holders, MaybeLength),
                      TwDurationType::Instance()->GetOptionalType());
        // The property's name and the field's name differ here. The offset ties them together, so
        // the name "Inner" is found only in the descriptor.
        c.AddProperty(u"Inner", TW_OFFSET_OF(Holders, Held), Inner::StaticClass());
        c.AddProperty(u"First", TW_OFFSET_OF(Holders, First), TwAnyType::Instance());
        c.AddProperty(u"Second", TW_OFFSET_OF(Holders, Second), TwAnyType::Instance());
    }
    TwSequence Flags{TwBoolType::Instance()};
    TwSequence Counts{TwUInt16Type::Instance()};
    TwSequence Numbers{TwInt32Type::Instance()};
    TwSequence Ratios{TwDoubleType::Instance()};
    TwSequence Days{TwDateType::Instance()};
    TwSequence Times{TwTimeType::Instance()};
    TwSequence Moments{TwDateTimeType::Instance()};
    TwSequence Lengths{TwDurationType::Instance()};
    TwSequence Texts{TwUStringType::Instance()};
    TwSequence Lists{TwSplitUStringType::Instance()};
    TwSequence Inners{Inner::StaticClass()};
    TwSequence Grid{TwInt16Type::Instance()->GetSequenceType()};
    TwOptional MaybeText{TwUStringType::Instance()};
    TwOptional MaybeInner{Inner::StaticClass()};
    TwOptional MaybeList{TwInt32Type::Instance()->GetSequenceType()};
    TwOptional MaybeLength{TwDurationType::Instance()};
    Inner Held;
    TwAny First;
    TwAny Second;
};
TW_DEFINE_RECORD_CLASS(Holders, u"StreamPathsHolders", 5)

// A descriptor of the record kind that is no record class, as a test type of other parts is.
const TwType* KeyedType() {
    // One static object, made at the first call, gives the same pointer each time. This matters
    // because types are compared by address, as in the last check of the Keyed test.
    static const testtypes::KeyedRecord type(u"StreamPathsKeyed");
    return &type;
}

class Keyed : public TwObject {
    TW_RECORD_CLASS(Keyed)
  public:
    static void RegisterProperties(TwObjectClass& c) {
        // The list and the TwAny below put the same descriptor in the two places where a value's
        // type decides how it is written: as an element and as a named value.
        c.AddProperty(u"Keys", TW_OFFSET_OF(Keyed, Keys), KeyedType()->GetSequenceType());
        c.AddProperty(u"Held", TW_OFFSET_OF(Keyed, Held), TwAnyType::Instance());
    }
    TwSequence Keys{KeyedType()};
    TwAny Held;
};
TW_DEFINE_RECORD_CLASS(Keyed, u"StreamPathsKeyedHolder", 1)

// Hands out its bytes only through DoRead: no reader finds them in memory.
class CallStream final : public DataStream {
  public:
    explicit CallStream(Bytes bytes) : bytes_(std::move(bytes)) {}
    uint64_t Position() const override { return at_; }
    bool Seek(uint64_t position) override {
        // A seek to exactly the end is allowed. Refusing anything beyond keeps at_ within the
        // size, which the subtraction in DoRead relies on: were at_ larger, the unsigned result
        // would wrap to a huge number.
        if (position > bytes_.size())
            return false;
        at_ = static_cast<size_t>(position);
        return true;
    }

  protected:
    size_t DoRead(void* data, size_t size) override {
        // Hands out what is left when more is asked for, and 0 at the end, so the caller learns of
        // the end from a short count.
        const size_t n = std::min(size, bytes_.size() - at_);
        // An empty vector may give a null pointer, which memcpy must not get even for a size of 0.
        if (n != 0)
            std::memcpy(data, bytes_.data() + at_, n);
        at_ += n;
        return n;
    }
    // The stream is for reading only, so it takes no bytes.
    size_t DoWrite(const void*, size_t) override { return 0; }

  private:
    Bytes bytes_;
    size_t at_ = 0;
};

// The general writers: every value through its type's own Write, records and the lists and
// values that hold them taken apart the way their types write them.
void GeneralFull(const TwObject& object, DataStream& s);

void GeneralWrite(const TwType* type, const void* value, DataStream& s) {
    // The test is for the record class itself and not for a broader kind of type. A KeyedRecord
    // fails it and ends in the last branch, where its own Write is used; treating its value as a
    // TwObject would read the wrong memory.
    if (const auto* c = dynamic_cast<const TwObjectClass*>(type)) {
        // A record inside another value puts the stream at the current version before its stamp.
        // FullWith sets no version itself, so a stream that starts at another number shows whether
        // a nested record was written.
        s.SetVersion(kTwStreamVersion);
        GeneralFull(*c->ToObject(value), s);
    } else if (const auto* seqType = dynamic_cast<const TwSequenceType*>(type)) {
        const auto& seq = *static_cast<const TwSequence*>(value);
        // The count has 16 bits and a longer list would be cut silently by the cast. The lists
        // made in these tests have a handful of elements.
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
        // An empty TwAny writes its type's name and nothing more. Otherwise the value follows by
        // way of this same function, so lists and records inside a TwAny are taken apart as well.
        if (any.GetValue())
            GeneralWrite(any.GetType(), any.GetValue(), s);
    } else {
        type->Write(value, s);
    }
}

void GeneralProperty(const TwProperty& p, const char* value, DataStream& s) {
    // Scrambling is a mark on the property, which GeneralWrite never sees as it gets only the
    // type. Such a value must go through the property.
    if (p.IsScrambled())
        p.WriteValue(value, s);
    else
        GeneralWrite(p.type, value, s);
}

const char* At(const TwObject& object, const TwProperty& p) {
    // The offset counts bytes, so the address is turned into a char pointer first; added to a
    // TwObject pointer it would step by whole objects.
    return reinterpret_cast<const char*>(&object) + p.offset;
}

// How a reference writer puts one property's value.
using PutProperty = void (*)(const TwProperty& p, const char* value, DataStream& s);

// The full form, each value put by `put`.
void FullWith(PutProperty put, const TwObject& object, DataStream& s) {
    const TwObjectClass* c = object.GetClass();
    TwWriteClassStamp(s, c->GetVersion());
    // The values follow without any index, so the count and the fixed order are what tell a reader
    // which value is which.
    s.WriteUInt16(static_cast<uint16_t>(c->GetPropertyCount()));
    // The index is tested and then lowered, so three properties are written as 2, 1, 0, and none
    // gives no pass. The loop ends early once the stream has failed.
    for (size_t i = c->GetPropertyCount(); i-- > 0 && s.IsOk();)
        put(c->GetPropertyAt(i), At(object, c->GetPropertyAt(i)), s);
}

// The changes form against `reference`, each value put by `put`.
void ChangesWith(PutProperty put, const TwObject& object, const TwObject& reference,
                 DataStream& s) {
    const TwObjectClass* c = object.GetClass();
    // The version is set before the stamp here, unlike in FullWith, where the caller's version
    // stays until a nested record changes it.
    s.SetVersion(kTwStreamVersion);
    TwWriteClassStamp(s, c->GetVersion());
    for (size_t i = c->GetPropertyCount(); i-- > 0 && s.IsOk();) {
        const TwProperty& p = c->GetPropertyAt(i);
        // A value equal to the reference is left out, and the reader keeps what its record already
        // has. A property marked clockDefault is written even when equal, because a record made at
        // another time may start with a different value.
        if (!p.clockDefault && p.type->Equals(At(object, p), At(reference, p)))
            continue;
        // The index goes first since any property may be missing. 0xFFFF in its place ends the
        // list, so it can never serve as an index.
        s.WriteUInt16(static_cast<uint16_t>(i));
        put(p, At(object, p), s);
    }
    // After a failure the closing mark is left out as well, so the broken output does not look
    // finished.
    if (s.IsOk())
        s.WriteUInt16(0xFFFF);
}

void GeneralFull(const TwObject& object, DataStream& s) {
    FullWith(GeneralProperty, object, s);
}

void GeneralChanges(const TwObject& object, const TwObject& reference, DataStream& s) {
    ChangesWith(GeneralProperty, object, reference, s);
}

Bytes FullBytes(const TwObject& object) {
    MemoryStream out;
    GeneralFull(object, out);
    return out.Bytes();
}

class Random {
  public:
    // The seed is fixed, so a failing round comes back on the next run. The engine's numbers are
    // set by the standard but the distribution's are not, so another standard library may give
    // other records.
    explicit Random(uint32_t seed) : engine_(seed) {}
    uint32_t Below(uint32_t n) {
        // The result runs from 0 to n - 1. n must not be 0, as n - 1 would then wrap and the range
        // would be all 32-bit numbers.
        return std::uniform_int_distribution<uint32_t>(0, n - 1)(engine_);
    }
    bool OneIn(uint32_t n) { return Below(n) == 0; }
    template <class T>
    T Bits() {
        T v;
        uint8_t b[sizeof(T)];
        // Any pattern of bytes may come out, also ones that are no real date, time or truth value,
        // and these must be written like the rest. T has to be a type that may be copied byte by
        // byte.
        for (auto& x : b)
            x = static_cast<uint8_t>(Below(256));
        std::memcpy(&v, b, sizeof v);
        return v;
    }
    // Texts around every length that matters to the writers: empty, short, at the room of
    // their buffer (168 / 169 units) and beyond; mostly ASCII, some other units, U+0000.
    ZepString Text() {
        static const uint32_t kLengths[] = {0, 1, 3, 4, 7, 8, 9, 16, 40, 167, 168, 169, 170, 600};
        // A third of the texts take a length from the table, the others one from 0 to 23.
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
                    // A quarter of these are U+0000. The rest lie from 0xD800 to 0xDFFF, halves of
                    // surrogate pairs that mostly stand alone, so the writers must cope with text
                    // that is not valid UTF-16.
                    text += OneIn(4) ? u'\0' : static_cast<char16_t>(0xD800 + Below(0x800));
                    break;
                default:
                    // Gives 0x20 to 0x7E, the printable ASCII characters.
                    text += static_cast<char16_t>(0x20 + Below(0x5F));
            }
        }
        return ZepString(std::move(text));
    }
    double Double() {
        static const double kSpecial[] = {0.0, -0.0, 1.5, std::numeric_limits<double>::infinity(),
                                          std::numeric_limits<double>::quiet_NaN()};
        // Half the numbers are special. 0.0 and -0.0 compare equal but differ in their bytes, and
        // NaN does not compare equal even to itself, so a plain comparison and a comparison of
        // bytes part ways here.
        return OneIn(2) ? kSpecial[Below(std::size(kSpecial))] : Bits<double>();
    }

  private:
    std::mt19937 engine_;
};

// Each property random, or left as `base` has it, so that equal values are skipped too.
void Randomise(Every& e, const Every& base, Random& r) {
    // Each call draws anew, so about a third of the properties keep the base value and the mix
    // differs from record to record.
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
    // Braces evaluate their parts from left to right, so the date's bits are drawn before the
    // time's on every compiler; the arguments of a function call have no such order.
    e.Start =
        keep() ? base.Start : DateTime{CalDate(r.Bits<uint32_t>()), ClockTime(r.Bits<int32_t>())};
    e.Length = keep() ? base.Length : TwDuration{r.Bits<uint8_t>(), r.Bits<uint32_t>()};
    // Of nine draws, about three keep the base value, and two each give a number, a text and an
    // empty TwAny.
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
    // The date is drawn whether or not it is used. Half the time a null pointer is passed in its
    // place.
    e.Due.Set(r.OneIn(2) ? &due : nullptr);
    e.Days.Clear();
    // The count, 0 to 4, is drawn once at the start and then run down. Days and Values are rebuilt
    // each time and not kept from the base, so they match it only by chance.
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
    // Types are looked up by name when a TwAny is read, so they have to be registered before a
    // test body runs.
    void SetUp() override { TwRegisterBaseTypes(); }
    // Members are made in the order they stand and undone in reverse, so the clock must come
    // before the scope that uses it. Records made in a test body come after both and take this
    // time as their default.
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
        // Against the fresh record nearly everything differs; against the previous one about a
        // third of the plain properties are equal and must be skipped.
        const Every& reference = r.OneIn(2) ? fresh : previous;
        MemoryStream changes, generalChanges, full, generalFull;
        // An unusual starting version makes visible what each writer does to the stream's version,
        // which is compared after the bytes.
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
        // The reference may be this very object, so it is replaced only after all comparisons. It
        // then serves as the base of the next round.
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
        // The missing type is asked about first and gives an empty TwAny. INT32 ignores the units
        // and takes the number; both text types take the text.
        const TwAny value = !c.type                             ? TwAny()
                            : c.type == TwInt32Type::Instance() ? TwAny(&number, c.type)
                                                                : TwAny(&text, c.type);
        // The same value is placed directly in the record and, below, inside a record in a list,
        // so it is written at two depths and at different places in the output.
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
        // The changes were made against a record with default values, so another such record is
        // the right starting point for reading them.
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
    // Both records start from the same defaults, so any difference afterwards comes from the
    // reading.
    Record fast, general;
    const bool fastOk = changes ? fast.ReadChanges(memory) : fast.ReadFrom(memory);
    const bool generalOk = changes ? general.ReadChanges(calls) : general.ReadFrom(calls);
    // An ASSERT here leaves only this helper, not the calling test, which goes on with its next
    // input.
    ASSERT_EQ(fastOk, generalOk) << what;
    ASSERT_EQ(memory.Status(), calls.Status()) << what;
    // Bad input is held to the same rule as good input: both must stop at the same byte and with
    // the same status. The contents are compared below even when the read failed, so values taken
    // before the fault must agree too.
    ASSERT_EQ(memory.Position(), calls.Position()) << what;
    ASSERT_EQ(memory.Version(), calls.Version()) << what;
    if constexpr (std::is_same_v<Record, sample::SampleRecord>)
        ASSERT_TRUE(fast.Equals(general)) << what;
    else
        ASSERT_EQ(FullBytes(fast), FullBytes(general)) << what;
}

// ExpectReadersAgree over `rounds` random cuts of `whole` and as many copies with bytes altered.
template <class Record>
void ExpectCutsAndAlterationsAgree(const Bytes& whole, bool changes, const std::string& what,
                                   Random& r, int rounds) {
    for (int k = 0; k < rounds; ++k) {
        // The length lies between 0 and one less than the whole, so each cut loses at least one
        // byte. `whole` must not be empty, for Below cannot take 0.
        const Bytes cut(whole.begin(),
                        whole.begin() + r.Below(static_cast<uint32_t>(whole.size())));
        ExpectReadersAgree<Record>(cut, changes, what + " cut at " + std::to_string(cut.size()));
        Bytes altered = whole;
        // One to four places are overwritten. A place may be hit twice or get its old value back,
        // so now and then a copy is unchanged; since only agreement is asked for, that does no
        // harm.
        for (uint32_t m = 1 + r.Below(4); m-- > 0;)
            altered[r.Below(static_cast<uint32_t>(altered.size()))] = r.Bits<uint8_t>();
        ExpectReadersAgree<Record>(altered, changes, what + " altered");
    }
}

TEST_F(StreamPathsTest, ReadersEndAsTheTypesOwnReadersOverAnyBytes) {
    Random r(20260102);
    const Every fresh;
    Every previous;
    // Agreement is all that is checked in this test: whether a cut or altered form is accepted is
    // left open, so both readers could accept or refuse it.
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
            ExpectCutsAndAlterationsAgree<Every>(whole, changes, what, r, 4);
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
        // Goes through every length from nothing to the whole, so each boundary between two parts
        // of the form is met, which random cuts would not promise.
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
        // One count in eight may be as high as 65535, the others stay below 24, so most forms are
        // short and many fit the bytes that follow.
        const uint32_t count = r.OneIn(8) ? r.Below(65536) : r.Below(24);
        // High byte first: a count of 300 becomes 1 and 44.
        bytes.push_back(static_cast<uint8_t>(count >> 8));
        bytes.push_back(static_cast<uint8_t>(count));
        // A quarter of the forms hold 0 to count bytes, so most of those end early. The others
        // hold the whole count and up to 11 bytes more, which a last character may reach into.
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

// A TwAny of every form: nothing, each plain type, both texts, an optional, lists, records
// and a TwAny holding one (`depth` bounds how deep they nest).
TwAny RandomAny(Random& r, int depth);

void RandomInner(Inner& in, Random& r, int depth) {
    in.Name = r.Text();
    in.When = DateTime{CalDate(r.Bits<uint32_t>()), ClockTime(r.Bits<int32_t>())};
    // The depth grows by one with each Inner, and that makes the calls between this function and
    // RandomAny come to an end.
    in.Value = RandomAny(r, depth + 1);
    in.Named.PropertyName = r.Text();
    in.Marks.Clear();
    for (uint32_t i = r.Below(4); i-- > 0;) {
        const uint32_t v = r.Bits<uint32_t>();
        in.Marks.InsertCopy(in.Marks.GetLength(), &v);
    }
}

TwAny RandomAny(Random& r, int depth) {
    // Takes the address of its argument, which lives until the call is over. The caller must pair
    // each C++ type with the type that describes it, as the compiler cannot check this.
    auto plain = [](const auto& v, const TwType* t) { return TwAny(&v, t); };
    // Beyond depth 2 only cases 0 to 12 are drawn, and none of these calls back. From depth 0 the
    // chain may pass 1 and 2 and ends at 3 at the latest.
    switch (r.Below(depth > 2 ? 13 : 19)) {
        case 0:
            return TwAny();
        case 1:
            return plain(r.Bits<TwBool>(), TwBoolType::Instance());
        case 2:
            return plain(r.Bits<int16_t>(), TwInt16Type::Instance());
        case 3:
            return plain(r.Bits<uint16_t>(), TwUInt16Type::Instance());
        case 4:
            return plain(r.Bits<int32_t>(), TwInt32Type::Instance());
        case 5:
            return plain(r.Bits<uint32_t>(), TwUInt32Type::Instance());
        case 6:
            return plain(r.Double(), TwDoubleType::Instance());
        case 7:
            return plain(CalDate(r.Bits<uint32_t>()), TwDateType::Instance());
        case 8:
            return plain(ClockTime(r.Bits<int32_t>()), TwTimeType::Instance());
        case 9:
            return plain(DateTime{CalDate(r.Bits<uint32_t>()), ClockTime(r.Bits<int32_t>())},
                         TwDateTimeType::Instance());
        case 10:
            return plain(TwDuration{r.Bits<uint8_t>(), r.Bits<uint32_t>()},
                         TwDurationType::Instance());
        case 11:
            return plain(r.Text(), TwUStringType::Instance());
        case 12:
            return plain(r.Text(), TwSplitUStringType::Instance());
        case 13: {
            // The value here is the optional itself, so the TwAny gets the optional type and not
            // the date type, also when no date is set.
            TwOptional due(TwDateType::Instance());
            const CalDate d(r.Bits<uint32_t>());
            due.Set(r.OneIn(2) ? &d : nullptr);
            return plain(due, TwDateType::Instance()->GetOptionalType());
        }
        case 14: {
            TwSequence days(TwInt16Type::Instance());
            for (uint32_t i = r.Below(4); i-- > 0;) {
                const int16_t d = r.Bits<int16_t>();
                days.InsertCopy(days.GetLength(), &d);
            }
            return plain(days, TwInt16Type::Instance()->GetSequenceType());
        }
        case 15: {
            TwSequence values(TwPropertyValue::StaticClass());
            // Each element is a record that holds a TwAny one level deeper, so this case joins
            // lists, records and named values in one form.
            for (uint32_t i = r.Below(3); i-- > 0;)
                TwAddPropertyValue(values, r.Text(), RandomAny(r, depth + 1));
            return plain(values, TwPropertyValue::StaticClass()->GetSequenceType());
        }
        case 16: {
            TwPropertyName name;
            name.PropertyName = r.Text();
            return plain(name, TwPropertyName::StaticClass());
        }
        case 17: {
            Inner in;
            RandomInner(in, r, depth);
            return plain(in, Inner::StaticClass());
        }
        default: {
            // A TwAny as the value of another: the name of the TwAny type is written first, then
            // the inner value's own name and content.
            const TwAny inner = RandomAny(r, depth + 1);
            return plain(inner, TwAnyType::Instance());
        }
    }
}

// The callers name T, because a lambda turns into the function pointer `make` only when its type
// is already known. T must fit the element type the list was made with.
template <class T>
void RandomList(TwSequence& list, Random& r, T (*make)(Random&)) {
    list.Clear();
    // A quarter of the lists are made empty outright and the others get 0 to 5 elements, so with
    // the zeros among those about three in eight are empty.
    for (uint32_t i = r.OneIn(4) ? 0 : r.Below(6); i-- > 0;) {
        const T v = make(r);
        list.InsertCopy(list.GetLength(), &v);
    }
}

void Randomise(Holders& h, Random& r) {
    RandomList<TwBool>(h.Flags, r, [](Random& x) { return x.Bits<TwBool>(); });
    RandomList<uint16_t>(h.Counts, r, [](Random& x) { return x.Bits<uint16_t>(); });
    RandomList<int32_t>(h.Numbers, r, [](Random& x) { return x.Bits<int32_t>(); });
    RandomList<double>(h.Ratios, r, [](Random& x) { return x.Double(); });
    RandomList<CalDate>(h.Days, r, [](Random& x) { return CalDate(x.Bits<uint32_t>()); });
    RandomList<ClockTime>(h.Times, r, [](Random& x) { return ClockTime(x.Bits<int32_t>()); });
    RandomList<DateTime>(h.Moments, r, [](Random& x) {
        return DateTime{CalDate(x.Bits<uint32_t>()), ClockTime(x.Bits<int32_t>())};
    });
    RandomList<TwDuration>(h.Lengths, r, [](Random& x) {
        return TwDuration{x.Bits<uint8_t>(), x.Bits<uint32_t>()};
    });
    RandomList<ZepString>(h.Texts, r, [](Random& x) { return x.Text(); });
    RandomList<ZepString>(h.Lists, r, [](Random& x) { return x.Text(); });
    h.Inners.Clear();
    // InsertNew makes the element inside the list and returns its address, so the record is filled
    // in place without a copy. Depth 1 leaves room for two more levels below it.
    for (uint32_t i = r.Below(3); i-- > 0;)
        RandomInner(*static_cast<Inner*>(h.Inners.InsertNew(h.Inners.GetLength())), r, 1);
    h.Grid.Clear();
    for (uint32_t i = r.Below(3); i-- > 0;) {
        // The row comes from the list with its element type already set, so INT16 values can be
        // put in at once. Rows can be empty, which gives a count of 0 inside the grid.
        auto& row = *static_cast<TwSequence*>(h.Grid.InsertNew(h.Grid.GetLength()));
        RandomList<int16_t>(row, r, [](Random& x) { return x.Bits<int16_t>(); });
    }
    const ZepString text = r.Text();
    h.MaybeText.Set(r.OneIn(2) ? &text : nullptr);
    Inner in;
    // Filled even when it is then not used, as with the text above and the numbers below, which
    // keeps the choice apart from the making of the value.
    RandomInner(in, r, 1);
    h.MaybeInner.Set(r.OneIn(2) ? &in : nullptr);
    TwSequence numbers(TwInt32Type::Instance());
    RandomList<int32_t>(numbers, r, [](Random& x) { return x.Bits<int32_t>(); });
    h.MaybeList.Set(r.OneIn(2) ? &numbers : nullptr);
    const TwDuration length{r.Bits<uint8_t>(), r.Bits<uint32_t>()};
    h.MaybeLength.Set(r.OneIn(2) ? &length : nullptr);
    // In a quarter of the records Held keeps its defaults and so equals the one in a fresh record,
    // which makes the changes form skip a whole record.
    if (!r.OneIn(4))
        RandomInner(h.Held, r, 1);
    h.First = RandomAny(r, 0);
    h.Second = r.OneIn(4) ? TwAny() : RandomAny(r, 0);
}

// The writers of the types themselves: each value, holders whole, through its type's Write.
void TypesProperty(const TwProperty& p, const char* value, DataStream& s) {
    // Here the type writes a list or record whole with everything in it, where GeneralWrite walks
    // through the parts itself. The two agree only if the types' own writers nest in the same way.
    p.WriteValue(value, s);
}

void TypesFull(const TwObject& object, DataStream& s) {
    FullWith(TypesProperty, object, s);
}

void TypesChanges(const TwObject& object, const TwObject& reference, DataStream& s) {
    ChangesWith(TypesProperty, object, reference, s);
}

TEST_F(StreamPathsTest, HoldersOfEveryFormWriteAsTheirTypesAndReadAlikeOverAnyBytes) {
    Random r(20260104);
    const Holders fresh;
    Holders previous;
    for (int round = 0; round < 250; ++round) {
        Holders h;
        Randomise(h, r);
        const Holders& reference = r.OneIn(2) ? fresh : previous;
        // Each form is written three times: by the record's methods, by the types whole, and by
        // the walk in GeneralWrite. When one differs, the other two show which side has moved.
        MemoryStream changes, types, general, full, typesFull, generalFull;
        for (DataStream* s : std::initializer_list<DataStream*>{&full, &typesFull, &generalFull})
            s->SetVersion(1234);
        h.WriteChanges(reference, changes);
        TypesChanges(h, reference, types);
        GeneralChanges(h, reference, general);
        h.WriteTo(full);
        TypesFull(h, typesFull);
        GeneralFull(h, generalFull);
        const std::string what = "round " + std::to_string(round);
        ASSERT_TRUE(changes.IsOk() && full.IsOk()) << what;
        ASSERT_EQ(changes.Bytes(), types.Bytes()) << what;
        ASSERT_EQ(changes.Bytes(), general.Bytes()) << what;
        ASSERT_EQ(full.Bytes(), typesFull.Bytes()) << what;
        ASSERT_EQ(full.Bytes(), generalFull.Bytes()) << what;
        ASSERT_EQ(full.Version(), typesFull.Version()) << what;
        // Read back whole, cut anywhere and with bytes altered, from memory and through calls.
        for (bool asChanges : {false, true}) {
            const Bytes whole = asChanges ? changes.Bytes() : full.Bytes();
            const std::string form = what + (asChanges ? " changes" : " full");
            ExpectReadersAgree<Holders>(whole, asChanges, form);
            // Changes against the previous record leave out what equals it, and a fresh record
            // would have defaults there. Only the full form, or changes against the fresh record,
            // can rebuild h.
            if (!asChanges || &reference == &fresh) {
                MemoryStream in(whole);
                Holders back;
                ASSERT_TRUE(asChanges ? back.ReadChanges(in) : back.ReadFrom(in)) << form;
                // Compared by bytes, since a NaN in the ratios or in a TwAny could hide a
                // difference if the values were compared.
                ASSERT_EQ(FullBytes(back), FullBytes(h)) << form;
            }
            ExpectCutsAndAlterationsAgree<Holders>(whole, asChanges, form, r, 6);
        }
        // Copied at the end, as `reference` may refer to it during the whole round.
        previous = h;
    }
}

TEST_F(StreamPathsTest, TextsWithAPlainStartAndOtherUnitsAfterIt) {
    // Encoded and decoded past the plain ASCII start by the careful paths: against the form
    // written out unit by unit, and read back from memory and through calls.
    auto form = [](std::u16string_view text) {
        Bytes out;
        for (char16_t u : text) {
            // U+0000 is kept out of the one-byte branch and falls to the next, which gives C0 80.
            if (u >= 0x01 && u <= 0x7F) {
                out.push_back(static_cast<uint8_t>(u));
            } else if (u <= 0x7FF) {
                // Shifts bind tighter than & and |, so the upper bits are taken first. For é,
                // 0xE9, this gives C3 and then A9.
                out.push_back(static_cast<uint8_t>(0xC0 | u >> 6));
                out.push_back(static_cast<uint8_t>(0x80 | (u & 0x3F)));
            } else {
                // For 0x20AC the three bytes are E2 82 AC. A lone surrogate takes this path too:
                // 0xD801 becomes ED A0 81.
                out.push_back(static_cast<uint8_t>(0xE0 | u >> 12));
                out.push_back(static_cast<uint8_t>(0x80 | (u >> 6 & 0x3F)));
                out.push_back(static_cast<uint8_t>(0x80 | (u & 0x3F)));
            }
        }
        // Both count bytes are worked out before the insertion, so they cover the text alone. The
        // longest here has 40 + 3 + 5 = 48 bytes.
        out.insert(out.begin(),
                   {static_cast<uint8_t>(out.size() >> 8), static_cast<uint8_t>(out.size())});
        return out;
    };
    // The starts lie around 8 and 16 and beyond, so the first unit that is not plain ASCII comes
    // just before, at and just after those lengths.
    for (size_t start : {7, 8, 9, 15, 16, 17, 24, 40}) {
        for (const char16_t other : {u'\u00e9', u'\u20ac', u'\0', u'\xd801'}) {
            for (size_t after : {0, 1, 5}) {
                std::u16string text(start, u'a');
                text += other;
                text += std::u16string(after, u'b');
                const std::string what = std::to_string(start) + "+" + std::to_string(after);
                MemoryStream out;
                TwWriteStringUtf8(out, ZepString(text));
                // If the bytes are wrong the reads below would prove nothing, so the test stops
                // here.
                ASSERT_EQ(out.Bytes(), form(text)) << what;
                MemoryStream memory(out.Bytes());
                CallStream calls(out.Bytes());
                memory.SetVersion(kTwStreamVersion);
                calls.SetVersion(kTwStreamVersion);
                ZepString fast, general;
                TwReadString(memory, fast);
                TwReadString(calls, general);
                // Each result is held against the text itself, since two readers with the same
                // mistake would agree with each other.
                EXPECT_EQ(fast.View(), text) << what;
                EXPECT_EQ(general.View(), text) << what;
            }
        }
    }
}

TEST_F(StreamPathsTest, ValuesOfTheRecordKindThatAreNoRecordsAreLeftToTheirType) {
    Keyed k;
    // A value of the keyed type is a ZepString here and no TwObject, so code that went by the
    // record kind alone and looked for properties in it would go wrong.
    const ZepString key(u"first");
    k.Keys.InsertCopy(0, &key);
    k.Keys.InsertCopy(1, &key);
    k.Held = TwAny(&key, KeyedType());
    MemoryStream full, types, changes, typesChanges;
    k.WriteTo(full);
    // The reference is the types' own writer, because the point is that such values are handed
    // over whole.
    TypesFull(k, types);
    EXPECT_EQ(full.Bytes(), types.Bytes());
    // Against an empty holder both the list and the TwAny differ, so both are present in the
    // changes form.
    k.WriteChanges(Keyed(), changes);
    TypesChanges(k, Keyed(), typesChanges);
    EXPECT_EQ(changes.Bytes(), typesChanges.Bytes());
    ExpectReadersAgree<Keyed>(full.Bytes(), false, "full");
    ExpectReadersAgree<Keyed>(changes.Bytes(), true, "changes");
    MemoryStream in(full.Bytes());
    Keyed back;
    ASSERT_TRUE(back.ReadFrom(in));
    // Agreement alone would also hold if both readers lost the values, so the length and the type
    // are checked against what was put in.
    EXPECT_EQ(back.Keys.GetLength(), 2u);
    EXPECT_EQ(back.Held.GetType(), KeyedType());
}

}  // namespace
