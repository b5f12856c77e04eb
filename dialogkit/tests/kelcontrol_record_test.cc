/*
 * Builds small control records from field text, constructs test controls from them and compares
 * what was read. The fixture registers the test creators before each test and clears the static
 * registry afterwards, while one control list collects the controls as they are built. A good
 * record must fill the fields and leave the read position at the start of the class's own part. A
 * record that is cut short or nested too deeply must throw ResourceError and leave nothing behind
 * in the list.
 */
#include <gtest/gtest.h>

#include "dialogkit/kelcontrollist.h"
#include "dialogkit/kelstringlist.h"
#include "dialogkit/tests/testcontrols.h"
#include "platform/base/resourcemanager.h"

namespace {

class KelRecord : public ::testing::Test {
  protected:
    void SetUp() override { RegisterTestCreators(); }
    void TearDown() override { KelCreatorRegistry::Clear(); }

    // The final argument asks the constructor to read. Callers often pass a temporary record that
    // is gone once the statement ends, so their later checks rest on what the control took from it
    // during construction.
    std::unique_ptr<KelTestLeaf> Read(const std::vector<uint8_t>& record) {
        return std::make_unique<KelTestLeaf>(nullptr, &list, nullptr,
                                             ResourceId::Nested(record, kTestLeafClass), true);
    }
    // Lives in the fixture so that it outlasts the controls made in a test body, which leave it
    // when they are destroyed.
    KelControlList list;
};

TEST_F(KelRecord, CommonPartVectors) {
    struct Row {
        const char* name;
        std::string fields;
        // Two bytes of flags come first, then the fields present. A name takes its length plus
        // one, rounded up to even: 4 + 1 becomes 6, 5 + 1 stays 6, and an empty name still takes
        // 2. A list adds a count word, so "a" and "bc" cost 2 + 2 + 4 and an empty list costs 2.
        // The unknown child costs an eight-byte header plus two words, and the field after it must
        // still be read.
        size_t bytes;
    } rows[] = {
        {"flags 0", "control { } word 0xbeef", 2},
        {"name of four", "control { name \"Name\" } word 0xbeef", 2 + 6},
        {"name of five", "control { name \"Fives\" } word 0xbeef", 2 + 6},
        {"empty name", "control { name \"\" } word 0xbeef", 2 + 2},
        {"bits 0 and 3", "control { minwidth 8 minheight 8 } word 0xbeef", 2 + 8},
        {"kept value and flags",
         "control { value 9 hidden disabled helproot helpname } word 0xbeef", 2 + 10},
        {"name lists", "control { createwith { \"a\" \"bc\" } enabledwhenfalse { } } word 0xbeef",
         2 + 2 + 2 + 4 + 2},
        {"unknown nested type", "control { child 999 { word 1 word 2 } hidden } word 0xbeef",
         2 + 12 + 2},
    };
    for (const auto& row : rows) {
        auto control = Read(Record(kTestLeafClass, row.fields));
        EXPECT_EQ(control->commonBytes, row.bytes) << row.name;
        // The marker follows the common part directly, so a miscounted field would make this read
        // the wrong bytes.
        EXPECT_EQ(control->marker, 0xbeef) << row.name << ": the class's own part follows";
    }
}

// An absent field must come back as unset or empty, not as some leftover value. Axis 0 is the
// width and axis 1 the height.
TEST_F(KelRecord, FlagsZeroLeavesEveryDefault) {
    auto control = Read(Record(kTestLeafClass, "control { }"));
    for (int axis = 0; axis < 2; ++axis) {
        EXPECT_EQ(control->GetResourceMinSize(axis), kKelUnset);
        EXPECT_EQ(control->GetResourceMaxSize(axis), kKelUnset);
        EXPECT_EQ(control->GetResourcePrefSize(axis), kKelUnset);
    }
    EXPECT_TRUE(control->GetName().IsEmpty());
    EXPECT_TRUE(control->GetCreateWithNames().empty());
    EXPECT_TRUE(control->GetEnabledWhenTrue().empty());
    EXPECT_TRUE(control->GetEnabledWhenFalse().empty());
    EXPECT_FALSE(control->IsHidden());
    EXPECT_EQ(control->GetResourceChild(), nullptr);
}

// Record sizes are in logical units and the getters answer in pixels, with width and height
// converted separately. A minimum must not spill over into the maximum, which stays unset.
TEST_F(KelRecord, SizesConvertPerAxis) {
    auto control = Read(Record(kTestLeafClass, "control { minwidth 8 minheight 8 }"));
    EXPECT_EQ(control->GetResourceMinSize(0), KelLogicToPixel(UiSize(8, 0)).width);
    EXPECT_EQ(control->GetResourceMinSize(1), KelLogicToPixel(UiSize(0, 8)).height);
    EXPECT_EQ(control->GetResourceMaxSize(0), kKelUnset);
}

TEST_F(KelRecord, ACompiledControlTreeReadsBackFieldByField) {
    auto test = ResourceManager::OpenModule("tidetest");
    ASSERT_NE(test, nullptr);
    // The id holds a plain pointer to the module, so the module is declared first and is destroyed
    // after the id and the control tree.
    ResourceId id(500, kResourceNoClass, test.get());
    id.resourceClass = kKelControlClass;
    KelTestLeaf root(nullptr, &list, nullptr, id, true);
    EXPECT_EQ(root.GetName(), ZepString(u"Root"));
    EXPECT_TRUE(root.IsHelpRoot());
    EXPECT_EQ(root.GetResourcePrefSize(0), Px(120, 0));
    EXPECT_EQ(root.GetResourcePrefSize(1), Px(40, 1));

    auto* child = dynamic_cast<KelTestLeaf*>(root.GetResourceChild());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetParent(), &root);
    EXPECT_EQ(child->GetResourceMinSize(0), Px(8, 0));
    EXPECT_EQ(child->GetResourceMaxSize(0), Px(200, 0));
    EXPECT_EQ(child->GetResourcePrefSize(0), Px(50, 0));
    EXPECT_EQ(child->GetResourceMinSize(1), Px(8, 1));
    EXPECT_EQ(child->GetResourceMaxSize(1), Px(16, 1));
    EXPECT_EQ(child->GetResourcePrefSize(1), Px(12, 1));
    EXPECT_EQ(child->GetRecordValue(), 77);
    EXPECT_TRUE(child->IsHidden());
    EXPECT_EQ(child->GetName(), ZepString(u"Subject"));
    // The names must keep their record order, and the three lists have different lengths so that a
    // mix-up between them shows.
    EXPECT_EQ(child->GetCreateWithNames(), (std::vector<ZepString>{u"Alpha", u"Beta"}));
    EXPECT_EQ(child->GetEnabledWhenTrue(), (std::vector<ZepString>{u"Gamma"}));
    EXPECT_EQ(child->GetEnabledWhenFalse(), (std::vector<ZepString>{u"Delta", u"Eps", u"Zeta"}));
    EXPECT_TRUE(child->IsDisabled());
    EXPECT_FALSE(child->IsHelpRoot());
    EXPECT_TRUE(child->NameInHelpKeys());

    ASSERT_EQ(list.Count(), 2u);
    // A control registers before its nested child is built, which puts parents ahead of children.
    EXPECT_EQ(list.At(0), &root) << "the root first";
    EXPECT_EQ(list.At(1), child);
    EXPECT_EQ(list.FindByName(u"Subject"), child);
}

TEST_F(KelRecord, RecordsRunningPastTheirEndAreRefused) {
    const std::string fields =
        "control { minwidth 1 maxwidth 2 prefwidth 3 minheight 4 maxheight 5 prefheight 6 value 7 "
        "hidden name \"Name\" child 410 { control { name \"In\" } } createwith { \"a\" \"b\" } "
        "enabledwhentrue { \"c\" } enabledwhenfalse { \"d\" } disabled helproot helpname }";
    // This record sets every kind of field used in this test file, so the cuts below end inside
    // each of them in turn.
    auto full = Record(kTestLeafClass, fields);
    ASSERT_NO_THROW(Read(full));
    // The control was a temporary, so its destructor has already taken it out of the list.
    EXPECT_EQ(list.Count(), 0u);
    for (size_t length = 8; length < full.size(); ++length) {
        auto cut = std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(length));
        // The size in the header is patched to match the cut, low byte first: a length of 0x0123
        // is written as 0x23, 0x01. The failure then comes from a field running past the end and
        // not from a header that disagrees with the buffer.
        cut[4] = static_cast<uint8_t>(length);
        cut[5] = static_cast<uint8_t>(length >> 8);
        EXPECT_THROW(Read(cut), ResourceError) << "cut to " << length << " bytes";
        // When a constructor throws, its own destructor does not run, so a registration made
        // before the failure must still be undone on this path.
        EXPECT_EQ(list.Count(), 0u) << "a refused control leaves the list";
    }
}

TEST_F(KelRecord, DeeplyNestedRecordsAreRefused) {
    std::string child = "control { }";
    std::string box = "control { } word 0";
    // Two separate recursions are driven 100 levels deep: the child field of the common part, and
    // the children a container reads after its count word. Each needs its own depth check, or a
    // small record could exhaust the stack.
    for (int i = 0; i < 100; ++i) {
        child = "control { child 410 { " + child + " } }";
        box = "control { } word 1 child 420 { " + box + " }";
    }
    EXPECT_THROW(Read(Record(kTestLeafClass, child)), ResourceError) << "child records";
    auto boxes = Record(kTestBoxClass, box);
    EXPECT_THROW(
        KelTestBox(nullptr, &list, nullptr, ResourceId::Nested(boxes, kTestBoxClass), true),
        ResourceError)
        << "container children";
    EXPECT_EQ(list.Count(), 0u);
}

TEST_F(KelRecord, StringListResource) {
    auto test = ResourceManager::OpenModule("tidetest");
    ASSERT_NE(test, nullptr);
    KelStringListResource strings(ResourceId(510, kResourceNoClass, test.get()));
    EXPECT_EQ(strings.Strings(), (std::vector<ZepString>{u"one", u"two", u"three"}));
    // A lone zero word is a complete list without strings and must be accepted, while the record
    // that ends too early throws from the constructor.
    auto empty = Record(kKelStringListClass, "word 0");
    EXPECT_EQ(KelStringListResource(ResourceId::Nested(empty, kKelStringListClass)).Count(), 0u);
    auto truncated = Record(kKelStringListClass, "word 1 word 3 string \"one\"");
    EXPECT_THROW(KelStringListResource(ResourceId::Nested(truncated, kKelStringListClass)),
                 ResourceError);
}

}  // namespace
