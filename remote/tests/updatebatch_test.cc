// The direct batch marshaller against the component-model structures it stands in for: over a
// table of awkward batches both write the same bytes and read them back to the same records,
// over every truncation and every single corrupted byte both readers accept, refuse and answer
// alike, and a call between two bridges, which takes the direct path, delivers what the
// structures would.
#include "remote/updatebatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "objectmodel/anytype.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/registration.h"
#include "objectmodel/stringform.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twduration.h"
#include "objectmodel/twoptional.h"
#include "platform/obj/zepbatcharena.h"
#include "platform/zep/zepconnection.h"
#include "platform/zep/zepstream.h"
#include "remote/bridges.h"
#include "remote/remoteregistration.h"
#include "remote/remotestructs.h"
#include "remote/sequenceconverters.h"

namespace {

class UpdateBatchTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        TwRegisterBaseTypes();
        TwRegisterRemoteTypes();
    }
};

// The bytes through the component-model structures.
std::vector<uint8_t> StructureBytes(const TwSequence& batch) {
    ZepSequenceHandle z = nullptr;
    TwPropertySetUpdateListToPlatformAny(batch, z);
    ZepStream out;
    pzep::MarshalValue(out, &z, kZepTypeSequence, nullptr, kZepMarshal);
    pzep::SequenceRelease(z);
    return out.Output();
}

std::vector<uint8_t> DirectBytes(const TwSequence& batch) {
    ZepStream out;
    TwWriteUpdateBatch(out, batch);
    return out.Output();
}

struct ReadResult {
    bool ok = false;
    size_t remaining = 0;
    TwSequence records{TwPropertySetUpdate::StaticClass()};
};

ReadResult StructureRead(std::span<const uint8_t> bytes) {
    ReadResult r;
    ZepSequenceHandle z = pzep::SequenceNew(ZEP_TwPropertySetUpdate_getTypeInfo());
    ZepStream in(bytes);
    pzep::MarshalValue(in, &z, kZepTypeSequence, nullptr, kZepUnmarshal);
    r.ok = !in.Failed();
    r.remaining = in.Remaining();
    if (r.ok)
        TwPropertySetUpdateListFromPlatformAny(r.records, z);
    pzep::SequenceRelease(z);
    return r;
}

// The type name "INT32" in a batch's bytes made "INT3X", which no process knows: its first
// occurrence, or every one.
void UnknownInt32(std::vector<uint8_t>& bytes, bool every) {
    const std::string text(bytes.begin(), bytes.end());
    for (size_t at = text.find("INT32"); at != std::string::npos;
         at = every ? text.find("INT32", at + 1) : std::string::npos)
        bytes[at + 4] = 'X';
}

ReadResult DirectRead(std::span<const uint8_t> bytes) {
    ReadResult r;
    ZepStream in(bytes);
    r.ok = TwReadUpdateBatch(in, r.records);
    EXPECT_EQ(r.ok, !in.Failed());
    r.remaining = in.Remaining();
    return r;
}

template <class T>
TwAny Of(const T& value, const TwType* type) {
    return TwAny(&value, type);
}
TwAny Text(std::u16string_view text) {
    return Of(ZepString(text), TwUStringType::Instance());
}

TwPropertySetUpdate& Add(TwSequence& batch, std::u16string_view uid, uint16_t type) {
    auto* u = static_cast<TwPropertySetUpdate*>(batch.InsertNew(batch.GetLength()));
    u->Uid = ZepString(uid);
    u->Type = type;
    return *u;
}

// One update holding a value of every base type and of the derived kinds.
TwSequence EveryValueType() {
    TwSequence batch(TwPropertySetUpdate::StaticClass());
    TwSequence& v = Add(batch, u"item/types", kTwUpdateInsert).Values;
    TwAddPropertyValue(v, u"Void", TwAny());
    TwAddPropertyValue(v, u"Bool", Of(true, TwBoolType::Instance()));
    TwAddPropertyValue(v, u"Int16", Of(int16_t{-32768}, TwInt16Type::Instance()));
    TwAddPropertyValue(v, u"UInt16", Of(uint16_t{65535}, TwUInt16Type::Instance()));
    TwAddPropertyValue(v, u"UInt32", Of(uint32_t{0xFFFFFFFFu}, TwUInt32Type::Instance()));
    TwAddPropertyValue(v, u"Int32", Of(int32_t{-7}, TwInt32Type::Instance()));
    TwAddPropertyValue(v, u"Double", Of(-0.1, TwDoubleType::Instance()));
    TwAddPropertyValue(v, u"Text", Text(u"plain"));
    for (const TwType* t : std::initializer_list<const TwType*>{
             TwTimeType::Instance(), TwDateType::Instance(), TwDateTimeType::Instance(),
             TwDurationType::Instance(), TwSplitUStringType::Instance(),
             TwType::FindByName(u"?INT32"), TwType::FindByName(u"[]INT16")})
        TwAddPropertyValue(v, t->GetName(), TwAny(t));
    TwAddPropertyValue(v, u"Any", Of(Text(u"inner"), TwAnyType::Instance()));
    TwSequence texts(TwUStringType::Instance());
    *static_cast<ZepString*>(texts.InsertNew(0)) = ZepString(u"a");
    *static_cast<ZepString*>(texts.InsertNew(1)) = ZepString(u"caf\u00e9");
    TwAddPropertyValue(v, u"Texts", Of(texts, TwType::FindByName(u"[]UString")));
    TwPropertyValue record;
    record.PropertyName = u"Nested";
    record.Value = Text(u"record");
    TwAddPropertyValue(v, u"Record", Of(record, TwPropertyValue::StaticClass()));
    return batch;
}

TwSequence Texts() {
    TwSequence batch(TwPropertySetUpdate::StaticClass());
    TwSequence& v = Add(batch, u"caf\u00e9/\U0001F600", kTwUpdateModify).Values;
    TwAddPropertyValue(v, u"Empty", Text(u""));
    TwAddPropertyValue(v, u"Na\u00efve \u65e5\u672c", Text(u"\u00e9\u20ac\U0001F600"));
    TwAddPropertyValue(v, u"Lone", Text(u"a\xD800z\xDC00"));
    TwAddPropertyValue(v, u"Long", Text(std::u16string(70000, u'x')));
    TwAddPropertyValue(v, u"LongWide", Text(std::u16string(30000, u'\u00e9')));
    TwAddPropertyValue(v, ZepString(std::u16string(300, u'n')), Text(u"long name"));
    Add(batch, std::u16string(5000, u'\u00fc'), kTwUpdateRemove);
    return batch;
}

// Names and types that move between positions from one record to the next, and repeat.
TwSequence ShiftingNames() {
    TwSequence batch(TwPropertySetUpdate::StaticClass());
    const int32_t n = 1;
    for (int i = 0; i < 6; ++i) {
        TwSequence& v = Add(batch, u"item/" + std::u16string(1, u'0' + i), kTwUpdateInsert).Values;
        TwAddPropertyValue(v, i % 2 ? u"A" : u"B", Text(u"t"));
        TwAddPropertyValue(v, i % 3 ? u"A" : u"C",
                           i % 2 ? Of(n, TwInt32Type::Instance()) : TwAny());
        if (i == 4)
            TwAddPropertyValue(v, u"A", Text(u"third"));
    }
    return batch;
}

TwSequence Simple(size_t count) {
    TwSequence batch(TwPropertySetUpdate::StaticClass());
    for (size_t i = 0; i < count; ++i) {
        TwSequence& v =
            Add(batch, u"item/" + std::u16string(i % 7 + 1, u'q'), kTwUpdateInsert).Values;
        TwAddPropertyValue(v, u"Title", Text(u"Weekly planning"));
        TwAddPropertyValue(v, u"Priority", Of(int16_t(i), TwInt16Type::Instance()));
    }
    return batch;
}

// Records whose Uids are empty, or around and past the longest kept in one part with their
// values' room, ASCII and not, each with values that repeat from one record to the next.
TwSequence LongUids() {
    TwSequence batch(TwPropertySetUpdate::StaticClass());
    int i = 0;
    for (const size_t units : {8180u, 8183u, 8184u, 8185u, 0u, 20000u, 5000u, 9000u, 0u, 1u}) {
        const char16_t unit = i % 2 ? u'\u00fc' : u'u';
        TwSequence& v = Add(batch, std::u16string(units, unit), kTwUpdateInsert).Values;
        TwAddPropertyValue(v, u"Title", Text(u"Weekly planning"));
        TwAddPropertyValue(v, u"Priority", Of(int16_t(i++ / 3), TwInt16Type::Instance()));
    }
    return batch;
}

struct Row {
    const char* name;
    std::function<TwSequence()> make;
};

const Row kRows[] = {
    {"no records", [] { return TwSequence(TwPropertySetUpdate::StaticClass()); }},
    {"records without values",
     [] {
         TwSequence b(TwPropertySetUpdate::StaticClass());
         Add(b, u"", kTwUpdateEndOfAnswer);
         Add(b, u"item/1", kTwUpdateRemove);
         Add(b, u"", 0xFFFF);
         return b;
     }},
    {"every value type", EveryValueType},
    {"empty, long and non-ASCII texts", Texts},
    {"names shifting between positions", ShiftingNames},
    {"many alike records", [] { return Simple(2000); }},
    {"empty and long Uids beside their values", LongUids},
};

TEST_F(UpdateBatchTest, WritesTheStructuresBytesAndReadsThemBackAlike) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const TwSequence batch = row.make();
        const std::vector<uint8_t> bytes = StructureBytes(batch);
        EXPECT_EQ(DirectBytes(batch), bytes);

        ReadResult direct = DirectRead(bytes);
        ReadResult structures = StructureRead(bytes);
        ASSERT_TRUE(direct.ok);
        EXPECT_EQ(direct.remaining, 0u);
        EXPECT_TRUE(direct.records.Equals(structures.records));
        // Written again, what was read gives the same bytes both ways (a text too long for its
        // stream form does not come back whole, so not always the first bytes).
        EXPECT_EQ(DirectBytes(direct.records), StructureBytes(structures.records));
        for (size_t i = 0; i < direct.records.GetLength(); ++i) {
            const TwSequence& values = direct.records.At<TwPropertySetUpdate>(i).Values;
            for (size_t k = 0; k < values.GetLength(); ++k)
                EXPECT_EQ(values.At<TwPropertyValue>(k).PropertyIndex, -1);
        }
    }
}

TEST_F(UpdateBatchTest, ReplacesWhatTheListHeld) {
    ReadResult r;
    Add(r.records, u"stale", kTwUpdateInsert);
    const std::vector<uint8_t> bytes = StructureBytes(Simple(2));
    ZepStream in(bytes);
    ASSERT_TRUE(TwReadUpdateBatch(in, r.records));
    EXPECT_TRUE(r.records.Equals(Simple(2)));
}

void ExpectSameAnswer(std::span<const uint8_t> bytes, const std::string& what) {
    ReadResult direct = DirectRead(bytes);
    ReadResult structures = StructureRead(bytes);
    ASSERT_EQ(direct.ok, structures.ok) << what;
    if (!direct.ok)
        return;
    EXPECT_EQ(direct.remaining, structures.remaining) << what;
    // Compared by their bytes, which a changed byte cannot make unequal to themselves (a
    // double may become NaN).
    EXPECT_EQ(DirectBytes(direct.records), StructureBytes(structures.records)) << what;
}

// Short records of every kind, for the byte-by-byte checks.
TwSequence Mixed() {
    TwSequence batch = ShiftingNames();
    TwSequence types = EveryValueType();
    batch.InsertCopy(batch.GetLength(), types.Get(0));
    TwSequence& v = Add(batch, u"\u00e9/\U0001F600", kTwUpdateModify).Values;
    TwAddPropertyValue(v, u"\u65e5", Text(u"a\xD800\u20ac"));
    Add(batch, u"", kTwUpdateEndOfAnswer);
    return batch;
}

TEST_F(UpdateBatchTest, TruncatedAndCorruptedBytesGetTheStructuresAnswer) {
    const TwSequence mixed = Mixed();  // once: default date-times are the time they were made
    const std::vector<uint8_t> rich = StructureBytes(mixed);
    ASSERT_EQ(DirectBytes(mixed), rich);
    for (size_t length = 0; length < rich.size(); ++length)
        ExpectSameAnswer(std::span(rich).first(length), "cut at " + std::to_string(length));
    // Every byte changed: counts past the end or the 16-bit limit, unknown type names,
    // unreadable value bytes, invalid UTF-8.
    for (const uint8_t flip : {uint8_t{0xFF}, uint8_t{0x01}, uint8_t{0x80}}) {
        for (size_t at = 0; at < rich.size(); ++at) {
            std::vector<uint8_t> bytes = rich;
            bytes[at] ^= flip;
            ExpectSameAnswer(bytes, "byte " + std::to_string(at) + " ^ " + std::to_string(flip));
        }
    }
    // A count beyond the 16-bit limit with the bytes to match it.
    std::vector<uint8_t> many(4 + 0x10000 * 7, 0);
    many[2] = 1;  // 0x10000 records
    ExpectSameAnswer(many, "0x10000 records");
    EXPECT_FALSE(DirectRead(many).ok);
}

TEST_F(UpdateBatchTest, UnknownTypesAndUnreadableBytesArriveEmpty) {
    TwSequence batch(TwPropertySetUpdate::StaticClass());
    TwSequence& v = Add(batch, u"u", kTwUpdateModify).Values;
    TwAddPropertyValue(v, u"A", Of(int32_t{5}, TwInt32Type::Instance()));
    TwAddPropertyValue(v, u"B", Of(int32_t{6}, TwInt32Type::Instance()));
    std::vector<uint8_t> bytes = StructureBytes(batch);
    // The first value's type name "INT32" becomes "INT3X"; the second's bytes lose one.
    const std::string text(bytes.begin(), bytes.end());
    const size_t first = text.find("INT32");
    ASSERT_NE(first, std::string::npos);
    bytes[first + 4] = 'X';
    const size_t second = text.find("INT32", first + 1);
    ASSERT_NE(second, std::string::npos);
    bytes[second + 5] = 3;  // the stream form's count
    bytes.pop_back();
    ReadResult r = DirectRead(bytes);
    ASSERT_TRUE(r.ok);
    const TwSequence& back = r.records.At<TwPropertySetUpdate>(0).Values;
    ASSERT_EQ(back.GetLength(), 2u);
    EXPECT_FALSE(back.At<TwPropertyValue>(0).Value.HasValue());
    EXPECT_FALSE(back.At<TwPropertyValue>(1).Value.HasValue());
    EXPECT_EQ(back.At<TwPropertyValue>(1).PropertyName, ZepString(u"B"));
    ExpectSameAnswer(bytes, "unknown and unreadable");
}

// Written as the structures write it, and read back as it was.
void ExpectWrittenAsTheStructuresAndReadBack(const TwSequence& batch) {
    const std::vector<uint8_t> bytes = StructureBytes(batch);
    EXPECT_EQ(DirectBytes(batch), bytes);
    ReadResult r = DirectRead(bytes);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.records.Equals(batch));
}

// Names and types repeated from one record to the next in every form their bytes take (ASCII,
// non-ASCII, too long to gather on the stack, a name whose type changes), and the same bytes
// under another name: written as the structures write them.
TEST_F(UpdateBatchTest, RepeatedNamesOfEveryFormWriteTheStructuresBytes) {
    const ZepString names[] = {
        ZepString(u"Title"), ZepString(u"Na\u00efve \u65e5"), ZepString(std::u16string(300, u'n')),
        ZepString(std::u16string(505, u'm')), ZepString(std::u16string(600, u'l'))};
    TwSequence batch(TwPropertySetUpdate::StaticClass());
    for (int i = 0; i < 4; ++i) {
        TwSequence& v = Add(batch, u"item/" + std::u16string(1, u'0' + i), kTwUpdateInsert).Values;
        for (const ZepString& name : names)
            TwAddPropertyValue(v, ZepString(name.View()), Text(u"t"));
        TwAddPropertyValue(v, u"Size",
                           i % 2 ? Of(int32_t{i}, TwInt32Type::Instance()) : Text(u"s"));
        TwAddPropertyValue(v, i < 2 ? u"A" : u"B", Text(u"same"));
    }
    ExpectWrittenAsTheStructuresAndReadBack(batch);
}

// Neighbouring records with equal values, as batches often have, then the same bytes under
// another type and under the same type at another name: each reads back as written, and a
// change to one record's value leaves the others alone.
TEST_F(UpdateBatchTest, EqualValuesOfNeighbouringRecordsStayApart) {
    TwSequence batch(TwPropertySetUpdate::StaticClass());
    for (const char16_t* uid : {u"a", u"b", u"c"})
        TwAddPropertyValue(Add(batch, uid, kTwUpdateInsert).Values, u"Size",
                           Of(int32_t{5}, TwInt32Type::Instance()));
    TwAddPropertyValue(Add(batch, u"d", kTwUpdateInsert).Values, u"Size",
                       Of(uint32_t{5}, TwUInt32Type::Instance()));
    TwAddPropertyValue(Add(batch, u"e", kTwUpdateInsert).Values, u"Count",
                       Of(uint32_t{5}, TwUInt32Type::Instance()));
    const std::vector<uint8_t> bytes = StructureBytes(batch);
    ReadResult r = DirectRead(bytes);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.records.Equals(StructureRead(bytes).records));
    auto value = [&](size_t i) -> TwAny& {
        return r.records.At<TwPropertySetUpdate>(i).Values.At<TwPropertyValue>(0).Value;
    };
    EXPECT_EQ(value(3).GetType(), TwUInt32Type::Instance());
    EXPECT_EQ(value(4).GetType(), TwUInt32Type::Instance());
    EXPECT_EQ(r.records.At<TwPropertySetUpdate>(4).Values.At<TwPropertyValue>(0).PropertyName,
              ZepString(u"Count"));
    *static_cast<int32_t*>(value(1).MakeUnique()) = 6;
    EXPECT_EQ(*value(0).As<int32_t>(TwInt32Type::Instance()), 5);
    EXPECT_EQ(*value(1).As<int32_t>(TwInt32Type::Instance()), 6);
    EXPECT_EQ(*value(2).As<int32_t>(TwInt32Type::Instance()), 5);
}

// Records holding one shared value (one box) at a position, short and too long to gather on
// the stack, with records between them that hold another box of an equal value, no value
// there, or the shared value at another position; a shared record and list besides: written
// as the structures write them, and read back alike.
TEST_F(UpdateBatchTest, SharedValuesWriteTheStructuresBytes) {
    const TwAny shortText = Text(u"Weekly planning");
    const TwAny longText = Text(std::u16string(700, u'w'));
    TwPropertyValue nested;
    nested.PropertyName = u"Nested";
    nested.Value = Text(u"record");
    const TwAny record = Of(nested, TwPropertyValue::StaticClass());
    TwSequence numbers(TwInt16Type::Instance());
    numbers.SetLength(3);
    const TwAny list = Of(numbers, TwType::FindByName(u"[]INT16"));
    TwSequence batch(TwPropertySetUpdate::StaticClass());
    for (int i = 0; i < 12; ++i) {
        TwSequence& v = Add(batch, u"item/" + std::u16string(1, u'a' + i), kTwUpdateInsert).Values;
        if (i % 4 == 3)
            continue;  // no value at any position
        TwAddPropertyValue(v, u"Title", i % 5 == 2 ? Text(u"Weekly planning") : shortText);
        TwAddPropertyValue(v, u"Notes", i % 3 == 1 ? shortText : longText);
        TwAddPropertyValue(v, u"Record", record);
        TwAddPropertyValue(v, u"List", list);
    }
    ExpectWrittenAsTheStructuresAndReadBack(batch);
}

// Neighbouring records whose names and text values differ from the previous record's in one
// byte, at every position of every length up to past the longest run compared in loads:
// each reads back as written, never as its neighbour.
TEST_F(UpdateBatchTest, NamesAndValuesDifferingInOneByteStayApart) {
    TwSequence batch(TwPropertySetUpdate::StaticClass());
    for (size_t length = 1; length <= 40; ++length) {
        const std::u16string base(length, u'a');
        for (size_t at = 0; at < length; ++at) {
            std::u16string changed = base;
            changed[at] = u'b';
            for (const std::u16string* text :
                 std::initializer_list<const std::u16string*>{&base, &changed, &base, &changed}) {
                TwAddPropertyValue(Add(batch, u"r", kTwUpdateInsert).Values, ZepString(*text),
                                   Text(*text));
            }
        }
    }
    const std::vector<uint8_t> bytes = StructureBytes(batch);
    ReadResult r = DirectRead(bytes);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.records.Equals(batch));
}

// At one position, plain values of one name and type whose bytes differ at every place, with
// entries of another kind there between them (a record, a list, no value, a type of another
// name or none the process knows, another name): each reads back as written, and equal
// neighbours share their box.
TEST_F(UpdateBatchTest, PlainValuesAroundOtherKindsAtTheirPositionReadAsWritten) {
    TwPropertyValue nested;
    nested.PropertyName = u"Nested";
    nested.Value = Text(u"record");
    TwSequence numbers(TwInt16Type::Instance());
    numbers.SetLength(3);
    const std::pair<const char16_t*, TwAny> between[] = {
        {u"Title", Of(nested, TwPropertyValue::StaticClass())},
        {u"Title", Of(numbers, TwType::FindByName(u"[]INT16"))},
        {u"Title", TwAny()},
        {u"Title", Of(int32_t{7}, TwInt32Type::Instance())},
        {u"Title", Of(ZepString(u"Weekly planning"), TwSplitUStringType::Instance())},
        {u"Notes", Text(u"Weekly planning")},
    };
    const std::u16string base = u"Weekly planning";
    TwSequence batch(TwPropertySetUpdate::StaticClass());
    for (const auto& [name, other] : between) {
        for (size_t at = 0; at < base.size(); ++at) {
            std::u16string changed = base;
            changed[at] = u'_';
            TwAddPropertyValue(Add(batch, u"a", kTwUpdateInsert).Values, u"Title", Text(base));
            TwAddPropertyValue(Add(batch, u"b", kTwUpdateInsert).Values, u"Title", Text(changed));
            TwAddPropertyValue(Add(batch, u"c", kTwUpdateInsert).Values, name, other);
            TwAddPropertyValue(Add(batch, u"d", kTwUpdateInsert).Values, u"Title", Text(changed));
            TwAddPropertyValue(Add(batch, u"e", kTwUpdateInsert).Values, u"Title", Text(base));
            TwAddPropertyValue(Add(batch, u"f", kTwUpdateInsert).Values, u"Title", Text(base));
        }
    }
    std::vector<uint8_t> bytes = StructureBytes(batch);
    UnknownInt32(bytes, true);  // the fourth kind's type name one no process knows
    ReadResult r = DirectRead(bytes);
    ReadResult structures = StructureRead(bytes);
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(structures.ok);
    EXPECT_TRUE(r.records.Equals(structures.records));
    auto value = [&](size_t i) -> const TwAny& {
        return r.records.At<TwPropertySetUpdate>(i).Values.At<TwPropertyValue>(0).Value;
    };
    for (size_t i = 0; i < r.records.GetLength(); i += 6) {
        EXPECT_EQ(value(i + 4).GetValue(), value(i + 5).GetValue()) << i;  // one box
        EXPECT_EQ(*value(i + 1).As<ZepString>(TwUStringType::Instance()),
                  *value(i + 3).As<ZepString>(TwUStringType::Instance()))
            << i;
        EXPECT_EQ(*value(i + 4).As<ZepString>(TwUStringType::Instance()), ZepString(base)) << i;
    }
}

// Text values of both text types whose stream form the writer makes itself: every length
// around the eight units narrowed at once, U+0000 (two bytes in the form) and the first units
// past ASCII, and lengths at and past the longest it writes itself, where a form too long is
// refused by the type's own writer: written as the structures write them.
TEST_F(UpdateBatchTest, TextValuesOfEveryFormAndLengthWriteTheStructuresBytes) {
    std::vector<std::u16string> texts;
    for (size_t n = 0; n <= 20; ++n) {
        texts.emplace_back(n, u'a');
        for (const char16_t odd : {u'\0', u'\x7F', u'\x80', u'\u00e9', u'\u20ac', u'\xD800'}) {
            if (n == 0)
                continue;
            for (const size_t at : {size_t{0}, n / 2, n - 1}) {
                std::u16string text(n, u'b');
                text[at] = odd;
                texts.push_back(text);
            }
        }
    }
    for (const size_t n : {kTwPutStringMaxUnits - 1, kTwPutStringMaxUnits, kTwPutStringMaxUnits + 1,
                           size_t{65535}, size_t{65536}}) {
        texts.emplace_back(n, u'x');
        // Two and three bytes a unit: the longer ones too long for the form.
        texts.emplace_back(n, u'\u00e9');
        texts.emplace_back(n, u'\u20ac');
    }
    TwSequence batch(TwPropertySetUpdate::StaticClass());
    for (size_t i = 0; i < texts.size(); ++i) {
        const TwType* type = i % 3 == 2 ? static_cast<const TwType*>(TwSplitUStringType::Instance())
                                        : static_cast<const TwType*>(TwUStringType::Instance());
        const ZepString text(texts[i]);
        TwAddPropertyValue(Add(batch, u"t", kTwUpdateModify).Values, u"Text", TwAny(&text, type));
    }
    EXPECT_EQ(DirectBytes(batch), StructureBytes(batch));
}

// Uids, names and text values of every length up to past two runs of sixteen units narrowed at
// once, plain or with U+0000 (one byte in a Uid or a name, two in a text value), U+007F, or the
// first units past ASCII at any one position: written as the structures write them.
TEST_F(UpdateBatchTest, TextsOfEveryShortLengthAndOddUnitWriteTheStructuresBytes) {
    TwSequence batch(TwPropertySetUpdate::StaticClass());
    auto add = [&](const std::u16string& text) {
        // Each name unlike the one before, so that every one is written, not copied.
        TwAddPropertyValue(Add(batch, text, kTwUpdateInsert).Values,
                           ZepString(text + char16_t(u'a' + batch.GetLength() % 2)), Text(text));
    };
    for (size_t n = 0; n <= 40; ++n) {
        add(std::u16string(n, u'k'));
        for (const char16_t odd : {u'\0', u'\x7F', u'\x80', u'\u07FF', u'\u20ac'}) {
            for (size_t at = 0; at < n; ++at) {
                std::u16string text(n, u'k');
                text[at] = odd;
                add(text);
            }
        }
    }
    EXPECT_EQ(DirectBytes(batch), StructureBytes(batch));
}

// Dates, times and numbers whose form the writer makes itself, each in a box of its own (the
// first record's written with its name, the others after the copied name), at their edge values,
// and a position whose type changes between records: written as the structures write them.
TEST_F(UpdateBatchTest, DatesAndNumbersOfTheirOwnWriteTheStructuresBytes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<TwAny>> columns = {
        {Of(TwBool{0}, TwBoolType::Instance()), Of(TwBool{1}, TwBoolType::Instance()),
         Of(TwBool{255}, TwBoolType::Instance())},
        {Of(int16_t{-32768}, TwInt16Type::Instance()), Of(int16_t{-1}, TwInt16Type::Instance()),
         Of(int16_t{0x1234}, TwInt16Type::Instance())},
        {Of(uint16_t{65535}, TwUInt16Type::Instance()), Of(uint16_t{1}, TwUInt16Type::Instance())},
        {Of(int32_t{-7}, TwInt32Type::Instance()),
         Of(int32_t{0x12345678}, TwInt32Type::Instance())},
        {Of(uint32_t{0xFFFFFFFFu}, TwUInt32Type::Instance()),
         Of(uint32_t{0}, TwUInt32Type::Instance())},
        {Of(-0.0, TwDoubleType::Instance()), Of(nan, TwDoubleType::Instance()),
         Of(1e300, TwDoubleType::Instance())},
        {Of(CalDate(2026, 12, 19), TwDateType::Instance()), Of(CalDate(0), TwDateType::Instance()),
         Of(CalDate(65535, 12, 31), TwDateType::Instance())},
        {Of(ClockTime(23, 59, 59, 99), TwTimeType::Instance()),
         Of(ClockTime(-1), TwTimeType::Instance()), Of(ClockTime(24, 0), TwTimeType::Instance())},
        {Of(DateTime{CalDate(2026, 1, 5), ClockTime(9, 30)}, TwDateTimeType::Instance()),
         Of(DateTime{CalDate(1, 1, 1), ClockTime(-13000)}, TwDateTimeType::Instance())},
        // A position whose type changes: text, a number, a date-time and empty by turns.
        {Text(u"x"), Of(int32_t{5}, TwInt32Type::Instance()),
         Of(DateTime{CalDate(2000, 2, 29), ClockTime(0, 0)}, TwDateTimeType::Instance()), TwAny(),
         Of(int32_t{6}, TwInt32Type::Instance())},
    };
    TwSequence batch(TwPropertySetUpdate::StaticClass());
    for (size_t r = 0; r < 6; ++r) {
        TwSequence& v = Add(batch, u"item/" + std::u16string(r, u'r'), kTwUpdateInsert).Values;
        for (size_t k = 0; k < columns.size(); ++k) {
            // A copy of the value in a box of its own.
            const TwAny& value = columns[k][r % columns[k].size()];
            TwAny own = value.GetValue() ? TwAny(value.GetValue(), value.GetType()) : TwAny();
            TwAddPropertyValue(v, ZepString(u"Column" + std::u16string(k, u'k')), own);
        }
    }
    EXPECT_EQ(DirectBytes(batch), StructureBytes(batch));
}

// Random batches of records alike and unlike their neighbours: names shared, equal or not,
// values of several types in one box, equal boxes or boxes of their own, records of varying
// lengths, texts long enough to move the buffer: written as the structures write them.
TEST_F(UpdateBatchTest, RandomBatchesWriteTheStructuresBytes) {
    std::mt19937 random(20261219);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    const ZepString names[] = {ZepString(u"Title"), ZepString(u"Start"), ZepString(u"Na\u00efve"),
                               ZepString(std::u16string(40, u'n')), ZepString(u"T")};
    const TwAny shared[] = {Text(u"Weekly planning"), Of(int32_t{7}, TwInt32Type::Instance()),
                            Text(std::u16string(3000, u'w')),
                            Of(ZepString(u"a, b"), TwSplitUStringType::Instance()), TwAny()};
    auto value = [&]() -> TwAny {
        switch (pick(6)) {
            case 0:
            case 1:
                return shared[pick(std::size(shared))];
            case 2:
                return Text(std::u16string(pick(30), static_cast<char16_t>(u'a' + pick(3))));
            case 3:
                return Of(int16_t(pick(3)), TwInt16Type::Instance());
            case 4:
                return Text(u"caf\u00e9 " + std::u16string(pick(12), u'\0'));
            default:
                return Of(Text(u"inner"), TwAnyType::Instance());
        }
    };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        TwSequence batch(TwPropertySetUpdate::StaticClass());
        const size_t records = pick(40);
        for (size_t r = 0; r < records; ++r) {
            std::u16string uid = u"item/" + std::u16string(pick(20), u'0' + pick(10));
            if (pick(8) == 0)
                uid += u'\u00fc';
            TwSequence& values = Add(batch, uid, static_cast<uint16_t>(pick(4))).Values;
            for (size_t k = 0, n = pick(5); k < n; ++k) {
                const ZepString& name = names[pick(3) == 0 ? pick(std::size(names)) : k % 2];
                // The same text, or an equal one of its own.
                TwAddPropertyValue(values, pick(2) ? name : ZepString(name.View()), value());
            }
        }
        EXPECT_EQ(DirectBytes(batch), StructureBytes(batch));
    }
}

// One position through every way a repeated box can follow what came before it: repeated
// until its whole entry is copied, then under another name and another type, after another
// box of the same type, after no value, and at entries too long to keep beside the buffer (a long
// name, a long value): written as the structures write them.
TEST_F(UpdateBatchTest, ABoxRepeatedAfterAnythingAtItsPositionWritesTheStructuresBytes) {
    const TwAny box = Text(u"Weekly planning");
    const TwAny other = Text(u"Review");
    const TwAny number = Of(int32_t{7}, TwInt32Type::Instance());
    const TwAny longBox = Text(std::u16string(60, u'w'));
    const ZepString longName(std::u16string(70, u'n'));
    struct Entry {
        const char16_t* name;  // null: the long name
        const TwAny* value;    // null: no value at the position
    };
    const std::vector<std::vector<Entry>> runs = {
        {{u"Title", &box}, {u"Title", &box}, {u"Title", &box}, {u"Notes", &box}, {u"Notes", &box}},
        {{u"Title", &box},
         {u"Title", &box},
         {u"Title", &other},
         {u"Title", &other},
         {u"Title", &box},
         {u"Title", &box}},
        {{u"Title", &box},
         {u"Title", &box},
         {u"Title", &number},
         {u"Title", &number},
         {u"Title", &box}},
        {{u"Size", &number}, {u"Size", &number}, {u"Size", &box}, {u"Size", &box}},
        {{u"Title", &box},
         {u"Title", &box},
         {u"Title", nullptr},
         {u"Title", &box},
         {u"Title", &box}},
        {{u"Title", &box}, {u"Title", &box}, {nullptr, &box}, {nullptr, &box}, {u"Title", &box}},
        {{u"Title", &longBox}, {u"Title", &longBox}, {u"Title", &longBox}, {u"Notes", &longBox}},
        {{u"Title", &box}, {u"Title", &box}, {u"Title", &longBox}, {u"Title", &box}},
    };
    for (size_t run = 0; run < runs.size(); ++run) {
        SCOPED_TRACE(run);
        TwSequence batch(TwPropertySetUpdate::StaticClass());
        for (const Entry& e : runs[run]) {
            TwSequence& v = Add(batch, u"item/1", kTwUpdateInsert).Values;
            if (e.value)
                TwAddPropertyValue(v, e.name ? ZepString(e.name) : longName, *e.value);
        }
        EXPECT_EQ(DirectBytes(batch), StructureBytes(batch));
    }
}

// Names of every length up to past where an entry's name and type fields, or the whole entry,
// no longer fit what is kept of a position, each repeated, changed and repeated again: the
// bytes at each side of that limit written as the structures write them.
TEST_F(UpdateBatchTest, EntriesAroundTheLengthKeptOfAPositionWriteTheStructuresBytes) {
    const TwAny box = Text(u"v");
    const TwAny other = Text(u"o");
    const TwAny number = Of(int32_t{7}, TwInt32Type::Instance());
    const TwAny* const order[] = {&box, &box, &box,    &other,  &other, &other,
                                  &box, &box, &number, &number, &box,   &box};
    for (size_t units = 1; units <= 64; ++units) {
        SCOPED_TRACE(units);
        const ZepString name(std::u16string(units, u'n'));
        TwSequence batch(TwPropertySetUpdate::StaticClass());
        for (const TwAny* value : order)
            TwAddPropertyValue(Add(batch, u"item/1", kTwUpdateInsert).Values, name, *value);
        EXPECT_EQ(DirectBytes(batch), StructureBytes(batch));
    }
}

// Batches read one after another from one stream, as a call's parameters are: each read takes
// exactly its own bytes. Uids of every ASCII length up to past what is widened a few units at a
// time, and records with no values between records with several.
TEST_F(UpdateBatchTest, BatchesInARowEachTakeTheirOwnBytes) {
    TwSequence first(TwPropertySetUpdate::StaticClass());
    const std::u16string letters = u"abcdefghijklmnopqrstu";
    for (size_t length = 0; length <= letters.size(); ++length) {
        TwSequence& v = Add(first, letters.substr(0, length), kTwUpdateModify).Values;
        for (size_t k = 0; k < length % 3; ++k)
            TwAddPropertyValue(v, k ? u"Priority" : u"Title", Text(letters.substr(k, length)));
    }
    const TwSequence second = Simple(5);
    std::vector<uint8_t> bytes = StructureBytes(first);
    const std::vector<uint8_t> more = StructureBytes(second);
    bytes.insert(bytes.end(), more.begin(), more.end());
    bytes.push_back(0x7F);
    ZepStream in(bytes);
    ReadResult a, b;
    ASSERT_TRUE(TwReadUpdateBatch(in, a.records));
    EXPECT_EQ(in.Remaining(), more.size() + 1);
    ASSERT_TRUE(TwReadUpdateBatch(in, b.records));
    EXPECT_EQ(in.Remaining(), 1u);
    EXPECT_TRUE(a.records.Equals(first));
    EXPECT_TRUE(b.records.Equals(second));
    // A batch cut short fails the stream, and nothing after it is read.
    ZepStream cut(std::span<const uint8_t>(bytes).first(bytes.size() - more.size() - 2));
    EXPECT_FALSE(TwReadUpdateBatch(cut, a.records));
    EXPECT_TRUE(cut.Failed());
    EXPECT_FALSE(TwReadUpdateBatch(cut, b.records));
}

// A batch cut anywhere fails, and the list then holds the records read so far: each whole but
// the last, which may hold only the first of its values.
TEST_F(UpdateBatchTest, ABatchCutAnywhereHoldsTheRecordsReadSoFar) {
    const TwSequence sent = Mixed();
    const std::vector<uint8_t> bytes = StructureBytes(sent);
    size_t before = 0;
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        ReadResult r = DirectRead(std::span(bytes).first(cut));
        EXPECT_FALSE(r.ok);
        const TwSequence& got = r.records;
        ASSERT_LE(got.GetLength(), sent.GetLength());
        EXPECT_GE(got.GetLength(), before);  // a longer cut never reads fewer
        before = got.GetLength();
        for (size_t i = 0; i < got.GetLength(); ++i) {
            const auto& a = got.At<TwPropertySetUpdate>(i);
            const auto& b = sent.At<TwPropertySetUpdate>(i);
            if (i + 1 < got.GetLength()) {
                EXPECT_TRUE(a.Equals(b)) << i;
                continue;
            }
            EXPECT_EQ(a.Uid, b.Uid);
            EXPECT_EQ(a.Type, b.Type);
            ASSERT_LE(a.Values.GetLength(), b.Values.GetLength());
            for (size_t k = 0; k < a.Values.GetLength(); ++k)
                EXPECT_TRUE(a.Values.At<TwPropertyValue>(k).Equals(b.Values.At<TwPropertyValue>(k)))
                    << k;
        }
    }
}

// Random batches whose entries repeat the previous record's at their position in every part or
// in some (name, type, value), move between positions, or hold records, lists and unknown
// types between them: read back as the structures read them.
TEST_F(UpdateBatchTest, RandomBatchesReadAsTheStructuresRead) {
    std::mt19937 random(20261220);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    const ZepString names[] = {ZepString(u"Title"), ZepString(u"Start"), ZepString(u"Na\u00efve"),
                               ZepString(std::u16string(70, u'n')), ZepString(u"T")};
    TwSequence numbers(TwInt16Type::Instance());
    numbers.SetLength(2);
    const TwAny values[] = {Text(u"Weekly planning"),
                            Text(u"Weekly planninG"),
                            Text(u"caf\u00e9"),
                            Text(std::u16string(40, u'w')),
                            Of(int32_t{7}, TwInt32Type::Instance()),
                            Of(uint32_t{7}, TwUInt32Type::Instance()),
                            Of(ZepString(u"a, b"), TwSplitUStringType::Instance()),
                            Of(Text(u"inner"), TwAnyType::Instance()),
                            Of(numbers, TwType::FindByName(u"[]INT16")),
                            TwAny()};
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        TwSequence batch(TwPropertySetUpdate::StaticClass());
        for (size_t r = 0, records = pick(30); r < records; ++r) {
            TwSequence& v = Add(batch, u"item/" + std::u16string(pick(12), u'0' + pick(3)),
                                static_cast<uint16_t>(pick(4)))
                                .Values;
            for (size_t k = 0, n = pick(4); k < n; ++k) {
                const ZepString& name = names[pick(4) == 0 ? pick(std::size(names)) : k];
                TwAddPropertyValue(v, name, values[pick(3) == 0 ? pick(std::size(values)) : k]);
            }
        }
        std::vector<uint8_t> bytes = StructureBytes(batch);
        if (round % 4 == 3 && bytes.size() > 8) {
            UnknownInt32(bytes, false);  // still a batch, with a type no process knows
        }
        ReadResult direct = DirectRead(bytes);
        ReadResult structures = StructureRead(bytes);
        ASSERT_TRUE(direct.ok);
        ASSERT_TRUE(structures.ok);
        EXPECT_TRUE(direct.records.Equals(structures.records));
        EXPECT_EQ(DirectBytes(direct.records), StructureBytes(structures.records));
    }
}

// A received name is the permanent text of its units (here one made before, as the room for
// those from outside may be taken by other tests of the process), which copies share without a
// count; a name too long is a text of its own, and values the same.
TEST_F(UpdateBatchTest, ReceivedNamesArePermanentTexts) {
    const ZepString permanent = ZepString::Permanent(u"Batch name");
    const std::u16string longName(ZepString::kLongestPermanentFromOutside + 1, u'n');
    TwSequence batch(TwPropertySetUpdate::StaticClass());
    for (const char16_t* uid : {u"a", u"b"}) {
        TwSequence& v = Add(batch, uid, kTwUpdateInsert).Values;
        TwAddPropertyValue(v, ZepString(u"Batch name"), Text(u"t"));
        TwAddPropertyValue(v, ZepString(longName), Text(u"t"));
    }
    ReadResult r = DirectRead(StructureBytes(batch));
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.records.Equals(batch));
    for (size_t i = 0; i < 2; ++i) {
        const TwSequence& v = r.records.At<TwPropertySetUpdate>(i).Values;
        EXPECT_EQ(v.At<TwPropertyValue>(0).PropertyName.View().data(), permanent.View().data());
        EXPECT_FALSE(v.At<TwPropertyValue>(1).PropertyName.IsPermanent());
    }
}

// A frame body still arriving: the reader waits for the bytes it needs as another thread hands
// them over in pieces, and reads what it reads of them whole; bytes that never come fail it.
// The bytes not there yet are garbage, which a read ahead of them would take.
TEST_F(UpdateBatchTest, ABatchArrivingInPiecesReadsAsItsWholeBytes) {
    const TwSequence batches[] = {Mixed(), Simple(100)};
    for (const TwSequence& batch : batches) {
        const std::vector<uint8_t> bytes = StructureBytes(batch);
        for (const size_t piece : {size_t{1}, size_t{7}, size_t{4096}}) {
            for (const size_t cut : {bytes.size(), bytes.size() / 2, bytes.size() - 1}) {
                SCOPED_TRACE(std::to_string(bytes.size()) + " bytes in pieces of " +
                             std::to_string(piece) + ", " + std::to_string(cut) + " sent");
                std::vector<uint8_t> body(bytes.size(), 0xA5);
                ZepArrival arrival(nullptr);
                std::thread sender([&] {
                    for (size_t at = 0; at < cut; at += piece) {
                        const size_t n = std::min(piece, cut - at);
                        std::memcpy(body.data() + at, bytes.data() + at, n);
                        arrival.Arrived(at + n);
                    }
                    arrival.End();
                });
                ZepStream in(nullptr, body, &arrival, 0);
                ReadResult got;
                got.ok = TwReadUpdateBatch(in, got.records);
                sender.join();
                ASSERT_EQ(got.ok, cut == bytes.size());
                EXPECT_EQ(in.Failed(), !got.ok);
                if (got.ok) {
                    EXPECT_EQ(DirectBytes(got.records), bytes);
                }
            }
        }
    }
}

// Received records keep their texts and lists in memory of their batch: copies of them, of
// their Uids and of their value lists, lists moved out whole and records changed in place
// keep what they hold whatever goes first, the received list or its parts, and on whichever
// thread they go. The sanitizers catch memory let go early or never.
TEST_F(UpdateBatchTest, ReceivedRecordsOwnTheirPartsAsAnyRecord) {
    // Uids and titles of their own, some repeating and some not ASCII; a few long.
    TwSequence sent(TwPropertySetUpdate::StaticClass());
    for (int i = 0; i < 3000; ++i) {
        std::u16string n;
        for (char digit : std::to_string(i))
            n += static_cast<char16_t>(digit);
        TwSequence& v = Add(sent, (i % 11 ? u"item/" : u"\u00e9/") + n, kTwUpdateInsert).Values;
        TwAddPropertyValue(
            v, u"Title",
            Text(i % 3 ? u"Weekly planning"
                       : u"Planning " + n + std::u16string(i % 97 ? 0 : 9000, u'x')));
        TwAddPropertyValue(v, u"Priority", Of(int16_t(i % 4), TwInt16Type::Instance()));
    }
    const std::vector<uint8_t> bytes = StructureBytes(sent);
    auto uidOf = [&](size_t i) { return sent.At<TwPropertySetUpdate>(i).Uid; };
    for (int order = 0; order < 4; ++order) {
        SCOPED_TRACE(order);
        auto received = std::make_unique<ReadResult>(DirectRead(bytes));
        ASSERT_TRUE(received->ok);
        TwSequence& records = received->records;
        EXPECT_TRUE(records.Equals(sent));
        auto record = [&](size_t i) -> TwPropertySetUpdate& {
            return records.At<TwPropertySetUpdate>(i);
        };
        // Kept apart from the list: a record copied, a Uid, a value list copied and one moved
        // out whole.
        TwPropertySetUpdate copied = record(10);
        std::vector<ZepString> uids;
        for (size_t i = 0; i < records.GetLength(); i += 37)
            uids.push_back(record(i).Uid);
        TwSequence valuesCopy = record(20).Values;
        TwSequence valuesTaken(TwPropertyValue::StaticClass());
        valuesTaken.Take(record(30).Values);
        // Changed in place: a new Uid, values added past the list's room and removed.
        record(40).Uid = ZepString(u"changed");
        TwAddPropertyValue(record(41).Values, u"Extra", Text(u"more"));
        TwAddPropertyValue(record(41).Values, u"Extra2", Text(u"more"));
        record(42).Values.Remove(0);
        record(43).Values.Clear();
        record(44).Values.At<TwPropertyValue>(0).Value = Text(u"other");
        copied.Values.At<TwPropertyValue>(1).Value = Of(int16_t{-1}, TwInt16Type::Instance());

        if (order == 0) {
            received.reset();  // the list goes first
        } else if (order == 1) {
            // Every part goes before the list.
            for (size_t i = 0; i < records.GetLength(); ++i) {
                record(i).Uid = ZepString();
                record(i).Values.Clear();
            }
        } else if (order == 2) {
            std::thread([&] { received.reset(); }).join();  // on another thread
        } else {
            records.SetLength(100);  // most records go
        }
        EXPECT_EQ(copied.Uid, uidOf(10));
        EXPECT_TRUE(copied.Values.At<TwPropertyValue>(0).Value.Equals(
            sent.At<TwPropertySetUpdate>(10).Values.At<TwPropertyValue>(0).Value));
        EXPECT_EQ(*copied.Values.At<TwPropertyValue>(1).Value.As<int16_t>(TwInt16Type::Instance()),
                  -1);
        for (size_t k = 0; k < uids.size(); ++k)
            EXPECT_EQ(uids[k], uidOf(k * 37));
        EXPECT_TRUE(valuesCopy.Equals(sent.At<TwPropertySetUpdate>(20).Values));
        EXPECT_TRUE(valuesTaken.Equals(sent.At<TwPropertySetUpdate>(30).Values));
        if (received) {
            EXPECT_EQ(record(41).Values.GetLength(), order == 1 ? 0u : 4u);
            if (order != 1) {
                EXPECT_EQ(record(40).Uid, ZepString(u"changed"));
                EXPECT_EQ(record(42).Values.GetLength(), 1u);
                EXPECT_TRUE(record(44).Values.At<TwPropertyValue>(0).Value.Equals(Text(u"other")));
                EXPECT_TRUE(record(45).Values.Equals(sent.At<TwPropertySetUpdate>(45).Values));
                EXPECT_EQ(record(99).Uid, uidOf(99));
            }
        }
        // What was kept goes on another thread, after the list or before it.
        std::thread([kept = std::move(uids), moved = std::move(valuesTaken)] {}).join();
        received.reset();
    }
}

// A record's Uid and its values share a part of the batch's memory unless the Uid is empty or
// too long: either way each goes on its own, whichever goes first, on either thread.
TEST_F(UpdateBatchTest, EmptyShortAndLongUidsGoApartFromTheirValues) {
    const TwSequence sent = LongUids();
    const std::vector<uint8_t> bytes = StructureBytes(sent);
    for (int order = 0; order < 3; ++order) {
        SCOPED_TRACE(order);
        auto received = std::make_unique<ReadResult>(DirectRead(bytes));
        ASSERT_TRUE(received->ok);
        ASSERT_TRUE(received->records.Equals(sent));
        std::vector<ZepString> uids;
        std::vector<TwSequence> values;
        for (size_t i = 0; i < sent.GetLength(); ++i) {
            auto& record = received->records.At<TwPropertySetUpdate>(i);
            if (order == 0 || i % 2)
                uids.push_back(record.Uid);
            if (order == 1 || i % 2 == 0) {
                values.emplace_back(TwPropertyValue::StaticClass());
                values.back().Take(record.Values);
            }
        }
        if (order == 2)
            std::thread([&] { received.reset(); }).join();
        else
            received.reset();
        size_t u = 0, k = 0;
        for (size_t i = 0; i < sent.GetLength(); ++i) {
            const auto& record = sent.At<TwPropertySetUpdate>(i);
            if (order == 0 || i % 2) {
                EXPECT_EQ(uids[u++], record.Uid) << i;
            }
            if (order == 1 || i % 2 == 0) {
                EXPECT_TRUE(values[k++].Equals(record.Values)) << i;
            }
        }
        std::thread([kept = std::move(uids)] {}).join();
    }
}

class Collector final : public ZepImplementation<XQueryListener> {
  public:
    void disposing(const ZepEventObject&) override {}
    void updateQuery(const TwSequence& updates) override {
        std::lock_guard lock(mutex_);
        batches_.push_back(updates);
        arrived_.notify_all();
    }
    bool WaitFor(size_t count) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::seconds(30),
                                 [&] { return batches_.size() >= count; });
    }
    const TwSequence& Batch(size_t i) {
        std::lock_guard lock(mutex_);
        return batches_.at(i);
    }

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<TwSequence> batches_;
};

TEST_F(UpdateBatchTest, ACallBetweenTwoBridgesDeliversWhatTheStructuresWould) {
    auto collector = ZepRef<Collector>::Make();
    auto registry = std::make_shared<ZepObjectRegistry>();
    registry->Register("test.Listener", [collector](const ZepUik& uik) {
        ZepInterfacePair pair;
        if (uik == TwUikOf<XQueryListener>())
            XQueryListenerToZep(ZepRef<XQueryListener>(collector.Get()), pair);
        return pair;
    });
    auto acceptor = ZepAcceptor::Open("zep://127.0.0.1:0", registry, nullptr);
    ASSERT_TRUE(acceptor);
    auto bridge =
        ZepBridge::Connect("zep://127.0.0.1:" + std::to_string(acceptor->Port()), nullptr);
    ASSERT_TRUE(bridge);
    ZepInterfacePair pair = bridge->Resolve("test.Listener", TwUikOf<XQueryListener>());
    ASSERT_FALSE(pair.IsNull());
    ZepRef<XQueryListener> remote;
    XQueryListenerFromZep(remote, pair);
    pair.vmt->release(pair.object);

    std::vector<TwSequence> expected;
    for (const Row& row : kRows) {
        const TwSequence batch = row.make();
        remote->updateQuery(batch);
        expected.push_back(StructureRead(StructureBytes(batch)).records);
    }
    ASSERT_TRUE(collector->WaitFor(std::size(kRows)));
    for (size_t i = 0; i < std::size(kRows); ++i) {
        SCOPED_TRACE(kRows[i].name);
        EXPECT_EQ(DirectBytes(collector->Batch(i)), StructureBytes(expected[i]));
        EXPECT_EQ(collector->Batch(i).GetLength(), expected[i].GetLength());
    }
    remote = nullptr;
    bridge->Close();
    acceptor->Close();
}

// Updates whose values share the same records (an answer's occurrences of one series), some
// of them changed in between: both writers write what they write for copies of their own, the
// direct one through its path for repeated values too, and the records read back are the same.
TEST_F(UpdateBatchTest, SharedValuesAreWrittenAsCopiesOfTheirOwn) {
    ZepBatchArena arena;
    TwSequence series(TwPropertyValue::StaticClass());
    TwAddPropertyValue(series, u"Title", Text(u"weekly"));
    TwAddPropertyValue(series, u"Level", Of(int32_t{3}, TwInt32Type::Instance()));
    TwSequence::Shared shared(series, arena);
    const size_t room = TwSequence::ArenaRoomBytesSharing(TwPropertyValue::StaticClass(), 3, 2);
    TwSequence batch(TwPropertySetUpdate::StaticClass());
    for (int i = 0; i < 8; ++i) {
        TwPropertySetUpdate& u = Add(batch, u"s", kTwUpdateInsert);
        ZepArenaChunk* chunk = nullptr;
        void* part = arena.AllocateSmall(room, chunk);
        ASSERT_EQ(u.Values.FillInPartSharing(shared, 3, part, chunk,
                                             [i](void* place) {
                                                 auto* day = new (place) TwPropertyValue(
                                                     ZepString(u"Day"), int16_t{-1});
                                                 day->Value = Of(i, TwInt32Type::Instance());
                                                 return true;
                                             }),
                  3u);
    }
    *TwFindPropertyValue(batch.At<TwPropertySetUpdate>(3).Values, u"Title") = Text(u"moved");
    TwRemovePropertyValue(batch.At<TwPropertySetUpdate>(5).Values, u"Level");
    TwSequence own(TwPropertySetUpdate::StaticClass());
    for (size_t i = 0; i < batch.GetLength(); ++i) {
        own.InsertCopy(i, &static_cast<const TwSequence&>(batch).At<TwPropertySetUpdate>(i));
        EXPECT_EQ(batch.At<TwPropertySetUpdate>(i).Values.GetSharedLength(),
                  i == 3 || i == 5 ? 0u : 2u);
    }
    const std::vector<uint8_t> bytes = DirectBytes(own);
    EXPECT_EQ(DirectBytes(batch), bytes);
    EXPECT_EQ(StructureBytes(batch), bytes);
    const ReadResult back = DirectRead(bytes);
    ASSERT_TRUE(back.ok);
    EXPECT_TRUE(back.records.Equals(own));
}

}  // namespace
