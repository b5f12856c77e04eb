// libtidecore.so exports its three entry points and nothing else: the defined symbols of its
// dynamic symbol table, read from the file.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/base/tests/exportedsymbols.h"

namespace {

using tidetest::ExportedSymbols;
using tidetest::ReadFile;

TEST(TidecoreExports, OnlyTheThreeEntryPoints) {
    std::vector<char> file = ReadFile(TIDE_CORE_LIBRARY);
    ASSERT_FALSE(file.empty()) << TIDE_CORE_LIBRARY;
    EXPECT_EQ(ExportedSymbols(file),
              (std::set<std::string>{"CreateLoader", "InitTw", "exService_getFactory"}));
}

}  // namespace
