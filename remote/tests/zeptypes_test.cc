// The object runtime's descriptions of the remote types: members by index in wire order, the
// lazily made sequence descriptions, calls by method index, and the script adapter.
#include <gtest/gtest.h>

#include "objectmodel/registration.h"
#include "objectmodel/stringtypes.h"
#include "remote/remoteregistration.h"
#include "remote/zeptypes.h"

namespace {

// Tests of the type descriptions need the types registered first, so this fixture does it once for
// the whole suite, base types before remote ones.
class ZepTypesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        TwRegisterBaseTypes();
        TwRegisterRemoteTypes();
    }
};

// Index 0 reads the Uid and 1 the Type; the next test reads the Values at 2. Index 3 is past the
// last member and gives an empty value, not a failure.
TEST_F(ZepTypesTest, MembersInWireOrder) {
    TwPropertySetUpdate u;
    u.Uid = u"item";
    u.Type = kTwUpdateInsert;
    TwAddPropertyValue(u.Values, u"Title", TwAny());
    const auto* d = TwZepTypeOfPropertySetUpdate();
    EXPECT_EQ(d->Kind(), ZepTypeKind::kStructure);
    EXPECT_EQ(d->Name(), ZepString(u"quendral.schedule.TwPropertySetUpdate"));
    EXPECT_EQ(*static_cast<const ZepString*>(d->GetMember(&u, 0).Data()), ZepString(u"item"));
    EXPECT_EQ(*static_cast<const uint16_t*>(d->GetMember(&u, 1).Data()), kTwUpdateInsert);
    EXPECT_FALSE(d->GetMember(&u, 3).HasValue());

    uint16_t modify = kTwUpdateModify;
    d->SetMember(&u, 1, ZepAny(ZepTypeInfo::ForUInt16(), &modify));
    // A value of another type is dropped, not converted, and index 9 names no member, so neither
    // call changes the record: the Type stays as the first SetMember left it.
    d->SetMember(&u, 1, ZepAny(ZepString(u"wrong type")));
    d->SetMember(&u, 9, ZepAny(ZepTypeInfo::ForUInt16(), &modify));
    EXPECT_EQ(u.Type, kTwUpdateModify);

    // A whole record held by a generic value is a copy.
    ZepAny held(*d, &u);
    EXPECT_TRUE(static_cast<const TwPropertySetUpdate*>(held.Data())->Equals(u));
}

TEST_F(ZepTypesTest, SequenceMembersMakeTheirDescriptionOnce) {
    TwPropertySetUpdate u;
    TwAddPropertyValue(u.Values, u"A", TwAny());
    const auto* d = TwZepTypeOfPropertySetUpdate();
    ZepAny first = d->GetMember(&u, 2);
    // Counted after the first read, because that read, or an earlier test, may be what makes the
    // description; only growth on the second read would be an error.
    size_t made = TwZepSequenceTypeCount();
    ZepAny second = d->GetMember(&u, 2);
    EXPECT_EQ(TwZepSequenceTypeCount(), made);
    // Compares addresses: both values must refer to one description object, not to two equal ones.
    EXPECT_EQ(&first.Type(), &second.Type());
    EXPECT_EQ(first.Type().Kind(), ZepTypeKind::kSequence);
    EXPECT_EQ(first.Type().Name(), ZepString(u"TwPropertyValue")) << "the element class's name";
    EXPECT_EQ(static_cast<const TwSequence*>(first.Data())->GetLength(), 1u);
}

// Member 0 is set as the type's name and member 1 as the value's bytes. The bytes carry no type of
// their own, so the name must be set before them.
TEST_F(ZepTypesTest, AnyBytesAreReadWithTheCurrentType) {
    const auto* d = TwZepTypeOfAny();
    ZepString text(u"hello");
    TwAny source(&text, TwUStringType::Instance());
    ZepAny bytes = d->GetMember(&source, 1);

    TwAny target;
    d->SetMember(&target, 1, bytes);  // still void: nothing to read
    EXPECT_FALSE(target.HasValue());
    d->SetMember(&target, 0, ZepAny(ZepString(u"UString")));
    d->SetMember(&target, 1, bytes);
    EXPECT_TRUE(target.Equals(source));
}

// Stands in for a script object: it keeps a copy of each call record for the test to inspect and
// leaves the result untouched.
class Script final : public ZepImplementation<ZepInvocationTarget> {
  public:
    void Invoke(ZepAny&, const ZepCallRecord& call) override { calls.push_back(call); }
    std::vector<ZepCallRecord> calls;
};

TEST_F(ZepTypesTest, AScriptObjectActsAsAListener) {
    auto script = ZepRef<Script>::Make();
    // The adapter hands this value back in each call record, where the loop below expects 42.
    int32_t tag = 42;
    ZepRef<XQueryListener> listener = TwQueryListenerAdapterFactory::Create(
        ZepRef<ZepInvocationTarget>(script.Get()), ZepAny(ZepTypeInfo::ForInt32(), &tag));
    TwSequence updates(TwPropertySetUpdate::StaticClass());
    updates.InsertNew(0);
    listener->updateQuery(updates);

    // Through the interface description too: its method 0 is updateQuery.
    std::vector<ZepAny> arguments = {
        ZepAny(*TwZepSequenceTypeOf(TwPropertySetUpdate::StaticClass()), &updates)};
    // The target is passed as the address of the ZepRef, not of the listener object it holds.
    TwZepTypeOfXQueryListener()->CallMethod(&listener, 0, arguments);

    // One call came directly and one through the description; both must leave the same record.
    ASSERT_EQ(script->calls.size(), 2u);
    for (const auto& call : script->calls) {
        EXPECT_EQ(call.methodName, ZepString(u"updateQuery"));
        // Asserted, not just expected, as the next line indexes the first argument.
        ASSERT_EQ(call.arguments.size(), 1u);
        EXPECT_EQ(static_cast<const TwSequence*>(call.arguments[0].Data())->GetLength(), 1u);
        EXPECT_EQ(*static_cast<const int32_t*>(call.value.Data()), 42);
        EXPECT_EQ(call.interfaceType, TwZepTypeOfXQueryListener());
    }
    script->calls.clear();  // the records hold the adapter

    // An index past the interface's own methods, or missing arguments: nothing is called.
    std::vector<ZepAny> none;
    // Each call has one fault only: a bad index with good arguments, then a good index with none.
    EXPECT_FALSE(TwZepTypeOfXQueryListener()->CallMethod(&listener, 1, arguments).HasValue());
    EXPECT_FALSE(TwZepTypeOfXQueryListener()->CallMethod(&listener, 0, none).HasValue());
    EXPECT_TRUE(script->calls.empty());
}

// Starts at the length (3) and past it (7) both give an empty text. The output begins as "old", so
// a call that left it untouched would fail.
TEST(TwStringTail, AnswersThePartFromStart) {
    const struct {
        const char16_t* text;
        int32_t start;
        const char16_t* tail;
    } rows[] = {{u"[]TwPropertyValue", 2, u"TwPropertyValue"},
                {u"abc", 0, u"abc"},
                {u"abc", 3, u""},
                {u"abc", 7, u""}};
    for (const auto& row : rows) {
        ZepString out(u"old");
        TwStringTail(row.text, out, row.start);
        EXPECT_EQ(out, ZepString(row.tail)) << row.start;
    }
}

}  // namespace
