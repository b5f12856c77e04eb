// libtidecond.so exports the conduit's entry points and nothing else (the defined symbols of its
// dynamic symbol table, read from the file), and they answer as the sync manager expects.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/base/tests/exportedsymbols.h"

namespace {

using tidetest::ExportedSymbols;
using tidetest::ReadFile;

TEST(TidecondExports, OnlyTheEntryPoints) {
    std::vector<char> file = ReadFile(TIDE_COND_LIBRARY);
    ASSERT_FALSE(file.empty()) << TIDE_COND_LIBRARY;
    EXPECT_EQ(
        ExportedSymbols(file),
        (std::set<std::string>{"ConfigureConduit", "GetConduitName", "GetConduitVersion",
                               "OpenConduit", "ZEP_marshalMethod_XRemoteScheduleDataView_login"}));
}

TEST(TidecondExports, NameAndVersion) {
    void* library = dlopen(TIDE_COND_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(library) << dlerror();
    auto name = reinterpret_cast<int32_t (*)(char*)>(dlsym(library, "GetConduitName"));
    auto version = reinterpret_cast<uint32_t (*)()>(dlsym(library, "GetConduitVersion"));
    ASSERT_TRUE(name && version);
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(name(buffer), 0);
    EXPECT_EQ(std::string(buffer), "Tidelink");
    EXPECT_EQ(buffer[9], 'x') << "nine bytes, the zero included";
    EXPECT_EQ(version(), 0x0101u);
}

}  // namespace
