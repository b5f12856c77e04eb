// Read, write, read again: the writer's text for each fixture matches its golden file, and
// reading it back gives the tree the fixture gave.
#include <gtest/gtest.h>

#include <string>

#include "exchange/vobject/tests/test_support.h"

namespace tide::vobject::testing {
namespace {

class RoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(RoundTrip, WriteMatchesGoldenAndReadsBackTheSame) {
    const std::string path = std::string("data/") + GetParam();
    const std::string input = ReadFile(path);
    ASSERT_FALSE(input.empty()) << path;
    MessageLog log;
    ObjectList first = Parse(input);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(log.messages().empty());
    const std::string written = Write(first.get());
    EXPECT_EQ(written, ReadFile(path + ".golden"));
    ObjectList second = Parse(written);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Dump(second.get()), Dump(first.get()));
    EXPECT_EQ(Write(second.get()), written);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RoundTrip, ::testing::Values("calendar.vcs", "contacts.vcf"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace tide::vobject::testing
