#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "objectmodel/anytype.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/tests/testtypes.h"
#include "objectmodel/twoptional.h"
#include "objectmodel/voidtype.h"
#include "platform/base/memorystream.h"
#include "platform/obj/zepbatcharena.h"
#include "platform/obj/zepsequence.h"

namespace {

using TwAnyTest = testtypes::ObjectModelTest;

TwAny Int32(int32_t v) {
    return TwAny(&v, TwInt32Type::Instance());
}
int32_t AsInt32(const TwAny& a) {
    return *a.As<int32_t>(TwInt32Type::Instance());
}

TEST_F(TwAnyTest, ChangingOneHandleLeavesItsCopiesAlone) {
    TwAny a = Int32(5);
    TwAny b = a;
    EXPECT_EQ(a.GetValue(), b.GetValue());  // shared
    EXPECT_EQ(a.ShareCount(), 2);
    const int32_t six = 6;
    b.SetValue(&six, TwInt32Type::Instance());
    EXPECT_EQ(AsInt32(a), 5);
    EXPECT_EQ(AsInt32(b), 6);
    EXPECT_EQ(a.ShareCount(), 1);

    TwAny c = a;
    *static_cast<int32_t*>(c.MakeUnique()) = 7;
    EXPECT_EQ(AsInt32(a), 5);
    EXPECT_EQ(AsInt32(c), 7);

    const ZepString text(u"text");
    TwAny d = a;
    d.SetValue(&text, TwUStringType::Instance());  // another type
    EXPECT_EQ(AsInt32(a), 5);
    EXPECT_EQ(*d.As<ZepString>(TwUStringType::Instance()), text);
    EXPECT_EQ(d.As<int32_t>(TwInt32Type::Instance()), nullptr);
}

TEST_F(TwAnyTest, HasValueTable) {
    TwType* optDate = TwDateType::Instance()->GetOptionalType();
    TwAny absent(optDate);
    TwAny present(optDate);
    const CalDate day(2000, 1, 2);
    static_cast<TwOptional*>(present.MakeUnique())->Set(&day);
    const int32_t zero = 0;
    struct Row {
        const char* name;
        TwAny value;
        bool has;
    } rows[] = {
        {"empty", TwAny(), false},
        {"absent optional", absent, false},
        {"present optional", present, true},
        {"INT32 0", TwAny(&zero, TwInt32Type::Instance()), true},
        {"default UString", TwAny(TwUStringType::Instance()), true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.value.HasValue(), r.has) << r.name;

    EXPECT_FALSE(absent.UnwrapOptional().HasValue());
    EXPECT_EQ(absent.UnwrapOptional().GetType(), TwVoidType::Instance());
    EXPECT_EQ(*present.UnwrapOptional().As<CalDate>(TwDateType::Instance()), day);
    EXPECT_EQ(present.GetBaseType(), TwDateType::Instance());
    TwAny five = Int32(5);
    EXPECT_EQ(five.UnwrapOptional().GetValue(), five.GetValue());
}

// A copy made as one more count in the box (CopyCountedInBox) is what a copy is: the box
// shared, and one of its own once the count is full. Only handles of a value in a box that is
// no part of an arena's chunk count so (SharedByCountAlone).
TEST_F(TwAnyTest, CopiesCountedInTheBoxAreCopies) {
    ZepBatchArena arena;
    ZepArenaChunk* chunk;
    void* room = arena.AllocateSmall(kTwAnyArenaPairBytes, chunk, 2);
    TwAny start, end;
    const DateTime day{CalDate(2026, 1, 5), ClockTime(9, 0)};
    TwAnyPairFromDateTimesInPart(start, day, end, day, room, chunk, TwDateTimeType::Instance());
    const ZepString title(u"Title");
    bool read = false;
    const uint8_t text[] = {0, 2, 'h', 'i'};
    struct Row {
        const char* name;
        TwAny value;
        bool alone;
    } rows[] = {
        {"empty", TwAny(), false},
        {"a number", Int32(5), true},
        {"a text", TwAny(&title, TwUStringType::Instance()), true},
        {"a text read in an arena", TwAny::FromBytes(TwUStringType::Instance(), text, read, &arena),
         true},
        {"a date of a pair in an arena", start, false},
    };
    for (Row& r : rows) {
        EXPECT_EQ(r.value.SharedByCountAlone(), r.alone) << r.name;
        if (!r.alone)
            continue;
        const uint16_t before = r.value.ShareCount();
        TwAny copy = r.value.CopyCountedInBox();
        EXPECT_EQ(copy.GetValue(), r.value.GetValue()) << r.name;
        EXPECT_EQ(r.value.ShareCount(), before + 1) << r.name;
    }
    EXPECT_TRUE(read);

    constexpr uint16_t kMostShares = 0xFFFF;  // handles of one box
    TwAny five = Int32(5);
    std::vector<TwAny> copies;
    copies.reserve(kMostShares);
    while (five.ShareCount() < kMostShares)
        copies.push_back(five.CopyCountedInBox());
    const TwAny own = five.CopyCountedInBox();
    EXPECT_NE(own.GetValue(), five.GetValue()) << "a full box is not shared further";
    EXPECT_EQ(AsInt32(own), 5);
    EXPECT_EQ(five.ShareCount(), kMostShares);
}

TEST_F(TwAnyTest, TheSharedEmptyBoxOutlivesAnyNumberOfHandles) {
    {
        std::vector<TwAny> many(70000);
        std::vector<TwAny> copies(many.begin(), many.end());
        EXPECT_EQ(many[0].ShareCount(), 0);  // the empty box is not counted
    }
    TwAny empty;
    EXPECT_FALSE(empty.HasValue());
    EXPECT_EQ(empty.GetType(), TwVoidType::Instance());
    EXPECT_EQ(empty.GetValue(), nullptr);
}

// The shared empty box, made before any code runs, answers with the void descriptor as a box
// of a value of the void type does: both ways of holding nothing are equal and alike.
TEST_F(TwAnyTest, EmptyHandlesAndVoidValuesAnswerAlike) {
    const TwAny empty;
    const TwAny voidValue(TwVoidType::Instance());
    for (const TwAny* a : {&empty, &voidValue}) {
        EXPECT_EQ(a->GetType(), TwVoidType::Instance());
        EXPECT_EQ(a->GetBaseType(), TwVoidType::Instance());
        EXPECT_FALSE(a->HasValue());
        EXPECT_EQ(a->UnwrapOptional().GetType(), TwVoidType::Instance());
        EXPECT_EQ(a->As<int32_t>(TwInt32Type::Instance()), nullptr);
        EXPECT_TRUE(a->WriteBytes().empty());
        for (const TwAny* b : {&empty, &voidValue})
            EXPECT_TRUE(a->Equals(*b));
        EXPECT_FALSE(a->Equals(Int32(0)));
        EXPECT_FALSE(Int32(0).Equals(*a));
    }
    EXPECT_EQ(empty.ShareCount(), 0u);
    EXPECT_EQ(voidValue.ShareCount(), 1u);
}

TEST_F(TwAnyTest, ShareCountsNeverWrap) {
    TwAny original = Int32(42);
    {
        std::vector<TwAny> copies(70000, original);
        EXPECT_EQ(original.ShareCount(), 0xFFFF);
        for (const TwAny& c : copies)
            ASSERT_EQ(AsInt32(c), 42);
    }
    EXPECT_EQ(original.ShareCount(), 1);
    EXPECT_EQ(AsInt32(original), 42);
}

TEST_F(TwAnyTest, SetTypeByName) {
    TwAny a = Int32(3);
    TwAny shared = a;
    a.SetTypeByName(u"[]INT16");
    EXPECT_EQ(a.GetType(), TwInt16Type::Instance()->GetSequenceType());
    EXPECT_EQ(static_cast<const TwSequence*>(a.GetValue())->GetLength(), 0u);
    EXPECT_EQ(AsInt32(shared), 3);
    a.SetTypeByName(u"NoSuchType");
    EXPECT_EQ(a.GetType(), TwVoidType::Instance());
    EXPECT_FALSE(a.HasValue());
}

TEST_F(TwAnyTest, EqualsNeedsTheSameType) {
    const int16_t five16 = 5;
    EXPECT_TRUE(Int32(5).Equals(Int32(5)));
    EXPECT_FALSE(Int32(5).Equals(Int32(6)));
    EXPECT_FALSE(Int32(5).Equals(TwAny(&five16, TwInt16Type::Instance())));
    EXPECT_TRUE(TwAny().Equals(TwAny()));
}

TEST_F(TwAnyTest, BytesRoundTripWithoutTheType) {
    const ZepString text(u"A\u00e9");
    TwAny a(&text, TwUStringType::Instance());
    const std::vector<uint8_t> bytes = a.WriteBytes();
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x00, 0x03, 0x41, 0xC3, 0xA9}));
    TwAny b;
    b.SetTypeByName(u"UString");
    ASSERT_TRUE(b.ReadBytes(bytes));
    EXPECT_TRUE(a.Equals(b));

    TwAny truncated;
    truncated.SetTypeByName(u"INT32");
    EXPECT_FALSE(truncated.ReadBytes(std::vector<uint8_t>{1, 2}));
    EXPECT_TRUE(TwAny().WriteBytes().empty());
}

// Values read with FromBytes answer as ReadBytes does, over texts (whose box lives in the
// text's own allocation) and other types; the box and the text then go their own ways: a copy
// of the text outlives the box, a change in place leaves the copies alone.
TEST_F(TwAnyTest, FromBytesReadsAsReadBytesAndItsTextsOutliveTheirBoxes) {
    auto bytesOf = [](const TwAny& a) { return a.WriteBytes(); };
    const ZepString plain(u"Weekly planning"), wide(u"caf\u00e9 \U0001F600"), empty;
    const int32_t seven = 7;
    const std::vector<TwAny> values = {
        TwAny(&plain, TwUStringType::Instance()), TwAny(&wide, TwSplitUStringType::Instance()),
        TwAny(&empty, TwUStringType::Instance()), TwAny(&seven, TwInt32Type::Instance())};
    for (const TwAny& value : values) {
        const std::vector<uint8_t> bytes = bytesOf(value);
        for (size_t cut = 0; cut <= bytes.size(); ++cut) {
            const std::span<const uint8_t> part = std::span(bytes).first(cut);
            TwAny expected(value.GetType());
            const bool expectedOk = expected.ReadBytes(part);
            bool ok = !expectedOk;
            TwAny got = TwAny::FromBytes(value.GetType(), part, ok);
            EXPECT_EQ(ok, expectedOk) << cut;
            EXPECT_TRUE(got.Equals(expected)) << cut;
        }
    }
    bool ok = false;
    ZepString kept;
    {
        TwAny text = TwAny::FromBytes(TwUStringType::Instance(), bytesOf(values[0]), ok);
        ASSERT_TRUE(ok);
        TwAny copy = text;
        EXPECT_EQ(copy.ShareCount(), 2);
        kept = *text.As<ZepString>(TwUStringType::Instance());
        *static_cast<ZepString*>(copy.MakeUnique()) = ZepString(u"changed");
        EXPECT_EQ(*text.As<ZepString>(TwUStringType::Instance()), plain);
        // In place in the box of the text's own allocation.
        *static_cast<ZepString*>(text.MakeUnique()) = ZepString(u"other");
        EXPECT_EQ(*copy.As<ZepString>(TwUStringType::Instance()), ZepString(u"changed"));
        TwAny again = TwAny::FromBytes(TwUStringType::Instance(), bytesOf(values[1]), ok);
        again.SetValue(&seven, TwInt32Type::Instance());
        EXPECT_EQ(AsInt32(again), 7);
    }
    EXPECT_EQ(kept, plain);  // the boxes are gone, the text is whole
}

// Text forms read with FromBytes, with and without an arena, answer as ReadBytes does: ASCII of
// every length around those widened at once, bytes 0x00, 0x7F and 0x80, U+0000 in its two-byte
// form, bytes past the count and a count past the bytes.
TEST_F(TwAnyTest, TextFormsReadWithFromBytesAnswerAsReadBytes) {
    std::vector<std::vector<uint8_t>> forms;
    auto form = [&](std::vector<uint8_t> body, size_t count) {
        body.insert(body.begin(), {static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)});
        forms.push_back(std::move(body));
    };
    for (size_t n = 0; n <= 40; ++n) {
        std::vector<uint8_t> ascii(n);
        for (size_t i = 0; i < n; ++i)
            ascii[i] = static_cast<uint8_t>('a' + i % 26);
        form(ascii, n);
        if (n == 0)
            continue;
        for (const uint8_t odd : {uint8_t{0x00}, uint8_t{0x7F}, uint8_t{0x80}}) {
            for (const size_t at : {size_t{0}, n / 2, n - 1}) {
                std::vector<uint8_t> b = ascii;
                b[at] = odd;
                form(b, n);
            }
        }
        std::vector<uint8_t> nul = ascii;
        nul[n / 2] = 0xC0;
        nul.insert(nul.begin() + static_cast<std::ptrdiff_t>(n / 2) + 1, 0x80);
        form(nul, n + 1);
        form(ascii, n - 1);  // a byte past the count
        form(ascii, n + 1);  // a count past the bytes
    }
    forms.push_back({0x00});
    forms.push_back({});
    ZepBatchArena arena;
    for (const TwType* type : {static_cast<const TwType*>(TwUStringType::Instance()),
                               static_cast<const TwType*>(TwSplitUStringType::Instance())}) {
        for (size_t i = 0; i < forms.size(); ++i) {
            TwAny expected(type);
            const bool expectedOk = expected.ReadBytes(forms[i]);
            for (ZepBatchArena* in : {static_cast<ZepBatchArena*>(nullptr), &arena}) {
                bool ok = !expectedOk;
                TwAny got = TwAny::FromBytes(type, forms[i], ok, in);
                EXPECT_EQ(ok, expectedOk) << i;
                EXPECT_TRUE(got.Equals(expected)) << i;
            }
        }
    }
}

// Values other than texts read with FromBytes in an arena (their boxes made there) answer as
// ReadBytes does at every cut, and outlive the arena: kept, copied, changed in place and let go
// on another thread.
TEST_F(TwAnyTest, ValuesReadInAnArenaAnswerAsReadBytesAndOutliveIt) {
    TwSequence numbers(TwInt16Type::Instance());
    numbers.SetLength(3);
    *static_cast<int16_t*>(numbers.Get(1)) = -4;
    const DateTime when{CalDate(2026, 12, 19), ClockTime(9, 30, 0)};
    const TwBool yes = 1;
    const int16_t small = -300;
    const uint16_t word = 0xBEEF;
    const uint32_t big = 0xDEADBEEFu;
    const double fraction = -2.75;
    const std::vector<TwAny> values = {
        Int32(-7),
        TwAny(&when, TwDateTimeType::Instance()),
        TwAny(&when.date, TwDateType::Instance()),
        TwAny(&when.time, TwTimeType::Instance()),
        TwAny(&yes, TwBoolType::Instance()),
        TwAny(&small, TwInt16Type::Instance()),
        TwAny(&word, TwUInt16Type::Instance()),
        TwAny(&big, TwUInt32Type::Instance()),
        TwAny(&fraction, TwDoubleType::Instance()),
        TwAny(TwType::FindByName(u"?INT32")),
        TwAny(&numbers, TwType::FindByName(u"[]INT16")),
    };
    std::vector<TwAny> kept;
    {
        ZepBatchArena arena;
        for (const TwAny& value : values) {
            const std::vector<uint8_t> bytes = value.WriteBytes();
            for (size_t cut = 0; cut <= bytes.size(); ++cut) {
                const std::span<const uint8_t> part = std::span(bytes).first(cut);
                TwAny expected(value.GetType());
                const bool expectedOk = expected.ReadBytes(part);
                bool ok = !expectedOk;
                TwAny got = TwAny::FromBytes(value.GetType(), part, ok, &arena);
                EXPECT_EQ(ok, expectedOk) << cut;
                EXPECT_TRUE(got.Equals(expected)) << cut;
                if (cut == bytes.size()) {
                    EXPECT_TRUE(got.Equals(value));
                    kept.push_back(got);
                    kept.push_back(got);  // a copy sharing the box
                }
            }
        }
    }
    // The first of each pair changed in place (a box of its own), the second still the value.
    *static_cast<int32_t*>(kept[0].MakeUnique()) = 8;
    EXPECT_EQ(AsInt32(kept[0]), 8);
    EXPECT_EQ(AsInt32(kept[1]), -7);
    for (size_t i = 1; i < kept.size(); i += 2)
        EXPECT_TRUE(kept[i].Equals(values[i / 2])) << i;
    kept[3] = TwAny();  // the copy goes first, the box stays with the other
    EXPECT_TRUE(kept[2].Equals(values[1]));
    std::thread([moved = std::move(kept)] {}).join();
}

// ReadValue makes a text's box in the text's own allocation: it reads what the type's own
// reader reads, at the new and the older (8-bit) stream version and cut anywhere, and the text
// and its box then go their own ways.
TEST_F(TwAnyTest, ValuesReadFromAStreamAnswerAsTheirTypesReader) {
    const ZepString plain(u"Weekly planning"), wide(u"caf\u00e9 \u20ac"), empty;
    const int32_t seven = 7;
    const std::vector<TwAny> values = {
        TwAny(&plain, TwUStringType::Instance()), TwAny(&wide, TwSplitUStringType::Instance()),
        TwAny(&empty, TwUStringType::Instance()), TwAny(&seven, TwInt32Type::Instance())};
    for (const uint32_t version : {5050u, 5020u}) {
        for (const TwAny& value : values) {
            MemoryStream out;
            out.SetVersion(version);
            value.GetType()->Write(value.GetValue(), out);
            for (size_t cut = 0; cut <= out.Size(); ++cut) {
                const std::vector<uint8_t> part(out.Bytes().begin(), out.Bytes().begin() + cut);
                MemoryStream a(part), b(part);
                a.SetVersion(version);
                b.SetVersion(version);
                TwAny got;
                got.ReadValue(value.GetType(), a);
                TwAny expected(value.GetType());
                value.GetType()->Read(expected.MakeUnique(), b);
                const std::string what = std::to_string(version) + " cut " + std::to_string(cut);
                EXPECT_TRUE(got.Equals(expected)) << what;
                EXPECT_EQ(a.Status(), b.Status()) << what;
                EXPECT_EQ(a.Position(), b.Position()) << what;
            }
        }
    }
    ZepString kept;
    {
        MemoryStream out;
        out.SetVersion(5050);
        TwUStringType::Instance()->Write(&plain, out);
        out.Seek(0);
        TwAny text;
        text.ReadValue(TwUStringType::Instance(), out);
        TwAny copy = text;
        kept = *text.As<ZepString>(TwUStringType::Instance());
        *static_cast<ZepString*>(copy.MakeUnique()) = ZepString(u"changed");
        EXPECT_EQ(*text.As<ZepString>(TwUStringType::Instance()), plain);
        *static_cast<ZepString*>(text.MakeUnique()) = ZepString(u"other");
        EXPECT_EQ(*copy.As<ZepString>(TwUStringType::Instance()), ZepString(u"changed"));
    }
    EXPECT_EQ(kept, plain);  // the box is gone, the text is whole
}

// Type names read from streams are remembered only while the registry stays as it was: bytes
// read again after their type went, or after another took its name, find what is there now.
TEST_F(TwAnyTest, TypeNamesReadAgainFindTheTypeRegisteredNow) {
    MemoryStream out;
    out.SetVersion(5050);
    const int32_t five = 5;
    std::vector<uint8_t> bytes;
    auto readBack = [&](TwAny& got) {
        MemoryStream in(bytes);
        in.SetVersion(5050);
        TwAnyType::Instance()->Read(&got, in);
        return in.Status();
    };
    auto first = std::make_unique<testtypes::Int32Like>(u"TwAnyTestRenamed");
    {
        const TwAny held(&five, first.get());
        TwAnyType::Instance()->Write(&held, out);
        bytes = out.Bytes();
    }
    for (int i = 0; i < 2; ++i) {  // found, then remembered
        TwAny got;
        EXPECT_EQ(readBack(got), StreamStatus::kOk);
        EXPECT_EQ(got.GetType(), first.get());
        EXPECT_EQ(*got.As<int32_t>(first.get()), 5);
    }
    first.reset();
    TwAny gone;
    EXPECT_EQ(readBack(gone), StreamStatus::kInvalidData);
    EXPECT_EQ(gone.GetValue(), nullptr);
    const testtypes::Int32Like second(u"TwAnyTestRenamed");
    TwAny got;
    EXPECT_EQ(readBack(got), StreamStatus::kOk);
    EXPECT_EQ(got.GetType(), &second);
}

// A type whose writer writes the bytes of another value, as a record property of type TwAny
// streamed through the component model would.
class NestingType : public testtypes::Int32Like {
  public:
    NestingType() : Int32Like(u"TwAnyTestNesting") {}
    void Write(const void* v, DataStream& s) const override {
        s.WriteInt32(*static_cast<const int32_t*>(v));
        const std::vector<uint8_t> inner = Int32(0x11223344).WriteBytes();
        s.Write(inner.data(), inner.size());
        s.WriteInt32(*static_cast<const int32_t*>(v));
    }
};

TEST_F(TwAnyTest, WriteBytesMayNest) {
    NestingType nesting;
    const int32_t v = 0x01020304;
    const std::vector<uint8_t> bytes = TwAny(&v, &nesting).WriteBytes();
    EXPECT_EQ(bytes, (std::vector<uint8_t>{4, 3, 2, 1, 0x44, 0x33, 0x22, 0x11, 4, 3, 2, 1}));
}

TEST_F(TwAnyTest, WriteAndReadBytesFromSeveralThreads) {
    auto work = [](int32_t seed, bool* ok) {
        *ok = true;
        for (int32_t i = 0; i < 2000; ++i) {
            const TwAny a = Int32(seed + i);
            TwAny b;
            b.SetTypeByName(u"INT32");
            if (!b.ReadBytes(a.WriteBytes()) || AsInt32(b) != seed + i)
                *ok = false;
        }
    };
    bool ok1 = false, ok2 = false;
    std::thread t1(work, 0, &ok1);
    std::thread t2(work, 1000000, &ok2);
    t1.join();
    t2.join();
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
}

TEST_F(TwAnyTest, PlatformValues) {
    const ZepString text(u"hello");
    TwAny fromPlatform = TwAny::FromPlatformAny(ZepAny(text));
    EXPECT_EQ(fromPlatform.GetType(), TwUStringType::Instance());
    EXPECT_EQ(*fromPlatform.As<ZepString>(TwUStringType::Instance()), text);

    ZepAny out;
    Int32(9).ToPlatformAny(out);
    EXPECT_EQ(&out.Type(), &ZepTypeInfo::ForInt32());
    EXPECT_EQ(*static_cast<const int32_t*>(out.Data()), 9);
    TwAny().ToPlatformAny(out);
    EXPECT_FALSE(out.HasValue());
    EXPECT_FALSE(TwAny::FromPlatformAny(ZepAny()).HasValue());

    // A sequence of sequences of integers comes back as the nested sequence type.
    ZepSequence inner(ZepTypeInfo::ForInt32(), 2);
    inner.At<int32_t>(1) = 8;
    ZepSequence outer(inner.Type(), 1);
    outer.At<ZepSequence>(0) = inner;
    TwAny nested = TwAny::FromPlatformAny(ZepAny(outer.Type(), &outer));
    ASSERT_EQ(nested.GetType(), TwInt32Type::Instance()->GetSequenceType()->GetSequenceType());
    const auto& rows = *static_cast<const TwSequence*>(nested.GetValue());
    ASSERT_EQ(rows.GetLength(), 1u);
    EXPECT_EQ(rows.At<TwSequence>(0).At<int32_t>(1), 8);

    // A platform value of another size is not taken for a value of this type.
    TwAny wrong;
    TwInt16Type::Instance()->FromPlatformAny(wrong, ZepAny(text));
    EXPECT_FALSE(wrong.HasValue());
}

TEST_F(TwAnyTest, ConvertAnyRules) {
    TwType* optInt = TwInt32Type::Instance()->GetOptionalType();
    TwAny present(optInt);
    const int32_t four = 4;
    static_cast<TwOptional*>(present.MakeUnique())->Set(&four);

    TwAny out;
    TwInt32Type::Instance()->ConvertAny(out, present);  // common rule unwraps
    EXPECT_EQ(AsInt32(out), 4);
    TwInt32Type::Instance()->ConvertAny(out, TwAny(optInt));
    EXPECT_FALSE(out.HasValue());
    const TwAny five = Int32(5);
    TwInt32Type::Instance()->ConvertAny(out, five);
    EXPECT_EQ(out.GetValue(), five.GetValue());  // shared

    optInt->ConvertAny(out, TwAny());
    EXPECT_EQ(out.GetType(), optInt);
    EXPECT_FALSE(out.HasValue());
    optInt->ConvertAny(out, five);
    EXPECT_EQ(out.GetType(), optInt);
    EXPECT_EQ(*static_cast<const int32_t*>(out.UnwrapOptional().GetValue()), 5);
    const ZepString text(u"x");
    const TwAny textValue(&text, TwUStringType::Instance());
    optInt->ConvertAny(out, textValue);
    EXPECT_EQ(out.GetType(), TwUStringType::Instance());

    TwSplitUStringType::Instance()->ConvertAny(out, textValue);
    EXPECT_EQ(out.GetType(), TwSplitUStringType::Instance());
    EXPECT_EQ(*out.As<ZepString>(TwSplitUStringType::Instance()), text);
}

TEST_F(TwAnyTest, FromDateTime) {
    TwAny a;
    TwAnyFromDateTime(a, DateTime{CalDate(1998, 12, 24), ClockTime(15, 30)});
    ASSERT_EQ(a.GetType(), TwDateTimeType::Instance());
    EXPECT_EQ(a.As<DateTime>(TwDateTimeType::Instance())->time, ClockTime(15, 30));
}

// The two boxes of a pair behave as boxes of their own: shared by copies, changed apart, and
// let go in any order (the sanitizers see the one allocation freed once), also from a value
// that lives in one of them.
TEST_F(TwAnyTest, DateTimesMadeAsAPair) {
    const DateTime a{CalDate(1998, 12, 24), ClockTime(15, 30)};
    const DateTime b{CalDate(1998, 12, 25), ClockTime(9, 0)};
    auto asDate = [](const TwAny& v) { return *v.As<DateTime>(TwDateTimeType::Instance()); };
    for (bool firstGoesFirst : {true, false}) {
        auto first = std::make_unique<TwAny>(Int32(1));
        auto second = std::make_unique<TwAny>();
        TwAnyPairFromDateTimes(*first, a, *second, b);
        ASSERT_EQ(first->GetType(), TwDateTimeType::Instance());
        ASSERT_EQ(second->GetType(), TwDateTimeType::Instance());
        EXPECT_EQ(asDate(*first), a);
        EXPECT_EQ(asDate(*second), b);

        TwAny copy = *second;
        EXPECT_EQ(copy.GetValue(), second->GetValue());
        EXPECT_EQ(second->ShareCount(), 2);
        *static_cast<DateTime*>(copy.MakeUnique()) = a;
        EXPECT_EQ(asDate(*second), b);
        TwAny kept = *first;
        first->SetValue(&b, TwDateTimeType::Instance());  // shared: a box of its own
        EXPECT_EQ(asDate(kept), a);
        second->SetValue(&a, TwDateTimeType::Instance());  // alone: changed in place
        EXPECT_EQ(asDate(*second), a);

        if (firstGoesFirst) {
            first.reset();
            kept = TwAny();
            second.reset();
        } else {
            second.reset();
            kept = TwAny();
            first.reset();
        }
    }
    TwAny x;
    TwAny y;
    TwAnyPairFromDateTimes(x, a, y, b);
    const DateTime& inY = *y.As<DateTime>(TwDateTimeType::Instance());
    const DateTime& inX = *x.As<DateTime>(TwDateTimeType::Instance());
    TwAnyPairFromDateTimes(x, inY, y, inX);  // from the pair it replaces
    EXPECT_EQ(asDate(x), b);
    EXPECT_EQ(asDate(y), a);
}

// Values made in one block behave as boxes of their own: copies share them, a change gives the
// changed handle its own box, and the handles let go in any order and on any thread (the
// sanitizers see the allocation freed once, after the last). More values than one block holds
// take several; a null type leaves its handle empty.
TEST_F(TwAnyTest, ValuesMadeInOneBlock) {
    constexpr int kValues = 70;
    std::vector<int32_t> numbers(kValues);
    std::vector<ZepString> texts(kValues);
    TwSequence list(TwUStringType::Instance());
    const TwType* listType = TwUStringType::Instance()->GetSequenceType();
    const ZepString element(u"element");
    list.InsertCopy(0, &element);
    const DateTime when{CalDate(2004, 2, 29), ClockTime(23, 59)};
    enum Order { kForward, kBackward, kOtherThread };
    for (Order order : {kForward, kBackward, kOtherThread}) {
        std::vector<TwAny> handles(kValues, Int32(-1));  // each let go of when filled
        std::vector<TwAnyPackedValue> fill;
        for (int i = 0; i < kValues; ++i) {
            numbers[size_t(i)] = i;
            texts[size_t(i)] = ZepString::FromUtf8("text " + std::to_string(i));
            TwAnyPackedValue v{&handles[size_t(i)], nullptr, nullptr};
            switch (i % 5) {
                case 0:
                    v = {v.out, &numbers[size_t(i)], TwInt32Type::Instance()};
                    break;
                case 1:
                    v = {v.out, &texts[size_t(i)], TwUStringType::Instance()};
                    break;
                case 2:
                    v = {v.out, &list, listType};
                    break;
                case 3:
                    v = {v.out, &when, TwDateTimeType::Instance()};
                    break;
                default:
                    break;  // empty
            }
            fill.push_back(v);
        }
        TwAnyFillPacked(fill);
        for (int i = 0; i < kValues; ++i) {
            const TwAny& h = handles[size_t(i)];
            SCOPED_TRACE(i);
            switch (i % 5) {
                case 0:
                    EXPECT_EQ(AsInt32(h), i);
                    break;
                case 1:
                    EXPECT_EQ(*h.As<ZepString>(TwUStringType::Instance()), texts[size_t(i)]);
                    break;
                case 2:
                    EXPECT_TRUE(h.Equals(TwAny(&list, listType)));
                    break;
                case 3:
                    EXPECT_EQ(*h.As<DateTime>(TwDateTimeType::Instance()), when);
                    break;
                default:
                    EXPECT_FALSE(h.HasValue());
                    EXPECT_EQ(h.ShareCount(), 0);
                    break;
            }
        }
        TwAny kept = handles[0];
        EXPECT_EQ(kept.GetValue(), handles[0].GetValue());
        EXPECT_EQ(handles[0].ShareCount(), 2);
        *static_cast<int32_t*>(kept.MakeUnique()) = 100;  // its own box now
        EXPECT_EQ(AsInt32(handles[0]), 0);
        const int32_t seven = 7;
        handles[5].SetValue(&seven, TwInt32Type::Instance());  // alone: changed in place
        EXPECT_EQ(AsInt32(handles[5]), 7);
        TwAny text = handles[1];  // outlives the other handles
        switch (order) {
            case kForward:
                handles.clear();
                break;
            case kBackward:
                while (!handles.empty())
                    handles.pop_back();
                break;
            case kOtherThread:
                std::thread([moved = std::move(handles)]() mutable { moved.clear(); }).join();
                break;
        }
        EXPECT_EQ(*text.As<ZepString>(TwUStringType::Instance()), texts[1]);
        EXPECT_EQ(AsInt32(kept), 100);
    }
}

// A pair made in a part of an arena: each box keeps its part of the chunk, so the two values,
// a copy and the arena go in every order, the boxes on different threads, and each stays whole
// until it goes.
TEST_F(TwAnyTest, DateTimesMadeAsAPairInAnArena) {
    const DateTime a{CalDate(1998, 12, 24), ClockTime(15, 30)};
    const DateTime b{CalDate(1998, 12, 25), ClockTime(9, 0)};
    auto asDate = [](const TwAny& v) { return *v.As<DateTime>(TwDateTimeType::Instance()); };
    // As an answer makes a pair: a part of the arena that counts both boxes as its holders.
    auto pairIn = [](TwAny& first, const DateTime& x, TwAny& second, const DateTime& y,
                     ZepBatchArena& arena) {
        ZepArenaChunk* chunk;
        void* room = arena.AllocateSmall(kTwAnyArenaPairBytes, chunk, 2);
        TwAnyPairFromDateTimesInPart(first, x, second, y, room, chunk, TwDateTimeType::Instance());
    };
    int orders[] = {0, 1, 2, 3};  // the arena, the first, the second, a copy of the second
    do {
        auto arena = std::make_unique<ZepBatchArena>();
        auto first = std::make_unique<TwAny>(Int32(1));
        auto second = std::make_unique<TwAny>();
        pairIn(*first, a, *second, b, *arena);
        // Neighbours in the same chunk, let go at the end.
        TwAny before;
        TwAny after;
        pairIn(before, b, after, a, *arena);
        auto copy = std::make_unique<TwAny>(*second);
        EXPECT_EQ(asDate(*first), a);
        EXPECT_EQ(asDate(*copy), b);
        EXPECT_EQ(copy->GetValue(), second->GetValue());
        EXPECT_EQ(first->GetType(), TwDateTimeType::Instance());
        for (int part : orders) {
            if (part == 0) {
                arena.reset();
            } else if (part == 1) {
                std::thread([&first] { first.reset(); }).join();
            } else if (part == 2) {
                second.reset();
            } else {
                copy.reset();
            }
            if (first) {
                EXPECT_EQ(asDate(*first), a);
            }
            if (copy) {
                EXPECT_EQ(asDate(*copy), b);
            }
        }
        EXPECT_EQ(asDate(before), b);
        EXPECT_EQ(asDate(after), a);
    } while (std::next_permutation(std::begin(orders), std::end(orders)));
    ZepBatchArena::FlushReleases();
}

// A pair made in two steps (the handles taken for holders made around them): each handle
// taken holds its date alone, and a box no handle was taken of leaves its share of the part to
// the maker, so that the chunk goes once, when the last share does.
TEST_F(TwAnyTest, APairMadeBeforeItsHandlesHoldsWhatIsTaken) {
    const DateTime dates[] = {{CalDate(1998, 12, 24), ClockTime(15, 30)},
                              {CalDate(1998, 12, 25), ClockTime(9, 0)}};
    for (const auto& [takeFirst, takeSecond] :
         {std::pair{true, true}, {true, false}, {false, true}, {false, false}}) {
        SCOPED_TRACE(std::to_string(takeFirst) + std::to_string(takeSecond));
        auto arena = std::make_unique<ZepBatchArena>();
        ZepArenaChunk* chunk;
        void* room = arena->AllocateSmall(kTwAnyArenaPairBytes, chunk, 2);
        TwAnyMakePairInPart(dates[0], dates[1], room, chunk, TwDateTimeType::Instance());
        std::optional<TwAny> handles[2];
        const bool taken[] = {takeFirst, takeSecond};
        for (size_t which = 0; which < 2; ++which) {
            if (taken[which])
                handles[which].emplace(TwAnyOfPairInPart(room, which));
            else
                ZepBatchArena::ReleasePart(chunk);
        }
        arena.reset();
        for (size_t which = 0; which < 2; ++which) {
            if (!handles[which])
                continue;
            EXPECT_EQ(*handles[which]->As<DateTime>(TwDateTimeType::Instance()), dates[which]);
            EXPECT_EQ(handles[which]->ShareCount(), 1u);
            const TwAny copy = *handles[which];
            EXPECT_EQ(handles[which]->ShareCount(), 2u);
        }
    }
    ZepBatchArena::FlushReleases();
}

// Every kind of box, made beside others of its kind as the makers lay them out (its own
// allocation, a pair of its own, a pair in an arena, a block, a box read into an arena, a text
// read with its box), holds its value apart from them: each value changed in place leaves every
// neighbour's type, count and value whole, and copies, moves and the boxes' ends in either
// order keep them.
TEST_F(TwAnyTest, EveryKindOfBoxKeepsItsValueApartFromItsNeighbours) {
    const TwType* const dateTime = TwDateTimeType::Instance();
    const TwType* const text = TwUStringType::Instance();
    auto when = [](int i) { return DateTime{CalDate(1999, 1, 1) + i, ClockTime(i % 24, 30)}; };
    auto words = [](int i) { return ZepString::FromUtf8("value " + std::to_string(i)); };
    // A kind's handles of values when(i) or words(i), and whether they are texts.
    struct Kind {
        const char* name;
        bool texts;
        std::function<void(std::vector<TwAny>&, ZepBatchArena&)> make;
    };
    auto read = [](const TwAny& from, ZepBatchArena* arena) {
        bool ok = false;
        TwAny got = TwAny::FromBytes(from.GetType(), from.WriteBytes(), ok, arena);
        EXPECT_TRUE(ok);
        return got;
    };
    const Kind kinds[] = {
        {"own allocations", false,
         [&](std::vector<TwAny>& h, ZepBatchArena&) {
             for (int i = 0; i < 3; ++i) {
                 const DateTime t = when(i);
                 h.emplace_back(&t, dateTime);
             }
         }},
        {"pairs of their own", false,
         [&](std::vector<TwAny>& h, ZepBatchArena&) {
             h.resize(4);
             TwAnyPairFromDateTimes(h[0], when(0), h[1], when(1));
             TwAnyPairFromDateTimes(h[2], when(2), h[3], when(3));
         }},
        {"pairs in an arena", false,
         [&](std::vector<TwAny>& h, ZepBatchArena& arena) {
             h.resize(4);
             for (int i = 0; i < 4; i += 2) {
                 ZepArenaChunk* chunk;
                 void* room = arena.AllocateSmall(kTwAnyArenaPairBytes, chunk, 2);
                 TwAnyPairFromDateTimesInPart(h[size_t(i)], when(i), h[size_t(i) + 1], when(i + 1),
                                              room, chunk, dateTime);
             }
         }},
        {"a block", false,
         [&](std::vector<TwAny>& h, ZepBatchArena&) {
             h.resize(3);
             const DateTime t[] = {when(0), when(1), when(2)};
             std::vector<TwAnyPackedValue> fill;
             for (size_t i = 0; i < 3; ++i)
                 fill.push_back({&h[i], &t[i], dateTime});
             TwAnyFillPacked(fill);
         }},
        {"read into an arena", false,
         [&](std::vector<TwAny>& h, ZepBatchArena& arena) {
             for (int i = 0; i < 3; ++i) {
                 const DateTime t = when(i);
                 h.push_back(read(TwAny(&t, dateTime), &arena));
             }
         }},
        {"texts read with their boxes", true,
         [&](std::vector<TwAny>& h, ZepBatchArena&) {
             for (int i = 0; i < 3; ++i) {
                 const ZepString w = words(i);
                 h.push_back(read(TwAny(&w, text), nullptr));
             }
         }},
        {"texts read into an arena", true,
         [&](std::vector<TwAny>& h, ZepBatchArena& arena) {
             for (int i = 0; i < 3; ++i) {
                 const ZepString w = words(i);
                 h.push_back(read(TwAny(&w, text), &arena));
             }
         }},
    };
    for (const Kind& kind : kinds) {
        for (bool lastFirst : {false, true}) {
            SCOPED_TRACE(kind.name);
            auto arena = std::make_unique<ZepBatchArena>();
            std::vector<TwAny> handles;
            kind.make(handles, *arena);
            const int n = static_cast<int>(handles.size());
            // Value i+10 once changed, i before.
            auto check = [&](const std::vector<TwAny>& h, int changed) {
                for (int j = 0; j < n; ++j) {
                    const int v = j < changed ? j + 10 : j;
                    const TwAny& a = h[size_t(j)];
                    ASSERT_EQ(a.GetType(), kind.texts ? text : dateTime) << j;
                    if (kind.texts) {
                        EXPECT_EQ(*a.As<ZepString>(text), words(v)) << j;
                    } else {
                        EXPECT_EQ(*a.As<DateTime>(dateTime), when(v)) << j;
                    }
                }
            };
            check(handles, 0);
            for (int i = 0; i < n; ++i) {
                ASSERT_EQ(handles[size_t(i)].ShareCount(), 1);
                const void* place = handles[size_t(i)].GetValue();
                if (kind.texts) {
                    const ZepString w = words(i + 10);
                    handles[size_t(i)].SetValue(&w, text);
                } else {
                    const DateTime t = when(i + 10);
                    handles[size_t(i)].SetValue(&t, dateTime);
                }
                EXPECT_EQ(handles[size_t(i)].GetValue(), place) << "changed in place";
                check(handles, i + 1);
            }
            std::vector<TwAny> copies = handles;
            std::vector<TwAny> moved = std::move(handles);
            if (lastFirst)
                arena.reset();
            for (int i = 0; i < n; ++i)
                EXPECT_EQ(moved[size_t(i)].ShareCount(), 2);
            while (!moved.empty())
                lastFirst ? moved.pop_back() : static_cast<void>(moved.erase(moved.begin()));
            check(copies, n);
            copies.clear();
        }
    }
    ZepBatchArena::FlushReleases();
}

// A registered type may ask for the alignment operator new gives (the data model's ask for 8 at
// most): its value after a box of its own, a box read into an arena just after a smaller part,
// and a block's box behind a smaller value is so aligned, and reads and changes whole there.
TEST_F(TwAnyTest, AValueAlignedWiderThanABoxStaysAlignedInEveryKindOfBox) {
    struct alignas(16) Wide {
        double low = 0;
        double high = 0;
    };
    class WideType final : public TwType {
      public:
        WideType() : TwType(ZepString(u"TwAnyTestWide"), kTwKindSimple) {}
        void Construct(void* p) const override { new (p) Wide(); }
        void Destruct(void*) const override {}
        void Copy(const void* s, void* d) const override {
            *static_cast<Wide*>(d) = *static_cast<const Wide*>(s);
        }
        size_t GetSize() const override { return sizeof(Wide); }
        bool Equals(const void* a, const void* b) const override {
            const auto& x = *static_cast<const Wide*>(a);
            const auto& y = *static_cast<const Wide*>(b);
            return x.low == y.low && x.high == y.high;
        }
        void Write(const void* v, DataStream& s) const override {
            s.WriteDouble(static_cast<const Wide*>(v)->low);
            s.WriteDouble(static_cast<const Wide*>(v)->high);
        }
        void Read(void* v, DataStream& s) const override {
            static_cast<Wide*>(v)->low = s.ReadDouble();
            static_cast<Wide*>(v)->high = s.ReadDouble();
        }
    };
    static_assert(alignof(Wide) == alignof(std::max_align_t) && sizeof(Wide) == 16);
    const WideType type;
    const Wide wide{1.5, -2.25};
    const std::vector<uint8_t> bytes = TwAny(&wide, &type).WriteBytes();
    ZepBatchArena arena;
    const int16_t small = 3;
    struct Made {
        const char* kind;
        TwAny value;
    };
    std::vector<Made> made;
    made.push_back({"its own", TwAny(&wide, &type)});
    {
        // The arena's room starts 8 bytes past an alignment after a small part.
        ZepArenaChunk* chunk;
        arena.AllocateSmall(8, chunk);
        bool ok = false;
        made.push_back({"read into an arena", TwAny::FromBytes(&type, bytes, ok, &arena)});
        EXPECT_TRUE(ok);
        ZepBatchArena::ReleasePart(chunk);
    }
    {
        TwAny first, second;
        const TwAnyPackedValue fill[] = {{&first, &small, TwInt16Type::Instance()},
                                         {&second, &wide, &type}};
        TwAnyFillPacked(fill);
        EXPECT_EQ(*first.As<int16_t>(TwInt16Type::Instance()), small);
        made.push_back({"a block behind a smaller value", std::move(second)});
    }
    for (Made& m : made) {
        SCOPED_TRACE(m.kind);
        const auto address = reinterpret_cast<uintptr_t>(m.value.GetValue());
        EXPECT_EQ(address % alignof(std::max_align_t), 0u);
        const Wide* got = m.value.As<Wide>(&type);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->low, wide.low);
        EXPECT_EQ(got->high, wide.high);
        static_cast<Wide*>(m.value.MakeUnique())->high = 4;
        EXPECT_EQ(m.value.As<Wide>(&type)->high, 4);
    }
    made.clear();
    ZepBatchArena::FlushReleases();
}

}  // namespace
