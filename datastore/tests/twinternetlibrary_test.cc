/*
 * Loads mail libraries by name through TwInternetLibrary and checks which entry points resolve,
 * when sessions are made and how often the library is started. The start counter lives in the
 * loaded file, not in the loader, so the first two tests hold a second handle on the file and
 * compare readings taken before and after.
 */
#include "datastore/twinternetlibrary.h"

#include <gtest/gtest.h>

#include "platform/ctl/dynamiclibrary.h"

namespace {

// How often a library was started, read through a second handle to the same loaded file.
int Initializations(const char* name) {
    DynamicLibrary library(name);
    auto count = reinterpret_cast<int (*)()>(library.GetFunction("INetGlobalInitializeCount"));
    // A missing counter gives -1, which no "before + 1" check can accept: -1 would have to equal
    // 0.
    return count ? count() : -1;
}

TEST(TwInternetLibrary, LoadsOnceAndMakesSessions) {
    TwInternetLibrary loader("pnet");
    EXPECT_FALSE(loader.IsLoaded());
    // Asking for an entry does not load the library: slot 0 is null here and filled after the
    // first session.
    EXPECT_EQ(loader.Entry(0), nullptr);
    DynamicLibrary keep("pnet");  // holds the file, so the counter survives between loaders
    int before = Initializations("pnet");

    auto first = loader.NewSession();
    auto second = loader.NewSession();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(Initializations("pnet"), before + 1) << "two mails start the library once";
    for (size_t slot = 0; slot < TwInternetLibrary::kEntryCount; ++slot)
        EXPECT_NE(loader.Entry(slot), nullptr) << TwInternetLibrary::kEntryNames[slot];
    EXPECT_EQ(loader.Entry(TwInternetLibrary::kEntryCount), nullptr);
    EXPECT_NE(first->NewBodyFactory()->Create(), nullptr);
}

TEST(TwInternetLibrary, EntryPointsThatMayAndMayNotBeMissing) {
    struct Row {
        const char* library;
        bool loads;
    } rows[] = {{"pnet_without_config", true},
                {"pnet_without_mailer", false},
                {"tide_no_such_internet_library", false}};
    for (const Row& row : rows) {
        TwInternetLibrary loader(row.library);
        DynamicLibrary keep(row.library);
        // Read before Load, so that the rise by one below covers Load and NewSession together.
        int before = Initializations(row.library);
        EXPECT_EQ(loader.Load(), row.loads) << row.library;
        EXPECT_EQ(loader.IsLoaded(), row.loads) << row.library;
        EXPECT_EQ(loader.NewSession() != nullptr, row.loads) << row.library;
        if (row.loads) {
            EXPECT_EQ(loader.Entry(2), nullptr) << "GetINetConfig is absent";
            EXPECT_EQ(Initializations(row.library), before + 1);
        } else {
            EXPECT_EQ(loader.Entry(3), nullptr) << row.library << ": nothing kept";
            // A file that opens but lacks a required entry still has a counter to compare; a file
            // that does not exist has none.
            if (keep.IsLoaded()) {
                EXPECT_EQ(Initializations(row.library), before) << "never started";
            }
        }
    }
}

TEST(TwInternetLibrary, AFailedLoadIsTriedAgain) {
    // Each call tries again; a failed attempt leaves nothing behind.
    TwInternetLibrary loader("pnet_without_mailer");
    EXPECT_FALSE(loader.Load());
    EXPECT_FALSE(loader.Load());
    EXPECT_EQ(loader.NewSession(), nullptr);
    EXPECT_TRUE(TwInternetLibrary::Instance().Load()) << "the process-wide loader uses pnet";
    EXPECT_EQ(&TwInternetLibrary::Instance(), &TwInternetLibrary::Instance());
}

}  // namespace
