/*
 * Loads the system's math library by file name and checks symbol lookups, including those on a
 * library that failed to load.
 */
#include "platform/ctl/dynamiclibrary.h"

#include <gtest/gtest.h>

namespace {

TEST(DynamicLibrary, LoadsByNameAndFindsSymbols) {
    DynamicLibrary missing("tide_no_such_library");
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_EQ(missing.GetFileName(), "libtide_no_such_library.so");
    EXPECT_EQ(missing.GetFunction("anything"), nullptr);

    DynamicLibrary empty("");
    EXPECT_FALSE(empty.IsLoaded());

    DynamicLibrary math("libm.so.6");
    ASSERT_TRUE(math.IsLoaded()) << "a file name goes to the search path as it is";
    EXPECT_NE(math.GetFunction("cos"), nullptr);
    EXPECT_EQ(math.GetFunction("tide_not_exported"), nullptr);
    EXPECT_EQ(math.GetFunction(nullptr), nullptr);
}

TEST(DynamicLibrary, AKeptLibraryOutlivesItsLoader) {
    void* cosine = nullptr;
    {
        DynamicLibrary math("libm.so.6");
        math.KeepLoaded();
        cosine = math.GetFunction("cos");
    }
    // The block has ended and destroyed the first loader, so cos must now be found at the address
    // taken there before KeepLoaded's object went away.
    DynamicLibrary again("libm.so.6");
    EXPECT_EQ(again.GetFunction("cos"), cosine);
}

}  // namespace
