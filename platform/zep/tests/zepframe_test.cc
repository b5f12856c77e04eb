// The frame codec: each kind's header written and read back, the byte layout of a call, and
// bodies that must not decode.
#include <gtest/gtest.h>

#include <thread>

#include "platform/zep/zepframe.h"

namespace {

TEST(ZepFrame, EveryKindReadsBackAsWritten) {
    ZepFrame call{.kind = ZepFrameKind::kCall,
                  .requestId = 7,
                  .chain = 0x1122334455667788,
                  .objectNumber = 3,
                  .methodIndex = 17};
    ZepFrame resolve{.kind = ZepFrameKind::kResolve,
                     .requestId = 9,
                     .chain = 5,
                     .uik = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
                     .name = "quendral.schedule.DataView"};
    const ZepFrame frames[] = {
        call,
        {.kind = ZepFrameKind::kOneWay, .chain = 2, .objectNumber = 1, .methodIndex = 5},
        {.kind = ZepFrameKind::kReply, .requestId = 7},
        {.kind = ZepFrameKind::kException, .requestId = 7, .name = "zep.RuntimeException"},
        {.kind = ZepFrameKind::kRelease, .objectNumber = 4, .count = 2},
        resolve,
    };
    for (const ZepFrame& f : frames) {
        ZepStream s;
        pzep::BeginFrame(s, f);
        pzep::FinishFrame(s.Output());
        std::span<const uint8_t> body(s.Output().data() + 4, s.Output().size() - 4);
        EXPECT_EQ(s.Output()[0], body.size());
        ZepFrame back;
        ASSERT_TRUE(pzep::DecodeFrame(body, back)) << int(f.kind);
        EXPECT_EQ(back.kind, f.kind);
        EXPECT_EQ(back.requestId, f.requestId);
        EXPECT_EQ(back.chain, f.chain);
        EXPECT_EQ(back.objectNumber, f.objectNumber);
        EXPECT_EQ(back.methodIndex, f.methodIndex);
        EXPECT_EQ(back.count, f.count);
        EXPECT_EQ(back.name, f.name);
        EXPECT_TRUE(back.uik == f.uik);
        EXPECT_TRUE(back.payload.empty());
    }
}

TEST(ZepFrame, CallLayout) {
    ZepStream s;
    pzep::BeginFrame(s, ZepFrame{.kind = ZepFrameKind::kCall,
                                 .requestId = 1,
                                 .chain = 2,
                                 .objectNumber = 3,
                                 .methodIndex = 4});
    s.WriteU8(0xAB);  // a payload byte
    pzep::FinishFrame(s.Output());
    const std::vector<uint8_t> expected = {20,  0, 0, 0,              // body length
                                           1,                         // call
                                           1,   0, 0, 0,              // request id
                                           2,   0, 0, 0, 0, 0, 0, 0,  // chain
                                           3,   0, 0, 0,              // object number
                                           4,   0,                    // method index
                                           0xAB};
    EXPECT_EQ(s.Output(), expected);
}

TEST(ZepFrame, MalformedBodiesDoNotDecode) {
    const std::vector<std::vector<uint8_t>> bodies = {
        {},
        {0},
        {9},
        {1, 1, 0, 0},
        {4, 1, 0, 0, 0, 9, 0, 0, 0, 'a'},  // name longer than the body
        {5, 1, 0, 0, 0, 1, 0, 0, 0, 0},    // release with a byte too many
        {6, 1, 0, 0, 0},
    };
    for (const auto& b : bodies) {
        ZepFrame f;
        EXPECT_FALSE(pzep::DecodeFrame(b, f)) << testing::PrintToString(b);
    }
}

}  // namespace

namespace {

// The capacity a stream lent this thread's frame storage starts with.
size_t LentCapacity() {
    ZepStream s;
    pzep::FrameStorage storage(s);
    return s.Output().capacity();
}

// A frame of `bytes` built on this thread.
void Build(size_t bytes) {
    ZepStream s;
    pzep::FrameStorage storage(s);
    s.Output().resize(bytes);
}

// A thread keeps the buffer of its last large frame (64 KiB to 4 MiB) for the next one, and
// only one: a frame built inside another keeps the larger buffer; small buffers are not kept,
// a frame that outgrows the largest leaves none, and another thread has its own.
TEST(ZepFrame, AThreadKeepsOneLargeFrameBufferForItsNext) {
    using pzep::FrameStorage;
    Build(FrameStorage::kLargestKept + 1);  // whatever earlier frames of this thread kept
    EXPECT_EQ(LentCapacity(), 0u);
    Build(FrameStorage::kSmallestKept - 1);
    EXPECT_EQ(LentCapacity(), 0u);
    Build(FrameStorage::kLargestKept + 1);
    EXPECT_EQ(LentCapacity(), 0u);
    Build(200u << 10);
    EXPECT_GE(LentCapacity(), 200u << 10);
    {
        ZepStream outer;
        pzep::FrameStorage lent(outer);
        EXPECT_GE(outer.Output().capacity(), 200u << 10);
        EXPECT_TRUE(outer.Output().empty());
        EXPECT_EQ(LentCapacity(), 0u);  // lent out: a frame inside gets none
        Build(1u << 20);                // kept, then the outer's smaller one is not
        outer.Output().assign(10, 1);
    }
    EXPECT_GE(LentCapacity(), 1u << 20);
    std::thread([] { EXPECT_EQ(LentCapacity(), 0u); }).join();
    EXPECT_GE(LentCapacity(), 1u << 20);
    Build(FrameStorage::kLargestKept + 1);
    EXPECT_EQ(LentCapacity(), 0u);
}

}  // namespace
