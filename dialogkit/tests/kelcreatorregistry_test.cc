/*
 * Checks how the registry picks a creator function for a resource id and how controls report their
 * class. Each creator is an instance of one template that notes its tag in a global before
 * building a leaf, so a test can tell which one ran. The registry and that global are shared by
 * the whole process, so the fixture resets them around each test.
 */
#include "dialogkit/kelcreatorregistry.h"

#include <gtest/gtest.h>

#include "dialogkit/kelcontrollist.h"
#include "dialogkit/tests/testcontrols.h"

namespace {

// Tag of the creator that ran last; 0 means none has run since the last reset.
int g_lastCreator = 0;

// Each tag yields a distinct function with the signature the registry stores. The id and the read
// flag are ignored, so ids with a null module are enough here.
template <int Tag>
std::unique_ptr<KelControl> Tagged(KelControl* parent, KelControlList* list,
                                   KelActionHandler* owner, const ResourceId&, bool) {
    g_lastCreator = Tag;
    return std::make_unique<KelTestLeaf>(parent, list, owner);
}

class KelCreatorRegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KelCreatorRegistry::Clear();
        g_lastCreator = 0;
    }
    void TearDown() override { KelCreatorRegistry::Clear(); }
    KelControlList list;
};

TEST_F(KelCreatorRegistryTest, LooksUpByClassOrMadeWithType) {
    KelCreatorRegistry::Register(410, &Tagged<1>);
    KelCreatorRegistry::Register(405, &Tagged<2>);
    struct Row {
        const char* name;
        uint16_t madeWith;
        uint16_t resourceClass;
        int creator;
    } rows[] = {
        {"no class: the made-with type", 410, kResourceNoClass, 1},
        {"a class wins over the made-with type", 410, 405, 2},
        {"no creator", 411, kResourceNoClass, 0},
    };
    for (const auto& row : rows) {
        // Without this reset the "no creator" row would still see the 2 left by the row before it.
        g_lastCreator = 0;
        ResourceId id(1, row.madeWith, nullptr);
        id.resourceClass = row.resourceClass;
        auto control = KelCreatorRegistry::Create(nullptr, &list, nullptr, id, false);
        EXPECT_EQ(g_lastCreator, row.creator) << row.name;
        // An id that matches no creator gives a null control and does not throw, so callers have
        // to test the result.
        EXPECT_EQ(control != nullptr, row.creator != 0) << row.name;
    }
}

TEST_F(KelCreatorRegistryTest, ALaterRegistrationWins) {
    KelCreatorRegistry::Register(410, &Tagged<1>);
    KelCreatorRegistry::Register(410, &Tagged<3>);
    // Registering a number twice keeps both entries, hence a count of 2, and the lookup must
    // prefer the newer one.
    EXPECT_EQ(KelCreatorRegistry::Count(), 2u);
    KelCreatorRegistry::Create(nullptr, &list, nullptr, ResourceId(1, 410, nullptr), false);
    EXPECT_EQ(g_lastCreator, 3);
    KelCreatorRegistry::Clear();
    EXPECT_EQ(
        KelCreatorRegistry::Create(nullptr, &list, nullptr, ResourceId(1, 410, nullptr), false),
        nullptr);
}

TEST_F(KelCreatorRegistryTest, ClassIdentities) {
    KelTestButton button(nullptr, &list, nullptr);
    // IsA accepts the control's own class and its bases, but not a sibling: the button is no leaf,
    // and the leaf is no KelControlControl.
    EXPECT_TRUE(button.IsA(&KelTestButton::kClassId));
    EXPECT_TRUE(button.IsA(&KelControlControl::kClassId));
    EXPECT_TRUE(button.IsA(&KelControl::kClassId));
    EXPECT_FALSE(button.IsA(&KelTestLeaf::kClassId));
    KelTestLeaf leaf(nullptr, &list, nullptr);
    EXPECT_FALSE(leaf.IsA(&KelControlControl::kClassId));
    // The qualified call bypasses virtual dispatch, so it reaches the name given by the base and
    // not the button's own.
    EXPECT_EQ(static_cast<KelControlControl&>(button).KelControlControl::GetClassName(),
              ZepString(u"KelControlControl"));
}

}  // namespace
