// The storage of received frame bodies: growing keeps what arrived, and what the store keeps
// for the next frames stays bounded in count and size and goes to the body it suits.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/zep/zepbody.h"

namespace {

ZepBodyBytes WithCapacity(size_t capacity) {
    ZepBodyBytes b;
    b.Resize(capacity);
    return b;
}

TEST(ZepBodyBytes, GrowingKeepsTheBytesAlreadyThere) {
    ZepBodyBytes b;
    b.Resize(5);
    std::memcpy(b.data(), "hello", 5);
    b.Resize(70000);
    ASSERT_EQ(b.size(), 70000u);
    EXPECT_EQ(std::memcmp(b.data(), "hello", 5), 0);
    b.Resize(3);  // shrinking keeps the storage
    EXPECT_EQ(b.size(), 3u);
    EXPECT_EQ(b.Capacity(), 70000u);
    ZepBodyBytes moved = std::move(b);
    EXPECT_EQ(std::memcmp(moved.data(), "hel", 3), 0);
    EXPECT_EQ(b.Capacity(), 0u);
}

TEST(ZepBodyStore, KeepsAFewBoundedBuffersAndHandsOutTheOneThatFits) {
    ZepBodyStore store;
    EXPECT_EQ(store.Take(100000).Capacity(), 0u) << "nothing kept yet";
    store.Give(WithCapacity(ZepBodyStore::kLargestKept + 1));
    store.Give(ZepBodyBytes());
    store.Give(WithCapacity(ZepBodyStore::kSmallestKept - 1));
    EXPECT_EQ(store.KeptBytes(), 0u) << "too large, too small or empty: not kept";

    store.Give(WithCapacity(8192));
    store.Give(WithCapacity(1u << 20));
    store.Give(WithCapacity(6000));  // full: smaller than both kept, dropped
    EXPECT_EQ(store.KeptBytes(), 8192u + (1u << 20));
    store.Give(WithCapacity(64u << 10));  // replaces the smallest
    EXPECT_EQ(store.KeptBytes(), (64u << 10) + (1u << 20));

    // The smallest that holds the body; else the largest, which the body then grows.
    ZepBodyBytes fits = store.Take(20000);
    EXPECT_EQ(fits.Capacity(), 64u << 10);
    EXPECT_EQ(fits.size(), 0u) << "handed out empty: the body counts only what arrives";
    store.Give(std::move(fits));
    EXPECT_EQ(store.Take(3u << 20).Capacity(), 1u << 20);
    EXPECT_EQ(store.KeptBytes(), 64u << 10);
}

}  // namespace
