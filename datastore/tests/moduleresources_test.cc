// The module's resource module answers the texts by number, "Not found" for a missing one.
#include "datastore/moduleresources.h"

#include <gtest/gtest.h>

TEST(ModuleResourcesTest, TextsByNumber) {
    ASSERT_NE(TwModuleResources(), nullptr);
    EXPECT_EQ(TwModuleString(701), ZepString(u"Local calendar"));
    EXPECT_EQ(TwModuleString(65000), ZepString(u"Not found"));
}
