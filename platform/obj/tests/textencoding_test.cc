/*
 * Checks the conversion between UTF-16 text and bytes in both directions, with the encoding chosen
 * by number. UTF-8 must bring back any of the listed unit sequences, even unpaired surrogates,
 * while malformed bytes turn into U+FFFD. The single-byte encodings write "?" for a character they
 * lack.
 */
#include "platform/obj/textencoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextEncoding, Utf8RoundTripsEveryUnitSequence) {
    // The zero unit and the lone halves are built by count, since a literal would end at the zero
    // and cannot hold half a pair.
    const std::u16string texts[] = {
        u"",
        u"plain",
        u"caf\u00e9",
        u"\u20ac 5",
        std::u16string(1, u'\0') + u"x",
        u"\U0001F600",                        // a surrogate pair becomes one 4-byte character
        std::u16string(1, char16_t(0xD800)),  // a lone high half
        std::u16string(1, char16_t(0xDC01)) + u"a",
    };
    for (const std::u16string& t : texts)
        EXPECT_EQ(DecodeText(EncodeText(t, kTextEncodingUtf8), kTextEncodingUtf8), t);
    EXPECT_EQ(EncodeText(u"\U0001F600", kTextEncodingUtf8), "\xF0\x9F\x98\x80");
    EXPECT_EQ(EncodeText(u"caf\u00e9", kTextEncodingUtf8), "caf\xC3\xA9");
}

TEST(TextEncoding, BadUtf8BecomesReplacementCharacters) {
    struct Row {
        const char* name;
        std::string bytes;
        std::u16string text;
    } rows[] = {
        {"stray continuation", "a\x80z", u"a\uFFFDz"},
        {"truncated at end", "a\xC3", u"a\uFFFD"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"broken sequence", "\xE2\x82x", u"\uFFFD\uFFFDx"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DecodeText(r.bytes, kTextEncodingUtf8), r.text) << r.name;
}

TEST(TextEncoding, Windows1252) {
    // Byte 0x81 has no character in Windows-1252 and comes through as U+0081.
    EXPECT_EQ(DecodeText("\x80\xe9\x9f\x81", kTextEncodingWindows1252),
              u"\u20ac\u00e9\u0178\u0081");
    EXPECT_EQ(EncodeText(u"\u20ac\u00e9\u0178", kTextEncodingWindows1252), "\x80\xe9\x9f");
    EXPECT_EQ(EncodeText(u"\u4e00x", kTextEncodingWindows1252), "?x");
}

TEST(TextEncoding, OtherNumbersGoThroughIconv) {
    // 5 is ISO-8859-1, where 0x80 is a C1 control rather than the euro sign.
    EXPECT_EQ(DecodeText("\x80\xe9", 5), u"\u0080\u00e9");
    // ISO-8859-1 has é but no euro sign, which becomes "?".
    EXPECT_EQ(EncodeText(u"\u00e9\u20ac", 5), "\xe9?");
    // 4 is the DOS Western code page.
    EXPECT_EQ(DecodeText("\x82", 4), u"\u00e9");
    EXPECT_EQ(EncodeText(u"\u00e9", 4), "\x82");
}

// 0x80 is the euro sign only in Windows-1252 among the single-byte encodings tested here, so it
// shows which one was used for 999 and for 0.
TEST(TextEncoding, UnknownNumbersConvertAsWindows1252) {
    EXPECT_EQ(DecodeText("\x80", 999), u"\u20ac");
    EXPECT_EQ(EncodeText(u"\u20ac", 0), "\x80");
}

}  // namespace
