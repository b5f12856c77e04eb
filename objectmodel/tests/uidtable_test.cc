// The Uid table against a plain map: a load's keys kept in slot order (twins among them, room
// made for far more than come), then adds, new keys and removals at random, must find every
// key at its slot, the first of two equal keys only, and nothing removed.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "objectmodel/uidtable.h"

namespace {

std::u16string Key(int i) {
    std::u16string key = u"k";
    for (char c : std::to_string(i))
        key.push_back(static_cast<char16_t>(c));
    return key;
}

void ExpectSame(const TwUidTable& table, const std::map<uint32_t, std::u16string>& keys, int most) {
    std::map<std::u16string, uint32_t> bySlot;
    for (const auto& [slot, key] : keys) {
        ASSERT_TRUE(table.HasKey(slot)) << slot;
        EXPECT_EQ(table.KeyOf(slot), key);
        bySlot.emplace(key, slot);  // the first slot of a key is the one found
    }
    for (int i = 0; i < most; ++i) {
        auto it = bySlot.find(Key(i));
        EXPECT_EQ(table.Find(Key(i)), it == bySlot.end() ? TwUidTable::kNone : it->second) << i;
    }
}

TEST(UidTableTest, LoadedKeysThenChangesAtRandomAnswerAsAMap) {
    std::mt19937 random(22);
    constexpr int kLoaded = 3000;
    constexpr int kKeys = 4000;
    TwUidTable table;
    table.Reserve(kLoaded * 8, kLoaded * 8 * 6);  // far more room than is taken
    std::map<uint32_t, std::u16string> keys;      // every slot's key, twins included
    std::map<std::u16string, uint32_t> found;
    std::vector<uint32_t> twins;
    std::vector<uint32_t> expectedTwins;
    for (uint32_t slot = 0; slot < kLoaded; ++slot) {
        const std::u16string key = Key(static_cast<int>(random() % kKeys));
        table.KeepFirst(slot, key, TwUidTable::Hash(key), twins);
        keys.emplace(slot, key);
        if (!found.emplace(key, slot).second)
            expectedTwins.push_back(slot);
    }
    table.Fit();
    EXPECT_EQ(twins, expectedTwins);
    // The container erases the twins once the load has ended.
    for (uint32_t slot : twins) {
        table.Remove(slot);
        keys.erase(slot);
    }
    ExpectSame(table, keys, kKeys);

    // A key no slot holds yet.
    const auto freshKey = [&] {
        std::u16string key;
        do
            key = Key(static_cast<int>(random() % (kKeys * 2)));
        while (table.Find(key) != TwUidTable::kNone);
        return key;
    };
    uint32_t next = kLoaded;
    for (int step = 0; step < 6000; ++step) {
        const int what = static_cast<int>(random() % 3);
        if (what == 0 || keys.empty()) {
            const std::u16string key = freshKey();
            table.Add(next, key);
            keys.emplace(next++, key);
        } else {
            auto it = keys.begin();
            std::advance(it, random() % keys.size());
            if (what == 1) {
                table.Remove(it->first);
                keys.erase(it);
            } else {
                const std::u16string key = freshKey();
                table.Rekey(it->first, key);
                it->second = key;
            }
        }
    }
    ExpectSame(table, keys, kKeys * 2);
}

// Room for a large batch of keys, asked for after a very long key (a Uid from a file), is
// room the machine can give: the guess of the new keys' length does not follow that one key.
TEST(UidTableTest, RoomForABatchAfterAVeryLongKeyIsBounded) {
    TwUidTable table;
    const std::u16string longKey(1 << 22, u'x');
    table.Add(0, longKey);
    table.Expect(300'001, 300'000);
    table.Add(1, u"a");
    EXPECT_EQ(table.Find(longKey), 0u);
    EXPECT_EQ(table.Find(u"a"), 1u);
}

// Room made for a batch, then its keys added (of every length up to a few words, some
// differing in their last unit only) and some removed, after tables of several sizes: every
// key is found at its slot, and nothing removed is.
TEST(UidTableTest, KeysAddedAfterRoomForTheirBatchAreFound) {
    const struct {
        int before;
        int batch;
    } cases[] = {{0, 1}, {0, 64}, {100, 5000}, {5000, 20000}, {40000, 3}};
    for (const auto& c : cases) {
        TwUidTable table;
        std::map<uint32_t, std::u16string> keys;
        uint32_t slot = 0;
        const auto add = [&](int i) {
            std::u16string key = Key(i);
            key.append(static_cast<size_t>(i % 41), u'x');  // 0 to 40 units more
            key.back() = static_cast<char16_t>(u'a' + i % 7);
            table.Add(slot, key);
            keys.emplace(slot++, key);
        };
        for (int i = 0; i < c.before; ++i)
            add(i);
        table.Expect(slot + static_cast<size_t>(c.batch), static_cast<size_t>(c.batch));
        for (int i = c.before; i < c.before + c.batch; ++i)
            add(i);
        for (uint32_t gone = 0; gone < slot; gone += 3) {
            table.Remove(gone);
            EXPECT_EQ(table.Find(keys.at(gone)), TwUidTable::kNone) << c.before << " " << gone;
            keys.erase(gone);
        }
        for (const auto& [at, key] : keys)
            ASSERT_EQ(table.Find(key), at) << c.before << " " << c.batch;
    }
}

// A key's hash reads its own units only, and each of them: for every length to a few words,
// the text at the very end of a buffer of its own size (where a read past it is caught) and
// amid other units hashes alike, and a change of any one unit, or one unit more, changes it.
TEST(UidTableTest, HashReadsEveryUnitOfItsTextAndNoOther) {
    for (size_t n = 0; n <= 13; ++n) {
        std::u16string text;
        for (size_t i = 0; i < n; ++i)
            text.push_back(static_cast<char16_t>(u'a' + i));
        const uint64_t hash = TwUidTable::Hash(text);
        const std::vector<char16_t> alone(text.begin(), text.end());
        EXPECT_EQ(TwUidTable::Hash({alone.data(), alone.size()}), hash) << n;
        const std::u16string amid = u"<" + text + u">>>>";
        EXPECT_EQ(TwUidTable::Hash(std::u16string_view(amid).substr(1, n)), hash) << n;
        EXPECT_NE(TwUidTable::Hash(text + u'\0'), hash) << n;
        for (size_t i = 0; i < n; ++i) {
            std::u16string other = text;
            other[i] = u'#';
            EXPECT_NE(TwUidTable::Hash(other), hash) << n << " " << i;
        }
    }
}

}  // namespace
