/*
 * Checks that resource records are parsed within their bounds. A helper builds little-endian
 * records in memory, which the tests open as nested records or read through a ResourceReader at
 * explicit offsets. Some cases check decoded values and sizes, the others that a header or field
 * reaching past its bytes throws ResourceError.
 */
#include "platform/base/resourcerecord.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> Record(uint16_t type, std::vector<uint8_t> data, uint16_t number = 0) {
    // The total counts the 8-byte header as well as the data, so four data bytes give 12.
    uint16_t total = static_cast<uint16_t>(8 + data.size());
    std::vector<uint8_t> r = {8,
                              0,
                              static_cast<uint8_t>(type),
                              static_cast<uint8_t>(type >> 8),
                              static_cast<uint8_t>(total),
                              static_cast<uint8_t>(total >> 8),
                              static_cast<uint8_t>(number),
                              static_cast<uint8_t>(number >> 8)};
    r.insert(r.end(), data.begin(), data.end());
    return r;
}

TEST(ResourceRecord, OpensAtTheDataAndAdvancesWithinTheRecord) {
    auto bytes = Record(410, {1, 2, 3, 4});
    bytes.push_back(0xee);  // beyond the total length: not part of the record
    ResourceRecord record(ResourceId::Nested(bytes, 410));
    EXPECT_EQ(record.Header().type, 410);
    EXPECT_EQ(record.Remaining().size(), 4u);
    record.Advance(3);
    EXPECT_EQ(record.Remaining()[0], 4);
    // After advancing 3 of 4 bytes only one is left, so a step of 2 must throw.
    EXPECT_THROW(record.Advance(2), ResourceError);
    record.Release();
    EXPECT_TRUE(record.Remaining().empty());
}

TEST(ResourceRecord, RefusesMalformedHeaders) {
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"short", {8, 0, 1, 0}},
        {"header length below 8", {6, 0, 1, 0, 8, 0, 0, 0}},
        {"total below header", {8, 0, 1, 0, 7, 0, 0, 0}},
        {"total past the bytes", {8, 0, 1, 0, 12, 0, 0, 0, 1, 2}},
    };
    // Each row breaks one length rule; the last claims 12 bytes but has 10.
    for (const auto& row : rows) {
        EXPECT_THROW(ResourceRecord(ResourceId::Nested(row.bytes, 1)), ResourceError) << row.name;
    }
}

TEST(ResourceReader, WordsSizesAndPaddedStrings) {
    std::vector<uint8_t> data = {0x34, 0x12, 0x01, 0x00, 0x02, 0x00,  // word, size32 hi/lo
                                 'N',  'a',  'm',  'e',  0,    0,  // four characters take six bytes
                                 'F',  'i',  'v',  'e',  's',  0};  // five take six
    ResourceReader in(data);
    EXPECT_EQ(in.Word(0), 0x1234);
    // The high word comes first, though each word is little-endian: 0x0001 then 0x0002 gives
    // 0x00010002.
    EXPECT_EQ(in.Size32(2), 0x00010002u);
    auto four = in.ReadString(6);
    EXPECT_EQ(four.text, "Name");
    // The size includes the terminator and padding, so the next string starts at 6 + 6 = 12.
    EXPECT_EQ(four.size, 6u);
    auto five = in.ReadString(12);
    EXPECT_EQ(five.text, "Fives");
    EXPECT_EQ(five.size, 6u);
}

TEST(ResourceReader, RefusesFieldsRunningPastTheEnd) {
    std::vector<uint8_t> data = {1, 0, 'a', 'b', 0};
    ResourceReader in(data);
    EXPECT_THROW(in.Word(4), ResourceError);
    EXPECT_THROW(in.Size32(2), ResourceError);
    // Adding the word's 2 bytes to this offset wraps round to 1, which a check on the sum alone
    // would accept.
    EXPECT_THROW(in.Word(static_cast<size_t>(-1)), ResourceError);
    EXPECT_THROW(in.ReadString(2), ResourceError) << "padding byte missing";
    std::vector<uint8_t> unterminated = {'a', 'b', 'c'};
    EXPECT_THROW(ResourceReader(unterminated).ReadString(0), ResourceError);
    auto nested = Record(410, {1, 2});
    // Byte 4 is the low byte of the total, which was 10.
    nested[4] = 40;  // claims more than the parent holds
    EXPECT_THROW(ResourceReader(nested).Nested(0), ResourceError);
}

}  // namespace
