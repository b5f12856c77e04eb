// The small shared pieces: line ends, byte order, handheld dates and times, record buffers,
// the bounded record bytes and the sync properties block.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "conduit/dataconversions.h"
#include "conduit/recordbuffer.h"
#include "conduit/recordbytes.h"
#include "conduit/syncsession.h"

namespace {

// Pins the conversion helpers to literal values and the buffer classes to their limits. The tests
// share no state and need no class registration, so they can run in any order. The buffer tests do
// depend on the order of their own steps, since each size, write or read builds on the one before.
TEST(DataConversions, LineEnds) {
    struct Row {
        const char* name;
        const char* in;
        size_t max;
        const char* handheld;
        const char* pc;
    };
    // In the first row "a\r\nb" becomes "a\nb" and is then cut to 2 characters, "a\n"; cutting
    // first would leave "a\r". The way back puts a CR before each LF, even one that already has a
    // CR, so text must not be converted twice.
    const Row rows[] = {
        {"cut after the conversion", "a\r\nb", 2, "a\n", "a\r\r\nb"},
        {"plain LF", "a\nb", 10, "a\nb", "a\r\nb"},
        {"lone CR stays", "a\rb", 10, "a\rb", "a\rb"},
        {"CR CR LF", "\r\r\n", 10, "\r\n", "\r\r\r\n"},
        {"empty", "", 0, "", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ToHandheldLineEnds(row.in, row.max), row.handheld) << row.name;
        EXPECT_EQ(ToPcLineEnds(row.in), row.pc) << row.name;
    }
}

TEST(DataConversions, DatesTimesAndBytes) {
    // Seven bits of years since 1904, four of month, five of day: 96 << 9 | 12 << 5 | 31 = 0xC19F.
    EXPECT_EQ(PackHandheldDate(CalDate(2000, 12, 31)), 0xC19F);
    EXPECT_EQ(PackHandheldDate(CalDate(1904, 1, 1)), 0x0021);
    EXPECT_EQ(PackHandheldDate(CalDate(1998, 10, 7)), 0xBD47);
    EXPECT_EQ(UnpackHandheldDate(0xBD47), CalDate(1998, 10, 7));
    EXPECT_FALSE(UnpackHandheldDate(0x0000).IsValid());  // month 0
    // The hour goes in the high byte (23 = 0x17) and the minute in the low byte (59 = 0x3B);
    // seconds and hundredths are dropped.
    EXPECT_EQ(PackHandheldTime(ClockTime(23, 59, 59, 99)), 0x173B);
    EXPECT_EQ(PackHandheldTime(ClockTime(0, 0)), 0);
    EXPECT_EQ(PackHandheldTime(ClockTime(-1000000)), 0x0100);  // the magnitude
    EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
    EXPECT_EQ(SwapBytes32(0x12345678u), 0x78563412u);
}

TEST(RecordBuffer, StartsFullAndShrinksToItsRecord) {
    RecordBuffer r(7);
    EXPECT_EQ(r.Raw().handle, 7);
    EXPECT_EQ(r.Raw().capacity, 64000);
    EXPECT_EQ(r.Block().size(), 64000u);
    r.Block()[0] = 0x42;
    r.SetSize(1);
    // Shrink lowers the announced capacity to the size set just before and keeps the bytes; Grow
    // brings back the full 64000, even after a shrink to nothing.
    r.Shrink();
    EXPECT_EQ(r.Raw().capacity, 1);
    EXPECT_EQ(r.Data()[0], 0x42);
    r.SetSize(0);
    r.Shrink();
    EXPECT_TRUE(r.Data().empty());
    r.Grow();
    EXPECT_EQ(r.Block().size(), 64000u);

    CategoryBlockBuffer block("AddressDB");
    EXPECT_STREQ(block.Raw().name, "AddressDB");
    // The announced capacity is 800 although the memory behind it is 64000 bytes.
    EXPECT_EQ(block.Raw().capacity, 800);
    EXPECT_EQ(block.Raw().bytes, 0);
    EXPECT_EQ(block.Block().size(), 64000u);
}

TEST(RecordBytes, ReadsAndWritesWithinBounds) {
    std::vector<uint8_t> block(8);
    RecordWriter w(block);
    w.Put16(0x0102);
    w.PutText("ab");
    w.Put8(9);
    EXPECT_TRUE(w.Ok());
    // So far 2 + 3 (the text with its zero) + 1 = 6 bytes are used. The refused write leaves the
    // size at 6, so a caller learns of it only from Ok.
    w.Put32(1);  // 6 + 4 > 8
    EXPECT_FALSE(w.Ok());
    EXPECT_EQ(w.Size(), 6u);

    RecordReader r(std::span<const uint8_t>(block.data(), 6));
    EXPECT_EQ(r.Get16(), 0x0102);
    EXPECT_EQ(r.GetText(), "ab");
    EXPECT_EQ(r.Get8(), 9);
    EXPECT_TRUE(r.Ok());
    // A read past the end gives 0, which looks like real data until Ok is asked.
    EXPECT_EQ(r.Get8(), 0);
    EXPECT_FALSE(r.Ok());

    const uint8_t unterminated[] = {'a', 'b'};
    RecordReader t(unterminated);
    EXPECT_EQ(t.GetText(), "");
    EXPECT_FALSE(t.Ok());
}

TEST(SyncSession, ReadsTheSyncPropertiesBlock) {
    std::vector<uint8_t> block(SyncSession::kPropertiesSize, 0);
    block[0] = 3;
    std::strcpy(reinterpret_cast<char*>(block.data()) + 4, "/home/anna/tidelink");
    SyncSession s;
    EXPECT_EQ(s.SyncType(), 0);
    s.CopyProperties(block);
    EXPECT_EQ(s.SyncType(), kSyncTypePcOverwrites);
    EXPECT_EQ(s.Directory(), "/home/anna/tidelink");
    EXPECT_EQ(s.SystemInfo().nameCapacity, 255);

    // Without a terminating zero the path has to end with the block, 4 bytes short of its full
    // size because the path starts at offset 4.
    std::vector<uint8_t> noZero(SyncSession::kPropertiesSize, 'x');
    s.CopyProperties(noZero);
    EXPECT_EQ(s.Directory().string().size(), SyncSession::kPropertiesSize - 4);
}

}  // namespace
