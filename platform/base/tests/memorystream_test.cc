/*
 * Checks the binary streams: MemoryStream, which owns a growing buffer and both writes and reads,
 * and SpanReadStream, which reads bytes owned by someone else. Both share one error model: a
 * failed read sets a status that the caller checks afterwards, and nothing is thrown.
 */
#include "platform/base/memorystream.h"
#include "platform/base/spanreadstream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

TEST(MemoryStream, NumbersAreLittleEndian) {
    MemoryStream s;
    s.WriteUInt8(0xAB);
    s.WriteInt16(-2);
    s.WriteUInt32(0x01020304);
    s.WriteDouble(1.0);
    // One byte for 0xAB, two for -2 (0xFFFE), four for the integer and eight for 1.0, whose bit
    // pattern is 0x3FF0000000000000; each is stored lowest byte first.
    const std::vector<uint8_t> expected = {0xAB, 0xFE, 0xFF, 0x04, 0x03, 0x02, 0x01, 0x00,
                                           0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F};
    EXPECT_EQ(s.Bytes(), expected);
    EXPECT_TRUE(s.IsOk());
}

TEST(MemoryStream, ReadsBackWhatWasWritten) {
    MemoryStream out;
    out.WriteInt32(-123456);
    out.WriteUInt16(65535);
    out.WriteDouble(-0.25);
    // The byte 0xE9 is outside ASCII and must pass through unconverted.
    out.WriteNarrowString("caf\xe9");
    MemoryStream in(out.Bytes());
    EXPECT_EQ(in.ReadInt32(), -123456);
    EXPECT_EQ(in.ReadUInt16(), 65535);
    EXPECT_EQ(in.ReadDouble(), -0.25);
    EXPECT_EQ(in.ReadNarrowString(), "caf\xe9");
    EXPECT_TRUE(in.IsOk());
    EXPECT_EQ(in.ReadUInt8(), 0);
    EXPECT_EQ(in.Status(), StreamStatus::kEndOfData);
}

TEST(MemoryStream, AShortReadYieldsZeroAndKeepsTheFirstError) {
    const std::vector<uint8_t> bytes = {0x01, 0x02};
    MemoryStream in(bytes);
    // Two of the four bytes exist, yet the result is 0 and not the partial 0x0201.
    EXPECT_EQ(in.ReadUInt32(), 0u);
    EXPECT_EQ(in.Status(), StreamStatus::kEndOfData);
    in.SetError(StreamStatus::kInvalidData);
    // Later errors don't replace the first, so the status still names the original cause until
    // ResetStatus.
    EXPECT_EQ(in.Status(), StreamStatus::kEndOfData);
    in.ResetStatus();
    EXPECT_TRUE(in.IsOk());
}

TEST(MemoryStream, ATruncatedNarrowStringReadsWhatThereIs) {
    // The first two bytes are the length, 5, but only two characters follow. Unlike a number, a
    // cut string keeps the part that was there.
    const std::vector<uint8_t> bytes = {0x05, 0x00, 'a', 'b'};
    MemoryStream in(bytes);
    EXPECT_EQ(in.ReadNarrowString(), "ab");
    EXPECT_EQ(in.Status(), StreamStatus::kEndOfData);
}

TEST(MemoryStream, AnOverlongNarrowStringIsRefused) {
    MemoryStream s;
    s.WriteNarrowString(std::string(70000, 'x'));
    EXPECT_EQ(s.Status(), StreamStatus::kLimitExceeded);
    // 70000 exceeds the 65535 that the 16-bit length can hold. The size of 0 shows that not even
    // the length was written.
    EXPECT_EQ(s.Size(), 0u);
}

TEST(MemoryStream, SeekOverwritesAndVersionStays) {
    MemoryStream s(8, 4);
    s.SetVersion(5050);
    for (int i = 0; i < 100; ++i)
        s.WriteUInt32(static_cast<uint32_t>(i));
    EXPECT_EQ(s.Size(), 400u);
    ASSERT_TRUE(s.Seek(4));
    s.WriteUInt32(0xFFFFFFFF);
    EXPECT_EQ(s.Size(), 400u);
    // Position 401 is past the 400 bytes; seeking never extends the stream.
    EXPECT_FALSE(s.Seek(401));
    ASSERT_TRUE(s.Seek(4));
    EXPECT_EQ(s.ReadUInt32(), 0xFFFFFFFFu);
    EXPECT_EQ(s.ReadUInt32(), 2u);
    EXPECT_EQ(s.Version(), 5050u);
    const std::vector<uint8_t> taken = s.TakeBytes();
    EXPECT_EQ(taken.size(), 400u);
    EXPECT_EQ(s.Size(), 0u);
}

TEST(MemoryStream, NanSurvivesTheRoundTrip) {
    MemoryStream s;
    s.WriteDouble(std::nan(""));
    s.Seek(0);
    // NaN compares unequal to itself, so EXPECT_EQ could not confirm it.
    EXPECT_TRUE(std::isnan(s.ReadDouble()));
}

// Reads what a memory stream wrote, in place; seeks within the bytes; never writes; a read
// past the end is reported like any other stream's.
TEST(SpanReadStream, ReadsBorrowedBytesInPlace) {
    MemoryStream out;
    out.WriteUInt32(0x01020304);
    out.WriteNarrowString("abc");
    // The span borrows the buffer of out, which must stay alive and unchanged while in is used.
    SpanReadStream in(out.Bytes());
    EXPECT_EQ(in.ReadUInt32(), 0x01020304u);
    EXPECT_EQ(in.Position(), 4u);
    EXPECT_EQ(in.ReadNarrowString(), "abc");
    EXPECT_TRUE(in.IsOk());
    EXPECT_TRUE(in.Seek(0));
    EXPECT_EQ(in.ReadUInt32(), 0x01020304u);
    EXPECT_FALSE(in.Seek(out.Size() + 1));
    in.WriteUInt8(1);
    EXPECT_FALSE(in.IsOk());
    SpanReadStream shorter(std::span<const uint8_t>(out.Bytes()).first(2));
    shorter.ReadUInt32();
    EXPECT_FALSE(shorter.IsOk());
}

}  // namespace
