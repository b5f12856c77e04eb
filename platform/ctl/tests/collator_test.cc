/*
 * Runs pairs of texts through the collator that Get() returns and compares the order with a table,
 * then checks case folding on whole strings.
 */
#include "platform/ctl/collator.h"

#include <gtest/gtest.h>

namespace {

TEST(TextCollator, OrdersTexts) {
    struct Row {
        const char16_t* a;
        const char16_t* b;
        bool ignoreCase;
        int sign;
    };
    const Row rows[] = {
        {u"apple", u"Banana", false, -1}, {u"room", u"ROOM", true, 0},
        {u"room", u"ROOM", false, -1},  // lower case first at equal letters
        {u"b", u"a", false, 1},           {u"", u"a", false, -1},
        {u"caf\u00e9", u"CAFE", true, 1},  // accents still count when case does not
    };
    const TextCollator& c = TextCollator::Get();
    for (const Row& r : rows) {
        const int got = c.Compare(r.a, r.b, r.ignoreCase);
        // Only the sign of the result is compared: a result of 7 becomes 1 - 0 = 1, and -3 becomes
        // 0 - 1 = -1.
        EXPECT_EQ((got > 0) - (got < 0), r.sign);
    }
}

TEST(TextCollator, FoldCase) {
    EXPECT_EQ(TextCollator::FoldCase(u"Stra\u00dfe"), TextCollator::FoldCase(u"STRASSE"));
    EXPECT_EQ(TextCollator::FoldCase(u"MeeTING"), u"meeting");
}

}  // namespace
