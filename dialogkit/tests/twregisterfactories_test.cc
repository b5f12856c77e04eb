#include <gtest/gtest.h>

#include "dialogkit/kelcellcontrol.h"
#include "dialogkit/kelcontrollist.h"
#include "dialogkit/kelcreatorregistry.h"
#include "dialogkit/twregisterfactories.h"
#include "objectmodel/registration.h"
#include "platform/base/resourcemanager.h"

namespace {

class TwRegisterFactoriesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TwRegisterBaseTypes();
        KelCreatorRegistry::Clear();
        module = ResourceManager::OpenModule("tidetest");
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override { KelCreatorRegistry::Clear(); }
    std::unique_ptr<KelControl> Build(uint16_t number, uint16_t type) {
        return KelCreatorRegistry::Create(nullptr, &list, nullptr,
                                          ResourceId(number, type, module.get()), true);
    }
    std::unique_ptr<ResourceManager> module;
    KelControlList list;
};

struct Registration {
    uint16_t type;
    const char16_t* className;
    uint16_t record;  // a minimal record of the type in the test module
};

// In registration order.
constexpr Registration kRegistrations[] = {
    {411, u"KelGroupBoxControl", 750},   {401, u"KelFixedTextControl", 751},
    {410, u"KelCellControl", 752},       {403, u"KelEditControl", 753},
    {413, u"KelPushButtonControl", 754}, {406, u"KelTabPageControl", 755},
    {407, u"KelTabControl", 756},        {408, u"KelHTabControl", 770},
    {405, u"KelTableControl", 771},      {421, u"KelTopWindowControl", 757},
    {414, u"KelCheckBoxControl", 758},   {415, u"KelRadioButtonControl", 759},
    {417, u"KelListBoxControl", 760},    {422, u"KelDateControl", 761},
    {423, u"KelTimeControl", 762},       {424, u"KelEditEngineControl", 772},
    {425, u"KelFixedLineControl", 763},  {428, u"KelGenericControl", 764},
    {427, u"KelZOrderControl", 765},     {429, u"KelNumericControl", 766},
    {431, u"KelComboBoxControl", 767},   {430, u"KelFixedImageControl", 768},
};

TEST_F(TwRegisterFactoriesTest, EveryTypeBuildsItsClass) {
    TwRegisterFactories();
    EXPECT_EQ(KelCreatorRegistry::Count(), std::size(kRegistrations));
    for (const Registration& r : kRegistrations) {
        auto control = Build(r.record, r.type);
        ASSERT_NE(control, nullptr) << r.type;
        EXPECT_EQ(control->GetClassName(), ZepString(r.className)) << r.type;
    }
    for (uint16_t unbuilt : {402, 404, 409, 412, 416, 418, 419, 420, 426}) {
        ResourceId id(752, unbuilt, module.get());
        EXPECT_EQ(KelCreatorRegistry::Create(nullptr, &list, nullptr, id, true), nullptr)
            << unbuilt;
    }
}

TEST_F(TwRegisterFactoriesTest, AStartAfterAShutdownRegistersAgainToTheSameEffect) {
    TwRegisterFactories();
    TwRegisterFactories();
    EXPECT_EQ(KelCreatorRegistry::Count(), 2 * std::size(kRegistrations));
    auto control = Build(752, 410);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetClassName(), ZepString(u"KelCellControl"));
}

TEST_F(TwRegisterFactoriesTest, ACellWithAChildOfAnUnbuiltTypeStaysEmptyAndReadsOn) {
    TwRegisterFactories();
    auto control = Build(769, 410);
    auto* cell = dynamic_cast<KelCellControl*>(control.get());
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetCellChild(), nullptr);
    EXPECT_EQ(cell->GetAlignment(0), kKelAlignEnd) << "the next field is read";
    EXPECT_EQ(list.FindByName(ZepString(u"Box")), nullptr);
}

}  // namespace
