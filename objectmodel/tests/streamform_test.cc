// The object stream forms of the simple, sequence, optional and TwAny types.
#include <gtest/gtest.h>

#include "objectmodel/datetypes.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/stringform.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/tests/testtypes.h"
#include "objectmodel/twduration.h"
#include "objectmodel/twoptional.h"
#include "platform/base/memorystream.h"

namespace {

using StreamFormTest = testtypes::ObjectModelTest;
using Bytes = std::vector<uint8_t>;

Bytes Written(const TwAny& value) {
    return value.WriteBytes();
}

// The pointer handed on is that of the parameter, which ends with this call, so the rows depend on
// the TwAny holding its own value. T has to be the C++ type that `type` describes; this is why
// some calls spell it out, since a plain 1 or -2 would be taken as int.
template <class T>
TwAny Of(T v, const TwType* type) {
    return TwAny(&v, type);
}

TEST_F(StreamFormTest, GoldenFormsRoundTrip) {
    TwSequence three(TwInt16Type::Instance());
    for (int16_t v : {1, 2, -1})
        three.InsertCopy(three.GetLength(), &v);
    TwOptional absent(TwDateType::Instance());
    TwOptional present(TwDateType::Instance());
    const CalDate day(1998, 12, 24);
    present.Set(&day);
    const ZepString units(std::u16string{u'A', u'\u00e9', u'\0'});

    // Numbers stand low byte first: -2 is FE FF. The date is the decimal number 19981224,
    // 0x0130E3A8, and 15:30 is 15300000, 0x00E975A0. A text differs: its count of encoded bytes
    // stands high byte first, and U+0000 takes the two bytes C0 80, so A, é and U+0000 count as 5.
    // A list starts with a 16-bit count, an optional with a flag byte, and a TwAny with its type's
    // name.
    struct Row {
        const char* name;
        TwAny value;
        Bytes bytes;
    } rows[] = {
        {"BOOL", Of<TwBool>(1, TwBoolType::Instance()), {0x01}},
        {"INT16", Of<int16_t>(-2, TwInt16Type::Instance()), {0xFE, 0xFF}},
        {"UINT32", Of<uint32_t>(0x01020304, TwUInt32Type::Instance()), {4, 3, 2, 1}},
        {"double", Of(1.0, TwDoubleType::Instance()), {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"Date", Of(day, TwDateType::Instance()), {0xA8, 0xE3, 0x30, 0x01}},
        {"Time", Of(ClockTime(15, 30), TwTimeType::Instance()), {0xA0, 0x75, 0xE9, 0x00}},
        {"DateTime",
         Of(DateTime{day, ClockTime(15, 30)}, TwDateTimeType::Instance()),
         {0xA8, 0xE3, 0x30, 0x01, 0xA0, 0x75, 0xE9, 0x00}},
        {"TwDuration", Of(TwDuration{0, 300}, TwDurationType::Instance()), {0, 0x2C, 1, 0, 0}},
        {"UString", Of(units, TwUStringType::Instance()), {0, 5, 0x41, 0xC3, 0xA9, 0xC0, 0x80}},
        {"empty UString", Of(ZepString(), TwUStringType::Instance()), {0, 0}},
        {"sequence of INT16",
         TwAny(&three, TwInt16Type::Instance()->GetSequenceType()),
         {3, 0, 1, 0, 2, 0, 0xFF, 0xFF}},
        {"absent ?Date", TwAny(&absent, TwDateType::Instance()->GetOptionalType()), {0}},
        {"present ?Date",
         TwAny(&present, TwDateType::Instance()->GetOptionalType()),
         {1, 0xA8, 0xE3, 0x30, 0x01}},
        {"TwAny",
         Of(Of<int16_t>(7, TwInt16Type::Instance()), TwAnyType::Instance()),
         {0, 5, 'I', 'N', 'T', '1', '6', 7, 0}},
        {"empty TwAny", Of(TwAny(), TwAnyType::Instance()), {0, 6, 'T', 'w', 'V', 'o', 'i', 'd'}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Written(r.value), r.bytes) << r.name;
        TwAny back;
        // The type is found again by its name alone, as a reader of a TwAny must do, so this also
        // proves that the names of list and optional types resolve. Reading on with a wrong type
        // would mean nothing, hence the ASSERT after it.
        back.SetTypeByName(r.value.GetType()->GetName());
        ASSERT_EQ(back.GetType(), r.value.GetType()) << r.name;
        EXPECT_TRUE(back.ReadBytes(r.bytes)) << r.name;
        EXPECT_TRUE(back.Equals(r.value)) << r.name;
    }
}

// The count is of bytes, not of characters, and the loop over the text ends once the count is used
// up. In the second row the count of 2 covers 'a' and C3, yet the character begun by C3 still
// takes A9 from beyond it.
TEST_F(StreamFormTest, StringReaderQuirks) {
    struct Row {
        const char* name;
        Bytes bytes;
        std::u16string text;
    } rows[] = {
        {"stray continuation byte counts and gives nothing", {0, 3, 'a', 0x80, 'b'}, u"ab"},
        {"a character runs past the count", {0, 2, 'a', 0xC3, 0xA9}, u"a\u00e9"},
        {"four-byte lead is skipped", {0, 2, 0xF0, 'x'}, u"x"},
        {"short count", {0}, u""},
    };
    for (const Row& r : rows) {
        MemoryStream s(r.bytes);
        // The version picks the text form. At 5050 the count stands high byte first and UTF-8
        // follows; at 5020 the count stands low byte first and each byte is one character.
        s.SetVersion(5050);
        ZepString out;
        TwReadString(s, out);
        EXPECT_EQ(out.View(), r.text) << r.name;
    }
}

// The reader of repeated texts (property names) answers as TwReadString for every form, read
// once or again, at either stream version, whole or cut, and among many texts that share the
// thread's few slots; the byte after the form is where each left the stream.
TEST_F(StreamFormTest, RepeatedTextsReadAsTexts) {
    // These counts are laid out for version 5050. At 5020 the same {0, 5} is a count of 0x0500, or
    // 1280, so the longer forms then run past the end, and that too must match.
    std::vector<Bytes> forms = {
        {0, 5, 'T', 'i', 't', 'l', 'e'},
        {0, 8, 'P', 'r', 'i', 'o', 'r', 'i', 't', 'y'},
        {0, 5, 0x41, 0xC3, 0xA9, 0xC0, 0x80},
        {0, 3, 'a', 0x80, 'b'},
        {0, 2, 'a', 0xC3},        // a character cut by the count, read on past it
        {0, 2, 'a', 0xC3, 0xA9},  // the same count and bytes, another character after them
        {0, 2, 'a', 0xE2, 0x82, 0xAC},
        {0, 2, 0xF0, 'x'},
        {0, 0},
        {0, 9, 'c', 'u', 't'},  // runs past the end
        {0},
        {},
    };
    // The lengths lie on both sides of 8 and of 30, with one far above. They stay under 256, so
    // the high byte of the count is 0.
    for (size_t n : {7u, 8u, 29u, 30u, 31u, 200u}) {
        Bytes form = {0, static_cast<uint8_t>(n)};
        for (size_t i = 0; i < n; ++i)
            form.push_back(static_cast<uint8_t>('a' + i % 26));
        forms.push_back(form);
    }
    // Many names, more than the thread keeps, each read several times in a scrambled order.
    std::vector<Bytes> names;
    for (int i = 0; i < 300; ++i) {
        // 7919 shares no factor with 1000, so the 300 numbers are all different: 0, 919, 838 and
        // so on.
        const std::string name = "Property" + std::to_string(i * 7919 % 1000);
        Bytes form = {0, static_cast<uint8_t>(name.size())};
        form.insert(form.end(), name.begin(), name.end());
        names.push_back(form);
    }
    for (int round = 0; round < 4; ++round) {
        for (size_t i = 0; i < names.size(); ++i)
            forms.push_back(names[(i * 37 + static_cast<size_t>(round) * 11) % names.size()]);
    }
    // Each again, after the others, and twice in a row (the second read finds the first).
    const size_t distinct = forms.size();
    for (size_t i = 0; i < distinct; ++i)
        forms.push_back(forms[i]);
    for (size_t i = 0; i < distinct; ++i) {
        forms.push_back(forms[i]);
        forms.push_back(forms[i]);
    }

    // The 5020 pass follows the 5050 pass over the same bytes, so a text remembered under one
    // version must not answer for the other.
    for (uint32_t version : {5050u, 5020u}) {
        for (const Bytes& form : forms) {
            Bytes bytes = form;
            bytes.push_back(0xA9);  // what follows: a continuation byte a reader may take
            bytes.push_back(0x5A);
            MemoryStream expected(bytes);
            expected.SetVersion(version);
            MemoryStream got(bytes);
            got.SetVersion(version);
            ZepString want;
            TwReadString(expected, want);
            // The text starts with content, so a reader that leaves it alone or appends to it is
            // caught, also where the right answer is empty.
            ZepString text(u"before");
            TwReadRepeatedString(got, text);
            EXPECT_EQ(text.View(), want.View()) << bytes.size();
            EXPECT_EQ(got.Status(), expected.Status());
            EXPECT_EQ(got.Position(), expected.Position()) << bytes.size();
            // Reading one more byte proves that both streams go on with the same data. The status
            // is compared again since this read may itself meet the end.
            EXPECT_EQ(got.ReadUInt8(), expected.ReadUInt8());
            EXPECT_EQ(got.Status(), expected.Status());
        }
    }
    // A stream already at fault reads as TwReadString would, though its form was read before.
    MemoryStream faulty(forms[0]);
    faulty.SetVersion(5050);
    // The error is set before the first read, so a remembered "Title" must not be handed out
    // unless the plain reader gives it too.
    faulty.SetError(StreamStatus::kEndOfData);
    MemoryStream expected(forms[0]);
    expected.SetVersion(5050);
    expected.SetError(StreamStatus::kEndOfData);
    ZepString want;
    TwReadString(expected, want);
    ZepString text;
    TwReadRepeatedString(faulty, text);
    EXPECT_EQ(text.View(), want.View());
}

TEST_F(StreamFormTest, OldStreamsHoldEightBitStrings) {
    // The count 3 stands low byte first, and E9 alone is é; in UTF-8 the same character would need
    // two bytes.
    const Bytes bytes = {3, 0, 'c', 'a', 0xE9};
    MemoryStream s(bytes);
    s.SetVersion(5020);
    ZepString out;
    TwReadString(s, out);
    EXPECT_EQ(out, ZepString(u"ca\u00e9"));
}

TEST_F(StreamFormTest, ATruncatedTextIsBoundedAndReported) {
    const Bytes bytes = {0xFF, 0xFF, 'a'};
    MemoryStream s(bytes);
    s.SetVersion(5050);
    ZepString out;
    TwReadString(s, out);
    // The count claims 65535 bytes and one is there. The text still gets the counted length, so a
    // caller must look at the status and not at the length to notice the cut.
    EXPECT_EQ(out.Length(), 0xFFFFu);
    EXPECT_EQ(s.Status(), StreamStatus::kEndOfData);
}

TEST_F(StreamFormTest, AnOverlongTextIsRefused) {
    MemoryStream s;
    TwWriteStringUtf8(s, ZepString(std::u16string(30000, u'\u00e9')));  // 60000 bytes: fits
    EXPECT_TRUE(s.IsOk());
    MemoryStream t;
    // The count has 16 bits, so 65535 encoded bytes are the most a text can hold. The limit is on
    // the encoded size: 40000 units would fit if they were ASCII.
    TwWriteStringUtf8(t, ZepString(std::u16string(40000, u'\u00e9')));  // 80000 bytes
    EXPECT_EQ(t.Status(), StreamStatus::kLimitExceeded);
    // Nothing at all is written, not even the count, so the refusal leaves no half form behind.
    EXPECT_EQ(t.Size(), 0u);
}

TEST_F(StreamFormTest, BadTwAnyAndSequenceInputIsAnErrorNotACrash) {
    TwAny unknown;
    unknown.SetTypeByName(u"TwAny");
    // The bytes name a type XYZ that is not known. The reader cannot tell how long the value is,
    // so it fails, and the held TwAny stays without a value.
    EXPECT_FALSE(unknown.ReadBytes(Bytes{0, 3, 'X', 'Y', 'Z', 1, 2}));
    EXPECT_FALSE(static_cast<const TwAny*>(unknown.GetValue())->HasValue());

    TwAny seq;
    seq.SetTypeByName(u"[]INT32");
    EXPECT_FALSE(seq.ReadBytes(Bytes{0xFF, 0xFF, 1, 0, 0, 0}));
    // The count claims 65535 elements but the data holds one INT32. The bound of 2 allows for that
    // element and one more on which the read failed, and shows that the list is not sized by the
    // count.
    EXPECT_LE(static_cast<const TwSequence*>(seq.GetValue())->GetLength(), 2u);
}

TEST_F(StreamFormTest, DeeplyNestedValuesAreRefused) {
    // Each level is the name "TwAny", saying that the value is again a TwAny, and the innermost is
    // an empty one. Depth 10 takes 10 * 7 + 8 = 78 bytes.
    auto nested = [](int depth) {
        Bytes bytes;
        for (int i = 0; i < depth; ++i)
            bytes.insert(bytes.end(), {0, 5, 'T', 'w', 'A', 'n', 'y'});
        bytes.insert(bytes.end(), {0, 6, 'T', 'w', 'V', 'o', 'i', 'd'});
        return bytes;
    };
    TwAny shallow;
    shallow.SetTypeByName(u"TwAny");
    EXPECT_TRUE(shallow.ReadBytes(nested(10)));
    TwAny deep;
    deep.SetTypeByName(u"TwAny");
    // These bytes are well formed, so only the depth can be the ground for refusal. Without a
    // bound, a reader that calls itself for each level would run out of stack.
    EXPECT_FALSE(deep.ReadBytes(nested(100000)));
}

}  // namespace
