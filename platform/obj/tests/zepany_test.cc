/*
 * Checks the value semantics of ZepAny and ZepSequence and the type descriptions they rely on. A
 * value put into a ZepAny or copied between sequences is independent of its source, so the tests
 * change one side and look at the other. Type descriptions are compared by address, which works
 * because each sequence type is described once.
 */
#include "platform/obj/zepany.h"

#include <gtest/gtest.h>

#include "platform/obj/zepsequence.h"

namespace {

TEST(ZepTypeInfo, SequenceDescriptionsAreMadeOnceAndNamed) {
    const ZepTypeInfo& ints = ZepTypeInfo::ForInt32().SequenceType();
    EXPECT_EQ(&ints, &ZepTypeInfo::ForInt32().SequenceType());
    EXPECT_EQ(ints.Name(), ZepString(u"[]long"));
    EXPECT_EQ(ints.Kind(), ZepTypeKind::kSequence);
    EXPECT_EQ(ints.ElementType(), &ZepTypeInfo::ForInt32());
    EXPECT_EQ(ints.SequenceType().Name(), ZepString(u"[][]long"));
}

TEST(ZepAny, HoldsACopyOfItsValue) {
    int32_t n = 42;
    ZepAny v(ZepTypeInfo::ForInt32(), &n);
    n = 7;
    EXPECT_TRUE(v.HasValue());
    EXPECT_EQ(*static_cast<const int32_t*>(v.Data()), 42);
    ZepAny copy = v;
    EXPECT_EQ(copy, v);
    copy.Clear();
    EXPECT_FALSE(copy.HasValue());
    EXPECT_EQ(copy.Data(), nullptr);
    // An empty ZepAny does not equal one that holds a value.
    EXPECT_FALSE(copy == v);
}

TEST(ZepAny, StringsAndSequencesAreOwned) {
    ZepAny s(ZepString(u"text"));
    EXPECT_EQ(*static_cast<const ZepString*>(s.Data()), ZepString(u"text"));

    ZepSequence names(ZepTypeInfo::ForString(), 2);
    names.At<ZepString>(0) = ZepString(u"a");
    // Takes a copy of the whole sequence, so the change to element 1 below must not appear in it;
    // that element still reads as an empty string.
    ZepAny held(names.Type(), &names);
    names.At<ZepString>(1) = ZepString(u"changed");
    const auto& inner = *static_cast<const ZepSequence*>(held.Data());
    EXPECT_EQ(inner.Length(), 2u);
    EXPECT_EQ(inner.At<ZepString>(0), ZepString(u"a"));
    EXPECT_EQ(inner.At<ZepString>(1), ZepString());
    // Assigning a value from inside itself.
    held = ZepAny(inner.Get(0));
    // The old sequence has been replaced, so "inner" must not be used from here on.
    EXPECT_EQ(&held.Type(), &ZepTypeInfo::ForString());
}

TEST(ZepSequence, ResizeGetSetAndDeepCopies) {
    ZepSequence seq(ZepTypeInfo::ForInt16());
    seq.Resize(100);
    for (size_t i = 0; i < seq.Length(); ++i)
        seq.At<int16_t>(i) = static_cast<int16_t>(i);
    ZepSequence copy = seq;
    // Shrinking the original must leave the copy with its 100 elements.
    seq.Resize(3);
    EXPECT_EQ(copy.Length(), 100u);
    EXPECT_EQ(copy.At<int16_t>(99), 99);
    EXPECT_FALSE(copy == seq);
    copy.Resize(3);
    EXPECT_TRUE(copy == seq);

    const int16_t five = 5;
    EXPECT_TRUE(seq.Set(1, ZepAny(ZepTypeInfo::ForInt16(), &five)));
    // Set answers false for a value of another type and, on the next line, for an index past the
    // three elements.
    EXPECT_FALSE(seq.Set(1, ZepAny(ZepString(u"x"))));
    EXPECT_FALSE(seq.Set(7, ZepAny(ZepTypeInfo::ForInt16(), &five)));
    EXPECT_EQ(*static_cast<const int16_t*>(seq.Get(1).Data()), 5);
    // Index 3 is one past the end, and Get answers with an empty value.
    EXPECT_FALSE(seq.Get(3).HasValue());

    // The element type is itself a sequence type, so each element holds a sequence of its own.
    ZepSequence nested(seq.Type(), 2);
    nested.At<ZepSequence>(0) = seq;
    ZepSequence nestedCopy = nested;
    EXPECT_EQ(nestedCopy.At<ZepSequence>(0).Length(), 3u);
}

}  // namespace
