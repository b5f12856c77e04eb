/*
 * Checks searches over a table of patterns, each tried both anywhere and against the whole text,
 * then malformed patterns, a costly pattern and quoting.
 */
#include "platform/ctl/textsearch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextSearch, AnywhereAndWhole) {
    struct Row {
        const char* pattern;
        bool ignoreCase;
        const char* text;
        bool anywhere;
        bool whole;
    };
    // "room" is found but covers only the end of the text, so it is no whole match; "Meet.*" is
    // one because .* takes the rest.
    const Row rows[] = {
        {"room", false, "Meeting room", true, false},
        {"^room", false, "Meeting room", false, false},
        {"Meet.*", false, "Meeting room", true, true},
        {"MEET.*", false, "Meeting room", false, false},
        {"MEET.*", true, "Meeting room", true, true},
        {"caf\xc3\xa9", true, "CAF\xc3\x89", true, true},
        {"", false, "", true, true},
    };
    for (const Row& r : rows) {
        TextSearch s(r.pattern, r.ignoreCase);
        EXPECT_TRUE(s.IsValid()) << r.pattern;
        EXPECT_EQ(s.FindAnywhere(r.text), r.anywhere) << r.pattern << " in " << r.text;
        EXPECT_EQ(s.MatchesWhole(r.text), r.whole) << r.pattern << " in " << r.text;
    }
}

TEST(TextSearch, InvalidPatternFindsNothing) {
    // In a{2,1} the minimum exceeds the maximum. The searched text "(" equals the first pattern,
    // so false also rules out a fallback to literal search.
    for (const char* pattern : {"(", "[a-", "a{2,1}", "(?<"}) {
        TextSearch s(pattern, false);
        EXPECT_FALSE(s.IsValid()) << pattern;
        EXPECT_FALSE(s.FindAnywhere("(")) << pattern;
        EXPECT_FALSE(s.MatchesWhole("(")) << pattern;
    }
}

TEST(TextSearch, BacktrackingPatternStaysLinear) {
    // Exponential for a backtracking engine; immediate here.
    TextSearch s("(a+)+$", false);
    ASSERT_TRUE(s.IsValid());
    // The final "!" makes the match fail only after the whole run of 5000 letters.
    EXPECT_FALSE(s.MatchesWhole(std::string(5000, 'a') + "!"));
}

TEST(TextSearch, QuoteMatchesOnlyItself) {
    const std::string category = "a.b(c)+";
    std::string pattern = "^";  // appended step by step: g++ 12 warns falsely on "^" + string
    pattern += TextSearch::Quote(category);
    pattern += "$";
    TextSearch s(pattern, false);
    EXPECT_TRUE(s.FindAnywhere(category));
    // This text differs from the category only in the X, which an unescaped dot would accept.
    EXPECT_FALSE(s.FindAnywhere("aXb(c)+"));
    EXPECT_FALSE(s.FindAnywhere("a.b(cc)"));
}

}  // namespace
