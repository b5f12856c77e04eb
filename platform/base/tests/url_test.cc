/*
 * Checks the URL split and rejoin, the percent-coding round trip and the token count at their edge
 * cases.
 */
#include "platform/base/url.h"

#include <gtest/gtest.h>

namespace {

TEST(Url, SplitsAtFirstQuestionMark) {
    Url url("a?b=1?c");
    EXPECT_EQ(url.Main(), "a");
    EXPECT_EQ(url.Param(), "b=1?c");
    url.SetParam("");
    EXPECT_EQ(url.Text(), "a");
    url.SetParam("x=2");
    EXPECT_EQ(url.Text(), "a?x=2");
}

TEST(Url, EncodeDecodeEveryByte) {
    std::string all;
    for (int c = 0; c < 256; ++c)
        all.push_back(static_cast<char>(c));
    std::string encoded = UrlEncode(all);
    EXPECT_EQ(encoded.find_first_of("&=?+ #"), std::string::npos);
    EXPECT_EQ(UrlDecode(encoded), all);
    EXPECT_EQ(UrlEncode("aZ09-._~"), "aZ09-._~");
    // Hex digits of either case give 'J', and the final '%' stays because no digits follow it.
    EXPECT_EQ(UrlDecode("%4a%4A%"), "JJ%");
}

TEST(Url, TokenCount) {
    EXPECT_EQ(NarrowTokenCount("", '&'), 0u);
    EXPECT_EQ(NarrowTokenCount("a", '&'), 1u);
    // The empty text after each '&' counts as a part.
    EXPECT_EQ(NarrowTokenCount("a&&", '&'), 3u);
}

}  // namespace
