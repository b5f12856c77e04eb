// The structures' component-model forms in one process: every member survives the trip
// through the wire bytes (in wire order, which differs from the records' own order), empty
// and unknown values arrive empty, and references between objects of one process come back
// as the objects themselves.
#include <gtest/gtest.h>

#include "objectmodel/numerictypes.h"
#include "objectmodel/registration.h"
#include "objectmodel/stringtypes.h"
#include "platform/zep/zepconverters.h"
#include "platform/zep/zepstream.h"
#include "remote/bridges.h"
#include "remote/remoteexceptions.h"
#include "remote/remoteregistration.h"
#include "remote/remotestructs.h"
#include "remote/sequenceconverters.h"
#include "remote/zeptypes.h"

namespace {

// Crosses records within one process. The registration is shared by the whole suite, while each
// test builds its own values and handles.
class MarshallingTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        TwRegisterBaseTypes();
        TwRegisterRemoteTypes();
    }

    // Program value -> component-model value -> bytes -> component-model value -> program.
    template <class R, class Z>
    static R Cross(const R& in, const ZepTypeRecord* record, void (*to)(const R&, Z&),
                   void (*from)(R&, const Z&), std::vector<uint8_t>* bytes = nullptr) {
        // The component-model structures are plain storage until the type record's init constructs
        // them. Both must be constructed before the converter or the unmarshaller stores into
        // them, and both are destroyed once the result has been taken out.
        Z a, b;
        record->init(&a, nullptr, kZepConstruct);
        record->init(&b, nullptr, kZepConstruct);
        to(in, a);
        ZepStream out;
        record->marshal(&a, out, kZepMarshal);
        // A second stream over the written bytes feeds b, so nothing can reach the result except
        // through the wire form.
        ZepStream back(out.Output());
        record->marshal(&b, back, kZepUnmarshal);
        EXPECT_FALSE(back.Failed());
        // Nothing left over shows that the reader consumed exactly what the writer produced; a
        // member skipped on reading would leave bytes behind.
        EXPECT_EQ(back.Remaining(), 0u);
        if (bytes)
            *bytes = out.Output();
        R result;
        from(result, b);
        record->init(&a, nullptr, kZepDestroy);
        record->init(&b, nullptr, kZepDestroy);
        return result;
    }
};

TwAny Text(const char16_t* s) {
    ZepString t(s);
    return TwAny(&t, TwUStringType::Instance());
}

// The Uid and the values surround the Type on the wire, so reading the members in another order
// than they were written would garble all three.
TEST_F(MarshallingTest, UpdateKeepsUidTypeAndValuesAlthoughTypeTravelsFirst) {
    TwPropertySetUpdate u;
    u.Uid = u"item/7";
    u.Type = kTwUpdateModify;
    TwAddPropertyValue(u.Values, u"Title", Text(u"Caf\u00e9 \U0001F600"));
    std::vector<uint8_t> bytes;
    TwPropertySetUpdate back = Cross(u, ZEP_TwPropertySetUpdate_getTypeInfo(),
                                     TwPropertySetUpdateToZep, TwPropertySetUpdateFromZep, &bytes);
    EXPECT_TRUE(back.Equals(u));
    // Uid (4 + 6 bytes), then Type, then the values' count.
    ASSERT_GE(bytes.size(), 16u);
    // The Uid takes bytes 0 to 9: a four-byte length, then six characters. Type follows in bytes
    // 10 and 11 with its low byte first, and the values' count starts at 12, which is why at least
    // 16 bytes are required above.
    EXPECT_EQ(bytes[10], kTwUpdateModify);
    EXPECT_EQ(bytes[12], 1);

    // Without values the update ends in a zero count; Uid and Type must still arrive.
    TwPropertySetUpdate none;
    none.Uid = u"x";
    none.Type = kTwUpdateRemove;
    back = Cross(none, ZEP_TwPropertySetUpdate_getTypeInfo(), TwPropertySetUpdateToZep,
                 TwPropertySetUpdateFromZep);
    EXPECT_TRUE(back.Values.IsEmpty());
    EXPECT_EQ(back.Type, kTwUpdateRemove);
}

// Pins the exact bytes, because a round trip alone would also pass if writer and reader changed
// their layout together.
TEST_F(MarshallingTest, UpdateWireBytes) {
    TwPropertySetUpdate u;
    u.Uid = u"u";
    u.Type = kTwUpdateModify;
    TwAddPropertyValue(u.Values, u"T", Text(u"x"));
    std::vector<uint8_t> bytes;
    Cross(u, ZEP_TwPropertySetUpdate_getTypeInfo(), TwPropertySetUpdateToZep,
          TwPropertySetUpdateFromZep, &bytes);
    // Counts and lengths take four bytes, low byte first, and Type takes two. The 7 counts the
    // letters of UString, and the 3 in the last row counts the three bytes of the value that
    // follow it.
    const std::vector<uint8_t> expected = {
        1, 0, 0, 0, 'u',                                // Uid
        3, 0,                                           // Type
        1, 0, 0, 0,                                     // one value
        1, 0, 0, 0, 'T',                                // its PropertyName
        7, 0, 0, 0, 'U', 'S', 't', 'r', 'i', 'n', 'g',  // its TwAny: type name
        3, 0, 0, 0, 0,   1,   'x'};                     // and the stream form of "x"
    EXPECT_EQ(bytes, expected);
}

// Default has a variable length and precedes Flags, so a wrong length while reading it would show
// up as wrong Flags.
TEST_F(MarshallingTest, InfoKeepsFlagsAndDefaultAlthoughDefaultTravelsFirst) {
    TwPropertyInfo info;
    info.PropertyName = u"Title";
    info.Type = u"UString";
    info.Flags = 3;
    info.Default = Text(u"untitled");
    TwPropertyInfo back =
        Cross(info, ZEP_TwPropertyInfo_getTypeInfo(), TwPropertyInfoToZep, TwPropertyInfoFromZep);
    EXPECT_EQ(back.Flags, 3);
    EXPECT_TRUE(back.Default.Equals(info.Default));
    EXPECT_EQ(back.Type, info.Type);
}

TEST_F(MarshallingTest, QueryOperatorKeepsAllSixteenBits) {
    TwPropertyQuery q;
    q.PropertyName = u"Category";
    // With every bit set, a narrowed or sign-extended operator would no longer compare equal to
    // 0xFFFF.
    q.Operator = 0xFFFF;
    q.Value = Text(u"a.*");
    TwPropertyQuery back =
        Cross(q, ZEP_TwPropertyQuery_getTypeInfo(), TwPropertyQueryToZep, TwPropertyQueryFromZep);
    EXPECT_EQ(back.Operator, 0xFFFF);
    EXPECT_TRUE(back.Value.Equals(q.Value));
}

// The rows feed TwAnyFromZep forms that it cannot turn into a value: a void type, a type name that
// is not registered, and one byte for a 32-bit integer.
TEST_F(MarshallingTest, EmptyAndUnknownValuesArriveEmpty) {
    const struct {
        const char* name;
        const char* typeName;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"void", "TwVoid", {}},
        {"unregistered type", "NoSuchType", {1, 2, 3}},
        {"bytes too short for the type", "INT32", {1}},
    };
    for (const auto& row : rows) {
        ZepTwAny z;
        ZEP_initFunctionTwAny(&z, nullptr, kZepConstruct);
        // The constructed structure already owns a type name and a data sequence. Each is released
        // before its handle is overwritten, and the destroy call at the end of the loop releases
        // the replacements.
        pzep::ValueRelease(z.TypeName);
        z.TypeName = pzep::StringFromChars(row.typeName);
        pzep::SequenceRelease(z.ValueData);
        z.ValueData = pzep::SequenceFromBytes(row.bytes);
        // The target starts with a value, so finding it empty afterwards proves that the
        // conversion cleared it rather than left it alone.
        TwAny value = Text(u"old");
        TwAnyFromZep(value, z);
        EXPECT_FALSE(value.HasValue()) << row.name;
        ZEP_initFunctionTwAny(&z, nullptr, kZepDestroy);
    }
    // The same rule over the full trip: an empty TwAny goes through the bytes and comes out empty.
    TwAny back = Cross(TwAny(), ZEP_TwAny_getTypeInfo(), TwAnyToZep, TwAnyFromZep);
    EXPECT_FALSE(back.HasValue());
}

TEST_F(MarshallingTest, ListsKeepOrderAndArriveUnresolved) {
    TwSequence values(TwPropertyValue::StaticClass());
    for (const char16_t* n : {u"A", u"B", u"C"}) {
        TwAddPropertyValue(values, n, Text(n));
        // An index other than -1 on the sending side makes the reset visible on the receiving
        // side.
        values.At<TwPropertyValue>(values.GetLength() - 1).PropertyIndex = 5;
    }
    // Starts as null because the converter releases whatever the handle holds before storing the
    // new sequence.
    ZepSequenceHandle z = nullptr;
    TwPropertyValueListToPlatformAny(values, z);
    TwSequence back(TwPropertyValue::StaticClass());
    // One element in the target sends the converter down its inserting path instead of the one
    // that sizes an empty list once. The expected order is A, B, C, Existing.
    TwAddPropertyValue(back, u"Existing", TwAny());
    TwPropertyValueListFromPlatformAny(back, z);
    pzep::SequenceRelease(z);
    ASSERT_EQ(back.GetLength(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.At<TwPropertyValue>(i).PropertyName,
                  values.At<TwPropertyValue>(i).PropertyName);
        EXPECT_EQ(back.At<TwPropertyValue>(i).PropertyIndex, -1);
    }
    EXPECT_EQ(back.At<TwPropertyValue>(3).PropertyName, ZepString(u"Existing"))
        << "new elements come before those the list held";

    // This builder copy-constructs the records instead of passing them through the component
    // model, so the index 5 survives here although it was reset above.
    ZepSequence platform = TwPropertyValueListToPlatformSequence(values);
    ASSERT_EQ(platform.Length(), 3u);
    // Compares addresses: the sequence must refer to the registered description itself, not to an
    // equal one.
    EXPECT_EQ(&platform.ElementType(), TwZepTypeOfPropertyValue());
    EXPECT_EQ(platform.At<TwPropertyValue>(2).PropertyName, ZepString(u"C"));
    EXPECT_EQ(platform.At<TwPropertyValue>(2).PropertyIndex, 5) << "copies keep the index";
}

TEST_F(MarshallingTest, ExceptionsCarryTheirMessage) {
    AccessDeniedException e(u"refused");
    ZepAccessDeniedException z;
    ZEP_initFunctionAccessDeniedException(&z, nullptr, kZepConstruct);
    AccessDeniedExceptionToZep(e, z);
    ZepStream out;
    ZEP_marshalFunctionAccessDeniedException(&z, out, kZepMarshal);
    // Destroying and constructing z again drops the message, so the text checked below can only
    // have come from the stream.
    ZEP_initFunctionAccessDeniedException(&z, nullptr, kZepDestroy);
    ZEP_initFunctionAccessDeniedException(&z, nullptr, kZepConstruct);
    ZepStream in(out.Output());
    ZEP_marshalFunctionAccessDeniedException(&z, in, kZepUnmarshal);
    AccessDeniedException back;
    AccessDeniedExceptionFromZep(back, z);
    ZEP_initFunctionAccessDeniedException(&z, nullptr, kZepDestroy);
    EXPECT_EQ(back.Message(), ZepString(u"refused"));
    EXPECT_EQ(ContainerNotExistsException().GetTypeName(),
              ZepString(u"quendral.schedule.ContainerNotExistsException"));
}

// Adds up the updates delivered, so a call made through the raw method table can be checked by its
// effect.
class LocalListener final : public ZepImplementation<XQueryListener> {
  public:
    void disposing(const ZepEventObject&) override {}
    void updateQuery(const TwSequence& updates) override { received += updates.GetLength(); }
    size_t received = 0;
};

TEST_F(MarshallingTest, AProgramObjectComesBackAsItself) {
    auto listener = ZepRef<LocalListener>::Make();
    ZepRef<XQueryListener> ref(listener.Get());
    ZepInterfacePair pair;
    XQueryListenerToZep(ref, pair);
    EXPECT_EQ(pair.vmt, &structXQueryListenerVmt);
    ZepRef<XQueryListener> back;
    XQueryListenerFromZep(back, pair);
    // The same pointer must come back, since a proxy would add a needless detour for an object
    // that lives here.
    EXPECT_EQ(back.Get(), ref.Get()) << "no proxy for an object of this process";

    // Calling through the pair reaches the object through its stubs.
    TwSequence updates(TwPropertySetUpdate::StaticClass());
    updates.InsertNew(0);
    ZepSequenceHandle z = nullptr;
    TwPropertySetUpdateListToPlatformAny(updates, z);
    // Arguments travel as an array of pointers to them. The parameter is itself a handle, so the
    // entry is the address of z.
    void* values[] = {&z};
    // Method numbers start at 4 while the table starts at 0, so method 5, updateQuery, sits at
    // index 1.
    pair.vmt->methods[5 - 4](pair.object, values);
    pzep::SequenceRelease(z);
    EXPECT_EQ(listener->received, 1u);
    // The conversion gave the pair a reference of its own, which the test must give back. Clearing
    // the pair keeps the released pointer from being used again.
    pair.vmt->release(pair.object);
    pair = {};

    ZepRef<XQueryListener> none;
    XQueryListenerToZep(none, pair);
    EXPECT_TRUE(pair.IsNull());
}

// Checks identifiers as raw bytes and the method tables by count and by selected entries, since
// both sides of a connection must agree on them.
TEST_F(MarshallingTest, InterfaceIdentifiersAreTheExportedBytes) {
    const uint8_t listener[16] = {0x03, 0x0c, 0x28, 0xe2, 0xd6, 0x33, 0xd1, 0x11,
                                  0xa0, 0x00, 0xbe, 0xaa, 0x90, 0x55, 0x9d, 0x24};
    EXPECT_EQ(0, memcmp(UIK_XQueryListener, listener, 16));
    EXPECT_EQ(0, memcmp(TwUikOf<XQueryListener>().bytes, listener, 16));
    EXPECT_EQ(UIK_XRemoteScheduleDataViewManager[0], 0x06);
    EXPECT_NE(TwGetXQueryListenerUik(), TwGetXRemoteScheduleDataViewUik());
    // The 21 entries are the 18 of XRemoteScheduleDataView plus three of its own. Numbering from
    // 4, clone is method 21 at index 17 and isOnline is method 24 at index 20, the last.
    EXPECT_EQ(structXScheduleDataViewVmt.methodCount, 21u);
    EXPECT_EQ(structXRemoteScheduleDataViewMarshalVmt.methodCount, 18u);
    EXPECT_EQ(structXQueryListenerVmt.methodCount, 2u);
    // XScheduleDataView's tables repeat the 18 entries of XRemoteScheduleDataView.
    EXPECT_EQ(structXScheduleDataViewVmt.methods[0], &Zep2Smart_XRemoteScheduleDataView_login);
    EXPECT_EQ(structXScheduleDataViewMarshalVmt.methods[17],
              &ZEP_marshalMethod_XRemoteScheduleDataView_clone);
    EXPECT_EQ(structXScheduleDataViewMarshalVmt.methods[24 - 4],
              &ZEP_marshalMethod_XScheduleDataView_isOnline);
    EXPECT_EQ(structXQueryListenerMarshalVmt.methods[5 - 4],
              &ZEP_marshalMethod_XQueryListener_updateQuery);
}

}  // namespace

namespace {

TEST(RuntimeSequences, ConvertElementByElementThroughTheRegisteredConverters) {
    // This suite has no fixture, so it registers the types itself. Other suites in the same
    // program do the same, so repeated registration has to work.
    TwRegisterBaseTypes();
    TwRegisterRemoteTypes();
    ZepSequence values(*TwZepTypeOfPropertyValue(), 2);
    values.At<TwPropertyValue>(0).PropertyName = u"A";
    values.At<TwPropertyValue>(1).PropertyName = u"B";
    // A resolved index on the second element shows below that the registered converters reset it
    // too.
    values.At<TwPropertyValue>(1).PropertyIndex = 4;
    ZepSequenceHandle z = nullptr;
    ASSERT_TRUE(pobj::SequenceToZep(values, z));
    EXPECT_EQ(pzep::SequenceLength(z), 2u);
    ZepSequence back(*TwZepTypeOfPropertyValue());
    ASSERT_TRUE(pobj::SequenceFromZep(back, z));
    pzep::SequenceRelease(z);
    // The handle is stale once released. It must be null again before the next conversion, which
    // takes it as its output.
    z = nullptr;
    ASSERT_EQ(back.Length(), 2u);
    EXPECT_EQ(back.At<TwPropertyValue>(1).PropertyName, ZepString(u"B"));
    EXPECT_EQ(back.At<TwPropertyValue>(1).PropertyIndex, -1) << "the wire carries no index";

    ZepSequence texts(ZepTypeInfo::ForString(), 1);
    texts.At<ZepString>(0) = u"\u00e9t\u00e9";
    ASSERT_TRUE(pobj::SequenceToZep(texts, z));
    ZepSequence textsBack(ZepTypeInfo::ForString());
    ASSERT_TRUE(pobj::SequenceFromZep(textsBack, z));
    pzep::SequenceRelease(z);
    z = nullptr;
    EXPECT_EQ(textsBack, texts);

    // Nothing is registered for sequences of double: the conversion reports false and leaves the
    // handle null, so there is nothing to release.
    ZepSequence doubles(ZepTypeInfo::ForDouble(), 1);
    EXPECT_FALSE(pobj::SequenceToZep(doubles, z)) << "no converter for the element type";
    EXPECT_EQ(z, nullptr);
}

TEST(RemoteRegistration, UnloadRemovesTheConvertersAndALaterStartAddsThemAgain) {
    TwRegisterBaseTypes();
    TwRegisterRemoteTypes();
    ASSERT_TRUE(pobj::ConverterFind("quendral.schedule.TwPropertySetUpdate"));
    // Removal has to cover the record converters, the sequence converters, whose names carry a
    // leading [], and the interface tables; one lookup of each kind checks it.
    TwUnregisterRemoteTypes();
    EXPECT_FALSE(pobj::ConverterFind("quendral.schedule.TwPropertySetUpdate"));
    EXPECT_FALSE(pobj::ConverterFind("[]quendral.schedule.TwPropertyValue"));
    EXPECT_FALSE(pobj::BridgeVtableFind(TwGetXQueryListenerUik()));
    // Registering again must restore everything, and it also leaves the types in place for tests
    // that run later in this process.
    TwRegisterRemoteTypes();
    EXPECT_TRUE(pobj::ConverterFind("quendral.schedule.AccessDeniedException"));
    EXPECT_EQ(pobj::BridgeVtableFind(TwGetXQueryListenerUik()), &structXQueryListenerVmt);
}

}  // namespace
