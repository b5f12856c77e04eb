/*
 * Checks how a URL is split at its question mark into a main part and an ordered list of name and
 * value pairs, and how GetUrl joins them again with escapes. Parsing may normalise the text, so
 * the table gives the expected rebuilt URL separately from the input. Further tests change lists
 * through SetValue and Parse and then compare the rebuilt URL or the pairs. The last test covers
 * TwGetToken, which picks one part of a delimited text.
 */
#include "objectmodel/urlargumentlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objectmodel/texttoken.h"

namespace {

using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

// Copies the pairs into strings of their own, in list order and with duplicates kept, which a map
// would lose.
Pairs PairsOf(const TwUrlArgumentList& args) {
    Pairs pairs;
    for (size_t i = 0; i < args.Count(); ++i) {
        pairs.emplace_back(args.Name(i).View(), args.Value(i).View());
    }
    return pairs;
}

std::u16string UrlOf(const TwUrlArgumentList& args) {
    ZepString url;
    args.GetUrl(url);
    return std::u16string(url.View());
}

struct ParseCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    const char16_t* url;
    const char16_t* main;
    Pairs pairs;
    // Differs from url where parsing drops or normalises something: "x?flag" comes back as
    // "x?flag=", and "x?a=b=c" as "x?a=b".
    const char16_t* rebuilt;
};

class UrlArgumentParse : public testing::TestWithParam<ParseCase> {};

TEST_P(UrlArgumentParse, SplitsAndRebuilds) {
    const ParseCase& c = GetParam();
    TwUrlArgumentList args{ZepString(c.url)};
    EXPECT_EQ(args.Main().View(), std::u16string_view(c.main));
    EXPECT_EQ(PairsOf(args), c.pairs);
    EXPECT_EQ(UrlOf(args), c.rebuilt);
}

// An empty argument part gives no pairs, but an empty piece beside an ampersand gives a pair of
// empty texts: "x?" has none, "x?a=1&" has two. Escapes are decoded after the split, so
// "v%26l%3Du%25e" stays one value, "v&l=u%e". An escape without two hex digits is kept as text,
// and its percent sign is then escaped on output: "%zz%4" becomes "%25zz%254".
INSTANTIATE_TEST_SUITE_P(
    Table, UrlArgumentParse,
    testing::Values(
        ParseCase{"Duplicates",
                  u"x?a=1&b=2&a=3",
                  u"x",
                  {{u"a", u"1"}, {u"b", u"2"}, {u"a", u"3"}},
                  u"x?a=1&b=2&a=3"},
        ParseCase{"NameOnly", u"x?flag", u"x", {{u"flag", u""}}, u"x?flag="},
        ParseCase{"SecondEqualsDropped", u"x?a=b=c", u"x", {{u"a", u"b"}}, u"x?a=b"},
        ParseCase{"EmptyToken",
                  u"x?a=1&&b=2",
                  u"x",
                  {{u"a", u"1"}, {u"", u""}, {u"b", u"2"}},
                  u"x?a=1&=&b=2"},
        ParseCase{"TrailingAmpersand", u"x?a=1&", u"x", {{u"a", u"1"}, {u"", u""}}, u"x?a=1&="},
        ParseCase{"NoQuestionMark",
                  u".component:tw/cmbview",
                  u".component:tw/cmbview",
                  {},
                  u".component:tw/cmbview"},
        ParseCase{"EmptyArguments", u"x?", u"x", {}, u"x"},
        ParseCase{"Decoded",
                  u"x?na%20me=v%26l%3Du%25e",
                  u"x",
                  {{u"na me", u"v&l=u%e"}},
                  u"x?na%20me=v%26l%3Du%25e"},
        ParseCase{"BadEscapeKept", u"x?a=%zz%4", u"x", {{u"a", u"%zz%4"}}, u"x?a=%25zz%254"}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(UrlArgumentList, LastDuplicateIsFoundAndChanged) {
    TwUrlArgumentList args(u"x?a=1&b=2&a=3");
    // Indexes count from 0, and the search prefers the last match; GetValue and SetValue agree
    // with it, so the first "a" keeps its 1.
    EXPECT_EQ(args.FindIndex(u"a"), 2);
    ZepString value;
    args.GetValue(value, u"a", u"none");
    EXPECT_EQ(value, ZepString(u"3"));
    args.SetValue(u"a", u"9");
    EXPECT_EQ(UrlOf(args), u"x?a=1&b=2&a=9");
}

TEST(UrlArgumentList, NamesCompareExactly) {
    TwUrlArgumentList args(u"x?uid=5");
    // A name that is not found gives -1 here, and makes GetValue hand back the caller's default.
    EXPECT_EQ(args.FindIndex(u"UID"), -1);
    ZepString value;
    args.GetValue(value, u"UID", u"default");
    EXPECT_EQ(value, ZepString(u"default"));
}

TEST(UrlArgumentList, SetValueAppendsToUrlWithoutArguments) {
    TwUrlArgumentList args(u".component:tw/formular");
    // A name not yet in the list is appended, and the rebuilt URL gains the question mark that the
    // parsed one lacked.
    args.SetValue(u"uid", u"7");
    EXPECT_EQ(UrlOf(args), u".component:tw/formular?uid=7");
}

TEST(UrlArgumentList, ParseReplacesEverything) {
    TwUrlArgumentList args(u"x?a=1");
    args.Parse(u"y?b=2");
    EXPECT_EQ(args.Main(), ZepString(u"y"));
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(PairsOf(args), (Pairs{{u"b", u"2"}}));
}

// Texts with separators, escapes and non-ASCII characters survive SetValue, GetUrl and Parse.
TEST(UrlArgumentList, RoundTripOfAwkwardTexts) {
    // "%41" is meant literally: unless its percent sign is escaped on output, it would come back
    // as "A". The last text is one character made of two UTF-16 units.
    const std::vector<std::u16string> texts = {u"a&b",   u"a=b",       u"100%",
                                               u"%41",   u"caf\u00e9", u"\u65e5\u672c",
                                               u"a b+c", u"?#/\\",     u"1017054040123/17/3",
                                               u"",      u"\U0001F600"};
    TwUrlArgumentList args(u".zep:tw/open");
    for (size_t i = 0; i < texts.size(); ++i) {
        // The "n" in front keeps the name non-empty even for the empty text. All the names differ,
        // so each call appends a pair instead of changing an earlier one.
        args.SetValue(ZepString(u"n" + texts[i]), ZepString(texts[i]));
    }
    TwUrlArgumentList back{ZepString(UrlOf(args))};
    EXPECT_EQ(PairsOf(back), PairsOf(args));
    EXPECT_EQ(back.Main(), ZepString(u".zep:tw/open"));
}

// Beyond 65,535 arguments every pair is still its own, in order.
TEST(UrlArgumentList, VeryManyArguments) {
    std::u16string url = u"x?";
    const size_t count = 70'000;
    for (size_t i = 0; i < count; ++i) {
        if (i)
            url += u'&';
        for (char c : "n" + std::to_string(i) + "=" + std::to_string(i))
            if (c)
                url += static_cast<char16_t>(c);
    }
    TwUrlArgumentList args{ZepString(url)};
    ASSERT_EQ(args.Count(), count);
    // An index cut to 16 bits would turn 65,536 into 0 and answer "n0".
    EXPECT_EQ(args.Name(65'536), ZepString(u"n65536"));
    EXPECT_EQ(args.Value(count - 1), ZepString(u"69999"));
    EXPECT_EQ(UrlOf(args), url);
}

TEST(TextToken, PartsOfText) {
    // Starts non-empty so that the empty results below show the output being overwritten, not left
    // alone.
    std::string out = "stale";
    TwGetToken("a&b&c", out, 1, '&');
    EXPECT_EQ(out, "b");
    TwGetToken("abc", out, 0, '&');
    EXPECT_EQ(out, "abc");
    // A part past the end gives the empty text, just as the empty part after "a&" does, so the
    // result does not tell the two apart.
    TwGetToken("abc", out, 1, '&');
    EXPECT_EQ(out, "");
    TwGetToken("a&", out, 1, '&');
    EXPECT_EQ(out, "");
    TwGetToken("", out, 0, '&');
    EXPECT_EQ(out, "");
}

}  // namespace
