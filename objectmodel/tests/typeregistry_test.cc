/*
 * Exercises the lookup that turns type names and platform type infos into descriptors, which are
 * compared by address because one type has one descriptor. FindByName may build a sequence ("[]")
 * or optional ("?") type on demand from a registered element, while FindRegistered reports just
 * what is already there. Descriptors made here enter the registry when constructed and leave it
 * when destroyed, so their scopes decide what each lookup must answer. The registry outlives a
 * single test, so the tests use names of their own, or ask first whether another test has already
 * made a type.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "objectmodel/datetypes.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/tests/testtypes.h"
#include "objectmodel/twoptional.h"

namespace {

using testtypes::Int32Like;
using RegistryTest = testtypes::ObjectModelTest;

TEST_F(RegistryTest, SimpleTypesAreRegisteredByName) {
    const char16_t* names[] = {u"TwVoid",   u"BOOL",       u"INT16",   u"UINT16",        u"UINT32",
                               u"INT32",    u"double",     u"UString", u"Time",          u"Date",
                               u"DateTime", u"TwDuration", u"TwAny",   u"TwSplitUString"};
    for (const char16_t* name : names) {
        const TwType* t = TwType::FindRegistered(ZepString(name));
        ASSERT_NE(t, nullptr) << ZepString(name).ToUtf8();
        EXPECT_EQ(t->GetName(), ZepString(name));
        EXPECT_EQ(t->GetKind(), kTwKindSimple);
    }
    TwRegisterBaseTypes();  // a second call changes nothing
    EXPECT_EQ(TwType::FindRegistered(u"INT32"), TwInt32Type::Instance());
}

TEST_F(RegistryTest, SequenceTypeIsMadeOnceByNameAndStable) {
    TwType* seq = TwType::FindByName(u"[]INT32");
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(seq->GetKind(), kTwKindSequence);
    EXPECT_EQ(seq->GetName(), ZepString(u"[]INT32"));
    EXPECT_EQ(TwType::FindByName(u"[]INT32"), seq);
    // Asked only after FindByName has built the type, since this lookup does not build one.
    EXPECT_EQ(TwType::FindRegistered(u"[]INT32"), seq);
    // The route through the element's descriptor and the route through the name must end at the
    // same object, or comparing types by address would fail.
    EXPECT_EQ(TwInt32Type::Instance()->GetSequenceType(), seq);
    EXPECT_EQ(static_cast<TwSequenceType*>(seq)->GetElementType(), TwInt32Type::Instance());
    TwType* opt = TwType::FindByName(u"?INT32");
    ASSERT_NE(opt, nullptr);
    EXPECT_EQ(opt->GetKind(), kTwKindOptional);
    EXPECT_EQ(TwInt32Type::Instance()->GetOptionalType(), opt);
}

// One prefix is resolved at a time: "?[]X" needs "[]X" to be registered already, and the lookup
// does not build the inner type on the way. Once "[]X" has been asked for, "?[]X" succeeds.
TEST_F(RegistryTest, NestedNamesResolveOnlyAgainstRegisteredElements) {
    Int32Like text(u"RegistryTestText");
    EXPECT_EQ(TwType::FindByName(u"?[]RegistryTestText"), nullptr);
    EXPECT_EQ(TwType::FindByName(u"[][]RegistryTestText"), nullptr);
    TwType* seq = TwType::FindByName(u"[]RegistryTestText");
    ASSERT_NE(seq, nullptr);
    TwType* optSeq = TwType::FindByName(u"?[]RegistryTestText");
    ASSERT_NE(optSeq, nullptr);
    EXPECT_EQ(optSeq, seq->GetOptionalType());

    // The same holds for the text type, as far as this process has not made "[]UString" yet.
    if (TwType::FindRegistered(u"[]UString") == nullptr) {
        // This null holds only before the sequence exists, so the branch is skipped when another
        // test in the process has made it.
        EXPECT_EQ(TwType::FindByName(u"?[]UString"), nullptr);
        ASSERT_NE(TwType::FindByName(u"[]UString"), nullptr);
    }
    EXPECT_NE(TwType::FindByName(u"?[]UString"), nullptr);
}

// A prefix with nothing after it names no type, and neither does the empty name. Case counts, so
// "int32" does not find INT32.
TEST_F(RegistryTest, UnknownNamesAreNull) {
    const char16_t* names[] = {u"NoSuchType", u"[]NoSuchType", u"?NoSuchType", u"[]", u"?",
                               u"",           u"int32",        u"[]?NoSuch"};
    for (const char16_t* name : names)
        EXPECT_EQ(TwType::FindByName(ZepString(name)), nullptr) << ZepString(name).ToUtf8();
}

TEST_F(RegistryTest, ADuplicateRegistrationKeepsTheFirst) {
    // Held by pointer so that the first descriptor can outlive the second and then be ended on its
    // own, at a chosen moment.
    auto first = std::make_unique<Int32Like>(u"RegistryTestDup");
    {
        Int32Like second(u"RegistryTestDup");
        EXPECT_EQ(TwType::FindByName(u"RegistryTestDup"), first.get());
    }
    // The second one's end must not take the first one's entry with it.
    EXPECT_EQ(TwType::FindByName(u"RegistryTestDup"), first.get());
    first.reset();
    EXPECT_EQ(TwType::FindByName(u"RegistryTestDup"), nullptr);
}

// Each thread looks the name up before the change, so that a remembered answer exists which could
// go stale. From the second round on, this thread also starts with a remembered null, which the
// new registration must displace.
TEST_F(RegistryTest, AnswersFollowEveryChangeOnEveryThread) {
    // Finds are remembered per thread; a change anywhere must reach every later answer.
    for (int round = 0; round < 3; ++round) {
        auto type = std::make_unique<Int32Like>(u"RegistryTestSwapped");
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(TwType::FindByName(u"RegistryTestSwapped"), type.get());
        std::unique_ptr<Int32Like> other;
        // The thread is joined at once, so type and other are never touched by two threads
        // together and need no lock.
        std::thread([&] {
            EXPECT_EQ(TwType::FindByName(u"RegistryTestSwapped"), type.get());
            type.reset();
            EXPECT_EQ(TwType::FindByName(u"RegistryTestSwapped"), nullptr);
            other = std::make_unique<Int32Like>(u"RegistryTestSwapped");
        }).join();
        EXPECT_EQ(TwType::FindByName(u"RegistryTestSwapped"), other.get());
        other.reset();
        EXPECT_EQ(TwType::FindByName(u"RegistryTestSwapped"), nullptr);
    }
}

TEST_F(RegistryTest, ADescriptorTakesItsDerivedTypesAlong) {
    {
        Int32Like element(u"RegistryTestGone");
        // These lookups are what create the two derived types; without them the checks after the
        // scope would prove nothing.
        ASSERT_NE(TwType::FindByName(u"[]RegistryTestGone"), nullptr);
        ASSERT_NE(TwType::FindByName(u"?RegistryTestGone"), nullptr);
    }
    EXPECT_EQ(TwType::FindRegistered(u"RegistryTestGone"), nullptr);
    EXPECT_EQ(TwType::FindRegistered(u"[]RegistryTestGone"), nullptr);
    EXPECT_EQ(TwType::FindRegistered(u"?RegistryTestGone"), nullptr);
}

TEST_F(RegistryTest, GenericClassesStayOutOfTheRegistry) {
    Int32Like generic(u"RegistryTestGeneric", kTwKindGenericClass);
    EXPECT_EQ(TwType::FindRegistered(u"RegistryTestGeneric"), nullptr);
    // A generic class still gives a sequence type through its descriptor, though neither can be
    // found by name. The second call must return the same object, so its being made once cannot
    // depend on a registry entry.
    TwType* seq = generic.GetSequenceType();
    EXPECT_EQ(seq->GetKind(), kTwKindSequence);
    EXPECT_EQ(TwType::FindRegistered(u"[]RegistryTestGeneric"), nullptr);
    EXPECT_EQ(generic.GetSequenceType(), seq);
}

TEST_F(RegistryTest, FindByReflectionMapsPlatformTypesBack) {
    EXPECT_EQ(TwType::FindByReflection(&ZepTypeInfo::ForString()), TwUStringType::Instance());
    EXPECT_EQ(TwType::FindByReflection(&ZepTypeInfo::ForInt32()), TwInt32Type::Instance());
    EXPECT_EQ(TwType::FindByReflection(&ZepTypeInfo::ForDate()), TwDateType::Instance());
    // Two levels of sequence must both be unwrapped down to INT32 and rebuilt in the same order on
    // the descriptor side.
    const ZepTypeInfo& nested = ZepTypeInfo::ForInt32().SequenceType().SequenceType();
    EXPECT_EQ(TwType::FindByReflection(&nested),
              TwInt32Type::Instance()->GetSequenceType()->GetSequenceType());
    // Void has no descriptor by this route, although "TwVoid" is registered by name. A null type
    // info is allowed and gives null.
    EXPECT_EQ(TwType::FindByReflection(&ZepTypeInfo::ForVoid()), nullptr);
    EXPECT_EQ(TwType::FindByReflection(nullptr), nullptr);
}

TEST_F(RegistryTest, CreateValueCopiesTheSource) {
    const ZepString text(u"copied");
    // The value comes back as an untyped pointer that the caller must hand to DestroyValue of the
    // same type.
    void* value = TwUStringType::Instance()->CreateValue(&text);
    EXPECT_EQ(*static_cast<ZepString*>(value), text);
    TwUStringType::Instance()->DestroyValue(value);
    void* fresh = nullptr;
    // With no source the type supplies its own initial value, which for a date is the current day
    // of the clock the test runs under.
    TwDateType::Instance()->CreateValue(nullptr, &fresh);
    EXPECT_EQ(*static_cast<CalDate*>(fresh), CalDate(2000, 3, 15));  // today, from the clock
    TwDateType::Instance()->DestroyValue(fresh);
}

}  // namespace

namespace {

// A peer that asks for ever deeper sequence names must not grow the registry for ever.
TEST_F(RegistryTest, DerivedNamesStopAtABoundedDepth) {
    ZepString name(u"INT16");
    int made = 0;
    for (int level = 1; level <= 40; ++level) {
        // The prefix goes in front, so each name wraps the one before it: "[]INT16", "[][]INT16",
        // "?[][]INT16" and so on.
        name = ZepString(level % 3 == 0 ? u"?" : u"[]") + name;
        if (TwType::FindByName(name) != nullptr)
            ++made;
    }
    // Levels 1 to 8 are made and level 9 is refused. Every deeper name then fails too, because its
    // inner type was never registered.
    EXPECT_EQ(made, 8);
    EXPECT_EQ(TwType::FindByName(u"[][][][][][][][][]INT16"), nullptr);
}

}  // namespace
