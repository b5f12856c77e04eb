#include "platform/obj/zepstring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/obj/textencoding.h"

namespace {

TEST(ZepString, CopiesShareAndCompareByUnits) {
    const ZepString a(u"Meeting room");
    const ZepString b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(b.View().data(), a.View().data());
    EXPECT_LT(ZepString(u"A"), ZepString(u"a"));
    EXPECT_LT(ZepString(u"ab"), ZepString(u"abc"));
    EXPECT_GT(ZepString(u"b").Compare(ZepString(u"abc")), 0);
    EXPECT_EQ(ZepString().Compare(ZepString(u"")), 0);
    EXPECT_TRUE(ZepString(u"").IsEmpty());
}

// Assigning a new text to one holder of a shared text leaves the other holders' text, and the
// very units they read, as they were; each way of assigning, in either holder.
TEST(ZepString, AssignmentLeavesTheOtherHolderAlone) {
    const ZepString lunch(u"Lunch");
    struct Row {
        const char* name;
        void (*assign)(ZepString& target, const ZepString& other);
        const char16_t* result;
    } rows[] = {
        {"copy", [](ZepString& t, const ZepString& o) { t = o; }, u"Lunch"},
        {"move", [](ZepString& t, const ZepString& o) { t = ZepString(o); }, u"Lunch"},
        {"from a view", [](ZepString& t, const ZepString&) { t = u"Lunch"; }, u"Lunch"},
        {"itself joined", [](ZepString& t, const ZepString& o) { t = t + o; },
         u"Meeting roomLunch"},
        {"its own part", [](ZepString& t, const ZepString&) { t = t.Substring(8); }, u"room"},
        {"empty", [](ZepString& t, const ZepString&) { t = ZepString(); }, u""},
        {"swapped",
         [](ZepString& t, const ZepString& o) {
             ZepString other = o;
             std::swap(t, other);
         },
         u"Lunch"},
    };
    for (const Row& row : rows) {
        for (bool assignToCopy : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (assignToCopy ? ", to the copy" : ""));
            ZepString original(u"Meeting room");
            ZepString copy = original;  // shared before the assignment
            const char16_t* units = original.View().data();
            ZepString& target = assignToCopy ? copy : original;
            const ZepString& holder = assignToCopy ? original : copy;
            row.assign(target, lunch);
            EXPECT_EQ(target, ZepString(row.result));
            EXPECT_EQ(holder, ZepString(u"Meeting room"));
            EXPECT_EQ(holder.View().data(), units);
            EXPECT_EQ(lunch, ZepString(u"Lunch"));
        }
    }
}

TEST(ZepString, FindAndSubstring) {
    const ZepString s(u"Meeting room");
    EXPECT_EQ(s.Find(u"room"), 8);
    EXPECT_EQ(s.Find(u"e", 2), 2);
    EXPECT_EQ(s.Find(u"e", 3), -1);
    EXPECT_EQ(s.Find(u"zzz"), -1);
    EXPECT_EQ(s.Find(u'g'), 6);
    EXPECT_EQ(s.FindLast(u'o'), 10);
    EXPECT_EQ(s.Substring(0, 7), ZepString(u"Meeting"));
    EXPECT_EQ(s.Substring(8), ZepString(u"room"));
    EXPECT_EQ(s.Substring(100), ZepString());
    EXPECT_EQ(s.Substring(10, 100), ZepString(u"om"));
    EXPECT_EQ(s[0], u'M');
    EXPECT_EQ(s[99], 0);
    EXPECT_TRUE(s.StartsWith(u"Meet"));
}

TEST(ZepString, TokensTrimmingAndNumbers) {
    const ZepString list(u" a , b ,c");
    EXPECT_EQ(list.TokenCount(u','), 3u);
    EXPECT_EQ(list.Token(1, u','), ZepString(u" b "));
    EXPECT_EQ(list.Token(1, u',').Trimmed(), ZepString(u"b"));
    EXPECT_EQ(list.Token(3, u','), ZepString());
    EXPECT_EQ(ZepString().TokenCount(u','), 0u);
    EXPECT_EQ(ZepString(u",").TokenCount(u','), 2u);
    EXPECT_EQ(ZepString(u" \t ").Trimmed(), ZepString());

    EXPECT_EQ(ZepString(u" -42x").ToInt32(), -42);
    EXPECT_EQ(ZepString(u"x1").ToInt32(), 0);
    EXPECT_EQ(ZepString(u"99999999999").ToInt32(), INT32_MAX);
    EXPECT_EQ(ZepString(u"-2147483648").ToInt32(), INT32_MIN);
}

TEST(ZepString, ConcatenationAndEightBitText) {
    EXPECT_EQ(ZepString(u"[]") + ZepString(u"INT32"), ZepString(u"[]INT32"));
    EXPECT_EQ(ZepString::FromUtf8("caf\xc3\xa9").ToNarrow(kTextEncodingWindows1252), "caf\xe9");
    EXPECT_EQ(ZepString("caf\xe9", kTextEncodingWindows1252).ToUtf8(), "caf\xc3\xa9");
}

TEST(ZepString, HashIsStableAndSpreads) {
    EXPECT_EQ(ZepString(u"INT32").Hash(), ZepString(u"INT32").Hash());
    EXPECT_EQ(ZepString().Hash(), 2166136261u);
    std::unordered_set<uint32_t> hashes;
    for (int i = 0; i < 1000; ++i)
        hashes.insert(ZepString::FromUtf8("name" + std::to_string(i)).Hash());
    EXPECT_GT(hashes.size(), 995u);
}

// Texts are decoded straight into their own storage: the units must be DecodeText's, wherever
// the first non-ASCII byte falls (the ASCII run is checked eight bytes at a time).
TEST(ZepString, DecodedInPlaceAsDecodeTextDecodes) {
    struct Row {
        std::string bytes;
        TextEncoding encoding;
    } rows[] = {
        {"", kTextEncodingUtf8},
        {"item/123", kTextEncodingUtf8},
        {"item/12345678/abcdefgh", kTextEncodingUtf8},
        {"\xc3\xa9", kTextEncodingUtf8},
        {"1234567\xc3\xa9", kTextEncodingUtf8},
        {"12345678\xe2\x82\xac tail", kTextEncodingUtf8},
        {"123456789abcdef\xF0\x9F\x98\x80", kTextEncodingUtf8},
        {"bad \x80 and cut \xE2\x82", kTextEncodingUtf8},
        {"overlong \xC0\xAF, beyond \xF4\x90\x80\x80", kTextEncodingUtf8},
        {"lone half \xED\xA0\x80", kTextEncodingUtf8},
        {"caf\xe9 \x80\x81", kTextEncodingWindows1252},
        {"caf\xe9 \x82", 4},
        {"\x80\xe9", 5},
        {"", 5},
        {"\x80", 999},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.bytes + " in encoding " + std::to_string(r.encoding));
        const ZepString text(r.bytes, r.encoding);
        const std::u16string expected = DecodeText(r.bytes, r.encoding);
        EXPECT_EQ(text.View(), expected);
        EXPECT_EQ(text.Length(), expected.size());
        EXPECT_EQ(text.IsEmpty(), expected.empty());
        EXPECT_EQ(text.View().data()[text.Length()], u'\0');
    }
    EXPECT_EQ(ZepString::FromUtf8(std::string(1000, 'x')).Length(), 1000u);
}

TEST(ZepString, MovesLeaveTheSourceEmpty) {
    ZepString a(u"Meeting room");
    ZepString b(std::move(a));
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(b, ZepString(u"Meeting room"));
    ZepString& alias = b;
    b = std::move(alias);
    EXPECT_EQ(b, ZepString(u"Meeting room"));
    b = alias;
    EXPECT_EQ(b, ZepString(u"Meeting room"));

    std::u16string units(u"Weekly planning");
    const ZepString adopted(std::move(units));
    EXPECT_EQ(adopted, ZepString(u"Weekly planning"));
    EXPECT_TRUE(units.empty());
    EXPECT_EQ((adopted + ZepString()).View().data(), adopted.View().data());
    EXPECT_EQ((ZepString() + adopted).View().data(), adopted.View().data());
}

// A second reference made to a new text, then the two let go together: of one text or two, a
// text kept elsewhere too (which stays whole), in an arena, permanent or empty. The leak and
// use-after-free checks of the test build see a text freed twice, early or never.
TEST(ZepString, TwoReferencesOfANewTextGoTogether) {
    ZepBatchArena arena;
    auto inArena = [&](std::u16string_view units) {
        return ZepString::BuildIn(arena, units.size(),
                                  [&](char16_t* at) { std::copy(units.begin(), units.end(), at); });
    };
    struct Row {
        const char* name;
        ZepString (*make)(decltype(inArena)&);
        bool keepOne;   // a copy kept outside the two
        bool replaced;  // the first replaced by another text before both go
    };
    const Row rows[] = {
        {"own", [](decltype(inArena)&) { return ZepString(u"Weekly planning"); }, false, false},
        {"own, kept", [](decltype(inArena)&) { return ZepString(u"Weekly planning"); }, true,
         false},
        {"own, replaced", [](decltype(inArena)&) { return ZepString(u"Weekly planning"); }, false,
         true},
        {"arena", [](decltype(inArena)& a) { return a(u"item/42"); }, false, false},
        {"arena, kept", [](decltype(inArena)& a) { return a(u"item/42"); }, true, false},
        {"arena, replaced", [](decltype(inArena)& a) { return a(u"item/42"); }, false, true},
        {"permanent", [](decltype(inArena)&) { return ZepString::Permanent(u"Title"); }, false,
         false},
        {"empty", [](decltype(inArena)&) { return ZepString(); }, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ZepString first = row.make(inArena);
        const std::u16string units(first.View());
        ZepString second = first.CopyOfUnshared();
        EXPECT_EQ(second.View().data(), first.View().data());
        ZepString kept = row.keepOne ? first : ZepString();
        if (row.replaced)
            first = inArena(u"other");
        ZepString::ReleaseTwo(first, second);
        EXPECT_TRUE(first.IsEmpty());
        EXPECT_TRUE(second.IsEmpty());
        if (row.keepOne) {
            EXPECT_EQ(kept.View(), units);
        }
    }
}

// A text made with a second reference and a tail (BuildWithTailTwice), on its own or in an
// arena, short or long: both references hold the text, either may go first, and a copy taken
// meanwhile outlives both. The leak and use-after-free checks of the test build see a part or
// an allocation counted once too few or too many.
TEST(ZepString, ATextMadeWithTwoReferencesGoesWithBoth) {
    struct Row {
        const char* name;
        bool inArena;
        size_t length;
        bool secondFirst;  // the second reference goes first
        bool keepCopy;     // a copy outlives both
    };
    const Row rows[] = {
        {"own", false, 15, false, false},
        {"own, second first", false, 15, true, true},
        {"arena", true, 15, false, false},
        {"arena, second first", true, 15, true, false},
        {"arena, kept", true, 15, false, true},
        {"arena, long", true, 5000, false, true},
        {"arena, long, second first", true, 5000, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto arena = std::make_unique<ZepBatchArena>();
        const std::u16string units(row.length, u'w');
        void* tail = nullptr;
        ZepString second;
        auto first = std::make_unique<ZepString>(ZepString::BuildWithTailTwice(
            units.size(), 48, tail, second,
            [&](char16_t* at) { std::copy(units.begin(), units.end(), at); },
            row.inArena ? arena.get() : nullptr));
        ASSERT_NE(tail, nullptr);
        std::memset(tail, 0xA5, 48);  // the tail is the holder's to write
        EXPECT_EQ(first->View(), units);
        EXPECT_EQ(second.View().data(), first->View().data());
        ZepString kept = row.keepCopy ? *first : ZepString();
        arena.reset();  // a part kept after the arena keeps its chunk
        if (row.secondFirst) {
            second = ZepString();
            EXPECT_EQ(first->View(), units);
            first.reset();
        } else {
            first.reset();
            EXPECT_EQ(second.View(), units);
            second = ZepString();
        }
        if (row.keepCopy) {
            EXPECT_EQ(kept.View(), units);
        }
    }
    void* tail = nullptr;
    ZepString second;
    EXPECT_TRUE(ZepString::BuildWithTailTwice(0, 48, tail, second, [](char16_t*) {}).IsEmpty());
    EXPECT_TRUE(second.IsEmpty());
    EXPECT_EQ(tail, nullptr);
}

// Copies made and dropped on several threads at once leave the shared text intact.
TEST(ZepString, CountsHoldAcrossThreads) {
    const ZepString shared(u"shared across threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared] {
            std::vector<ZepString> copies;
            for (int round = 0; round < 200; ++round) {
                for (int i = 0; i < 50; ++i)
                    copies.push_back(shared);
                ZepString moved = std::move(copies.back());
                copies.clear();
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(shared, ZepString(u"shared across threads"));
    ZepString last = shared;
    EXPECT_EQ(last.View().data(), shared.View().data());
}

// A permanent text is one per units, behaves as any text of the same units, and its copies made
// and dropped on several threads leave it whole (it is never freed, and no count moves).
TEST(ZepString, PermanentTextsAreOnePerUnits) {
    const ZepString name = ZepString::Permanent(u"StartDate");
    EXPECT_TRUE(name.IsPermanent());
    EXPECT_EQ(ZepString::Permanent(std::u16string(u"StartDate")).View().data(), name.View().data());
    EXPECT_NE(ZepString::Permanent(u"EndDate").View().data(), name.View().data());
    EXPECT_TRUE(ZepString::Permanent(u"").IsEmpty());
    const ZepString ordinary(u"StartDate");
    EXPECT_FALSE(ordinary.IsPermanent());
    EXPECT_EQ(name, ordinary);
    EXPECT_EQ(name.Hash(), ordinary.Hash());
    EXPECT_EQ(name.Compare(ordinary), 0);
    EXPECT_EQ(name.Substring(0, 5), ZepString(u"Start"));
    EXPECT_FALSE(name.Substring(0, 5).IsPermanent()) << "texts made from it are ordinary";
    EXPECT_EQ(name + ZepString(u"!"), ZepString(u"StartDate!"));
    const ZepString copied = name.CopyOfPermanent();
    EXPECT_TRUE(copied.IsPermanent());
    EXPECT_EQ(copied.View().data(), name.View().data());

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            // Made again on each thread: the same text comes back.
            const ZepString mine = ZepString::Permanent(u"StartDate");
            std::vector<ZepString> copies;
            for (int round = 0; round < 200; ++round) {
                for (int i = 0; i < 50; ++i)
                    copies.push_back(mine);
                ZepString moved = std::move(copies.back());
                copies.clear();
                ZepString assigned(u"other");
                assigned = moved;
                EXPECT_TRUE(assigned.IsPermanent()) << t;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(name, ZepString(u"StartDate"));
    EXPECT_TRUE(ZepString(name).IsPermanent());
}

// Texts from outside are made permanent while there is room: one per units, shared with
// Permanent's, up to a length and a number of them; past either they are ordinary texts of the
// same units.
TEST(ZepString, PermanentIfRoomIsBounded) {
    const ZepString title = ZepString::PermanentIfRoom(u"Title");
    EXPECT_TRUE(title.IsPermanent());
    EXPECT_EQ(ZepString::PermanentIfRoom(u"Title").View().data(), title.View().data());
    EXPECT_EQ(ZepString::Permanent(u"Title").View().data(), title.View().data());
    EXPECT_TRUE(ZepString::PermanentIfRoom(u"").IsEmpty());
    const std::u16string longest(ZepString::kLongestPermanentFromOutside, u'n');
    EXPECT_TRUE(ZepString::PermanentIfRoom(longest).IsPermanent());
    const ZepString tooLong = ZepString::PermanentIfRoom(longest + u'n');
    EXPECT_FALSE(tooLong.IsPermanent());
    EXPECT_EQ(tooLong, ZepString(longest + u'n'));
    std::u16string name;
    for (size_t i = 0; i < ZepString::kMostPermanentFromOutside; ++i) {
        name = u"name " + std::u16string(ZepString::FromUtf8(std::to_string(i)).View());
        ZepString::PermanentIfRoom(name);
    }
    const ZepString past = ZepString::PermanentIfRoom(u"one more");
    EXPECT_FALSE(past.IsPermanent());
    EXPECT_EQ(past, ZepString(u"one more"));
    // Those made before stay, and Permanent itself is not bounded.
    EXPECT_EQ(ZepString::PermanentIfRoom(u"Title").View().data(), title.View().data());
    EXPECT_TRUE(ZepString::Permanent(u"one more").IsPermanent());
    EXPECT_TRUE(ZepString::PermanentIfRoom(u"one more").IsPermanent());
}

}  // namespace
