// The batch arena and the texts made in it: every part stays whole until it is let go, in any
// order, before or after the arena goes and on any thread; and a text in an arena behaves as
// any other (copies, changes, comparison, hashing). The sanitizers of the test build catch a
// chunk freed early or never.
#include "platform/obj/zepbatcharena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/obj/zepstring.h"

namespace {

struct Part {
    unsigned char* memory;
    size_t size;
    ZepArenaChunk* chunk;
    unsigned char fill;
};

bool Whole(const Part& p) {
    return std::all_of(p.memory, p.memory + p.size, [&](unsigned char c) { return c == p.fill; });
}

// Parts of mixed sizes (some large enough for a chunk of their own), let go in a random order,
// with the arena gone first, last or halfway: each part keeps its bytes until it is let go.
TEST(ZepBatchArena, PartsStayWholeUntilLetGoInAnyOrder) {
    std::mt19937 random(7);
    for (int round = 0; round < 30; ++round) {
        auto arena = std::make_unique<ZepBatchArena>(round * 100);
        std::vector<Part> parts;
        const size_t count = 1 + random() % 2000;
        for (size_t i = 0; i < count; ++i) {
            const size_t size = random() % 50 == 0 ? 1 + random() % 40000 : random() % 200;
            Part p{nullptr, size, nullptr, static_cast<unsigned char>(random())};
            p.memory = static_cast<unsigned char*>(arena->Allocate(size, p.chunk));
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p.memory) % alignof(std::max_align_t), 0u);
            std::memset(p.memory, p.fill, size);
            parts.push_back(p);
        }
        EXPECT_LT(arena->ChunksMade(), count / 20 + 60);
        std::shuffle(parts.begin(), parts.end(), random);
        const size_t arenaGoesAt = round % 3 == 0   ? 0
                                   : round % 3 == 1 ? parts.size() / 2
                                                    : parts.size();
        for (size_t i = 0; i < parts.size(); ++i) {
            if (i == arenaGoesAt)
                arena.reset();
            for (size_t k = i; k < parts.size(); k += 97)
                ASSERT_TRUE(Whole(parts[k])) << round << " " << k;
            ZepBatchArena::ReleasePart(parts[i].chunk);
        }
        arena.reset();
    }
}

// Parts let go on several threads at once while the arena still fills others.
TEST(ZepBatchArena, PartsLetGoOnOtherThreads) {
    ZepBatchArena arena;
    std::vector<Part> early;
    for (int i = 0; i < 4000; ++i) {
        Part p{nullptr, 24, nullptr, static_cast<unsigned char>(i)};
        p.memory = static_cast<unsigned char*>(arena.Allocate(p.size, p.chunk));
        std::memset(p.memory, p.fill, p.size);
        early.push_back(p);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&early, t] {
            for (size_t i = t; i < early.size(); i += 4) {
                EXPECT_TRUE(Whole(early[i]));
                ZepBatchArena::ReleasePart(early[i].chunk);
            }
        });
    }
    std::vector<Part> late;
    for (int i = 0; i < 4000; ++i) {
        Part p{nullptr, 40, nullptr, static_cast<unsigned char>(i * 3)};
        p.memory = static_cast<unsigned char*>(arena.Allocate(p.size, p.chunk));
        std::memset(p.memory, p.fill, p.size);
        late.push_back(p);
    }
    for (auto& t : threads)
        t.join();
    for (const Part& p : late) {
        EXPECT_TRUE(Whole(p));
        ZepBatchArena::ReleasePart(p.chunk);
    }
}

// A part given to several holders, who let go of it apart (in any order, on either of two
// threads, before or after the arena goes), stays whole until the last of them has.
TEST(ZepBatchArena, APartOfSeveralHoldersStaysUntilEachLetsGo) {
    std::mt19937 random(11);
    for (int round = 0; round < 20; ++round) {
        auto arena = std::make_unique<ZepBatchArena>();
        std::vector<Part> parts;
        std::vector<size_t> releases;  // one entry per holder: the part it lets go of
        for (size_t i = 0; i < 1500; ++i) {
            const uint32_t holders = 1 + random() % 3;
            const size_t size = random() % 100 == 0 ? 9000 + random() % 9000 : 8 + random() % 120;
            Part p{nullptr, size, nullptr, static_cast<unsigned char>(random())};
            p.memory = static_cast<unsigned char*>(arena->Allocate(size, p.chunk, holders));
            std::memset(p.memory, p.fill, size);
            parts.push_back(p);
            releases.insert(releases.end(), holders, i);
        }
        std::shuffle(releases.begin(), releases.end(), random);
        std::vector<size_t> left(parts.size(), 0);
        for (size_t part : releases)
            ++left[part];
        if (round % 2 == 0)
            arena.reset();
        // The first half goes on another thread, the rest here after it.
        const size_t half = releases.size() / 2;
        std::thread other([&] {
            for (size_t i = 0; i < half; ++i) {
                EXPECT_TRUE(Whole(parts[releases[i]]));
                ZepBatchArena::ReleasePart(parts[releases[i]].chunk);
            }
            ZepBatchArena::FlushReleases();
        });
        other.join();
        for (size_t i = 0; i < half; ++i)
            --left[releases[i]];
        arena.reset();
        for (size_t i = half; i < releases.size(); ++i) {
            const size_t part = releases[i];
            ASSERT_TRUE(Whole(parts[part])) << round << " " << part;
            for (size_t k = part % 53; k < parts.size(); k += 53) {
                if (left[k] > 0) {
                    ASSERT_TRUE(Whole(parts[k])) << round << " " << k;
                }
            }
            ZepBatchArena::ReleasePart(parts[part].chunk);
            --left[part];
        }
        ZepBatchArena::FlushReleases();
    }
}

ZepString InArena(ZepBatchArena& arena, std::u16string_view text) {
    return ZepString::BuildIn(arena, text.size(),
                              [&](char16_t* units) { std::copy(text.begin(), text.end(), units); });
}

// A text in an arena answers as the same text made on its own, and its copies, the texts made
// from it and its neighbours keep their units whichever goes first.
TEST(ZepBatchArena, TextsInAnArenaBehaveAsAnyText) {
    auto arena = std::make_unique<ZepBatchArena>();
    EXPECT_TRUE(InArena(*arena, u"").IsEmpty());
    ZepString a = InArena(*arena, u"item/42");
    ZepString b = InArena(*arena, u"caf\u00e9 \u65e5\u672c");
    ZepString c = InArena(*arena, u"gone soon");
    EXPECT_EQ(a, ZepString(u"item/42"));
    EXPECT_EQ(a.Hash(), ZepString(u"item/42").Hash());
    EXPECT_EQ(a.Compare(ZepString(u"item/42")), 0);
    EXPECT_TRUE(a == u"item/42");
    EXPECT_EQ(b.ToUtf8(), "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac");
    EXPECT_EQ(a.View().data()[a.Length()], u'\0');

    ZepString copy = a;  // shares the units
    EXPECT_EQ(copy.View().data(), a.View().data());
    ZepString joined = a + ZepString(u"/x");
    ZepString part = a.Substring(5);
    c = ZepString(u"replaced");  // the arena text goes at once, its neighbours stay
    arena.reset();
    EXPECT_EQ(a, ZepString(u"item/42"));
    a = ZepString();  // the copy keeps the units
    EXPECT_EQ(copy, ZepString(u"item/42"));
    EXPECT_EQ(joined, ZepString(u"item/42/x"));
    EXPECT_EQ(part, ZepString(u"42"));
    ZepString moved = std::move(b);
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(moved.Length(), 7u);
    moved = moved;  // NOLINT: self-assignment keeps the text
    EXPECT_EQ(moved.Length(), 7u);
}

// A text and a room after it made in one part of two holders (AllocateSmall, BuildInPart), of
// every size up to one with a chunk of its own: the room, let go by ReleasePart, and the text,
// by its last copy, keep their bytes until each goes, whichever goes first, on this thread or
// another.
TEST(ZepBatchArena, ARoomAndATextInOnePartGoApart) {
    std::mt19937 random(5);
    for (int round = 0; round < 8; ++round) {
        auto arena = std::make_unique<ZepBatchArena>();
        std::vector<Part> rooms;
        std::vector<ZepString> texts;
        std::vector<std::u16string> expected;
        for (size_t i = 0; i < 600; ++i) {
            const size_t roomBytes = i % 50 == 0 ? 9000 : 16 + random() % 200;
            const size_t length = i % 70 == 0 ? 5000 : 1 + random() % 40;
            std::u16string units(length, static_cast<char16_t>(u'a' + i % 26));
            const size_t textBytes = ZepString::InPartSpan(length);
            ZepArenaChunk* chunk;
            auto* textAt =
                static_cast<unsigned char*>(arena->AllocateSmall(textBytes + roomBytes, chunk, 2));
            Part room{textAt + textBytes, roomBytes, chunk, static_cast<unsigned char>(random())};
            EXPECT_EQ(reinterpret_cast<uintptr_t>(textAt) % alignof(void*), 0u);
            std::memset(room.memory, room.fill, roomBytes);
            texts.push_back(ZepString::BuildInPart(textAt, chunk, length, [&](char16_t* at) {
                std::copy(units.begin(), units.end(), at);
            }));
            rooms.push_back(room);
            expected.push_back(std::move(units));
        }
        if (round % 2)
            arena.reset();
        // Rooms first, texts first or the two interleaved; half of them on another thread.
        std::vector<size_t> order(rooms.size() * 2);
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = round % 3 == 0 ? i : round % 3 == 1 ? order.size() - 1 - i : i ^ 1;
        if (round >= 6)
            std::shuffle(order.begin(), order.end(), random);
        auto letGo = [&](size_t k) {
            const size_t i = k / 2;
            if (k % 2 == 0) {
                ASSERT_TRUE(Whole(rooms[i])) << round << " " << i;
                ZepBatchArena::ReleasePart(rooms[i].chunk);
            } else {
                ASSERT_EQ(texts[i].View(), expected[i]) << round << " " << i;
                texts[i] = ZepString();
            }
        };
        const size_t half = order.size() / 2;
        std::thread([&] {
            for (size_t k = 0; k < half; ++k)
                letGo(order[k]);
            ZepBatchArena::FlushReleases();
        }).join();
        arena.reset();
        for (size_t k = half; k < order.size(); ++k)
            letGo(order[k]);
        ZepBatchArena::FlushReleases();
    }
}

// A text made beside a room far larger than a chunk (a record of the most values a list holds),
// let go before or after the room: the text still finds its chunk, which goes with the last of
// the two (the leak check sees a chunk left).
TEST(ZepBatchArena, ATextBesideAVeryLargeRoomFindsItsChunk) {
    for (const bool textFirst : {true, false}) {
        ZepBatchArena arena;
        const std::u16string units = u"record-uid";
        const size_t textBytes = ZepString::InPartSpan(units.size());
        ZepArenaChunk* chunk;
        constexpr size_t kRoomBytes = size_t{3} << 20;
        auto* textAt =
            static_cast<unsigned char*>(arena.AllocateSmall(textBytes + kRoomBytes, chunk, 2));
        Part room{textAt + textBytes, kRoomBytes, chunk, 0x5a};
        std::memset(room.memory, room.fill, kRoomBytes);
        ZepString text = ZepString::BuildInPart(textAt, chunk, units.size(), [&](char16_t* at) {
            std::copy(units.begin(), units.end(), at);
        });
        ZepString copy = text;
        text = ZepString();
        if (!textFirst)
            ZepBatchArena::ReleasePart(room.chunk);
        EXPECT_EQ(copy.View(), units);
        copy = ZepString();
        if (textFirst) {
            ASSERT_TRUE(Whole(room));
            ZepBatchArena::ReleasePart(room.chunk);
        }
        ZepBatchArena::FlushReleases();
    }
}

// Texts and other small parts packed 8 bytes apart (AllocateSmall) among parts aligned for any
// object, and texts long enough for a chunk of their own: each keeps its alignment and its
// bytes, and each text its units, until let go, in a random order, whether the arena goes
// first, halfway or last.
TEST(ZepBatchArena, SmallPartsPackedAmongAlignedOnesStayWhole) {
    std::mt19937 random(11);
    for (int round = 0; round < 30; ++round) {
        auto arena = std::make_unique<ZepBatchArena>(round * 64);
        std::vector<Part> parts;
        std::vector<std::pair<ZepString, std::u16string>> texts;
        unsigned char* lastSmallEnd = nullptr;
        for (size_t i = 0, count = 1 + random() % 1500; i < count; ++i) {
            const unsigned kind = random() % 3;
            if (kind == 2) {
                std::u16string units(random() % 100 == 0 ? 5000 : random() % 40, u'x');
                for (char16_t& u : units)
                    u = static_cast<char16_t>(u'a' + random() % 26);
                texts.emplace_back(InArena(*arena, units), units);
                lastSmallEnd = nullptr;
                continue;
            }
            const size_t size = 1 + random() % 120;
            Part p{nullptr, size, nullptr, static_cast<unsigned char>(random())};
            if (kind == 0) {
                p.memory = static_cast<unsigned char*>(arena->Allocate(size, p.chunk));
                ASSERT_EQ(reinterpret_cast<uintptr_t>(p.memory) % alignof(std::max_align_t), 0u);
                lastSmallEnd = nullptr;
            } else {
                p.memory = static_cast<unsigned char*>(arena->AllocateSmall(size, p.chunk));
                ASSERT_EQ(reinterpret_cast<uintptr_t>(p.memory) % 8, 0u);
                // Right after the previous small part (the first of a chunk is rounded up to
                // 16), unless a chunk began.
                if (lastSmallEnd && p.chunk == parts.back().chunk) {
                    EXPECT_TRUE(p.memory == lastSmallEnd || p.memory == lastSmallEnd + 8);
                }
                lastSmallEnd = p.memory + ((size + 7) & ~size_t{7});
            }
            std::memset(p.memory, p.fill, size);
            parts.push_back(p);
        }
        std::shuffle(parts.begin(), parts.end(), random);
        std::shuffle(texts.begin(), texts.end(), random);
        const size_t arenaGoesAt = round % 3 == 0   ? 0
                                   : round % 3 == 1 ? parts.size() / 2
                                                    : SIZE_MAX;
        for (size_t i = 0; i < parts.size(); ++i) {
            if (i == arenaGoesAt)
                arena.reset();
            for (size_t k = i; k < parts.size(); k += 61)
                ASSERT_TRUE(Whole(parts[k])) << round << " " << k;
            if (i < texts.size()) {
                ASSERT_EQ(texts.back().first.View(), texts.back().second) << round;
                texts.pop_back();
            }
            ZepBatchArena::ReleasePart(parts[i].chunk);
        }
        arena.reset();
        for (const auto& [text, units] : texts)
            ASSERT_EQ(text.View(), units) << round;
    }
}

// Copies of one arena text taken and let go on several threads at once; the last one, on any
// of them, lets go of the part.
TEST(ZepBatchArena, TextCopiesOnSeveralThreads) {
    for (int round = 0; round < 20; ++round) {
        std::vector<ZepString> texts;
        {
            ZepBatchArena arena;
            for (int i = 0; i < 200; ++i)
                texts.push_back(InArena(arena, u"item/" + std::u16string(1, u'a' + i % 26)));
        }
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([texts] {  // each thread its own copies
                std::vector<ZepString> more(texts.begin(), texts.end());
                for (const ZepString& s : more)
                    EXPECT_EQ(s.Length(), 6u);
            });
        }
        if (round % 2)
            texts.clear();
        for (auto& t : threads)
            t.join();
    }
}

// Chunks let go on a thread that then ends are freed with it (the leak check sees any left).
TEST(ZepBatchArena, ChunksKeptByAThreadGoWithIt) {
    std::vector<ZepString> texts;
    {
        ZepBatchArena arena;
        for (int i = 0; i < 5000; ++i)
            texts.push_back(InArena(arena, u"a text long enough to fill several chunks"));
        EXPECT_GT(arena.ChunksMade(), 4u);
    }
    std::thread([&texts] { texts.clear(); }).join();
    std::thread([] {
        ZepBatchArena arena;  // a thread that makes and lets go of chunks itself
        for (int i = 0; i < 3000; ++i)
            InArena(arena, u"another text of some length");
    }).join();
}

}  // namespace
