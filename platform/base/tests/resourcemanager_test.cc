/*
 * Checks ResourceManager against small modules built in memory: the magic TRM1, a record count,
 * then the records end to end. Module and StringRecord build both well-formed and deliberately
 * broken input. A malformed module throws on loading, whereas a missing string gives a fallback
 * text.
 */
#include "platform/base/resourcemanager.h"

#include <gtest/gtest.h>

#include "platform/base/resourcerecord.h"

namespace {

// A negative count means the true number of records; another value lets a test make the header
// disagree with what follows. Only the low byte is filled, enough for counts up to 255.
std::vector<uint8_t> Module(std::vector<std::vector<uint8_t>> records, int count = -1) {
    std::vector<uint8_t> m = {'T', 'R', 'M', '1'};
    size_t n = count < 0 ? records.size() : static_cast<size_t>(count);
    m.push_back(static_cast<uint8_t>(n));
    m.push_back(0);
    m.push_back(0);
    m.push_back(0);
    for (const auto& r : records)
        m.insert(m.end(), r.begin(), r.end());
    return m;
}

std::vector<uint8_t> StringRecord(uint16_t number, std::vector<uint8_t> text) {
    // The fifth byte is the record's whole size, its 8 header bytes included. With single bytes
    // for size and number, text is limited to 247 bytes and numbers to 255.
    std::vector<uint8_t> r = {
        8, 0, 1, 0, static_cast<uint8_t>(8 + text.size()), 0, static_cast<uint8_t>(number), 0};
    r.insert(r.end(), text.begin(), text.end());
    return r;
}

TEST(ResourceManager, FindsRecordsByTypeAndNumber) {
    auto tw = ResourceManager::FromBytes(
        "tw", Module({StringRecord(7, {'H', 'i', 0, 0}), StringRecord(8, {'x', 'y'})}));
    EXPECT_EQ(tw->GetString(7), ZepString(u"Hi"));
    EXPECT_EQ(tw->GetString(9), ZepString(u"Not found"));
    EXPECT_EQ(tw->GetString(8), ZepString(u"Not found")) << "unterminated text";
    EXPECT_TRUE(tw->Has(kResourceTypeString, 7));
    EXPECT_FALSE(tw->Has(kResourceTypeImage, 7));
    EXPECT_THROW(ResourceRecord(ResourceId(9, kResourceTypeString, tw.get())), ResourceError);
}

TEST(ResourceManager, RefusesMalformedModules) {
    auto good = StringRecord(7, {'H', 'i', 0, 0});
    auto overrun = good;
    // The record is 12 bytes long but now claims 60.
    overrun[4] = 60;
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"empty", {}},
        {"wrong magic", {'X', 'R', 'M', '1', 0, 0, 0, 0}},
        {"count beyond the records", Module({good}, 2)},
        {"trailing bytes", Module({good, {1, 2}}, 1)},
        {"record past the end", Module({overrun})},
        {"repeated key", Module({good, good})},
    };
    for (const auto& row : rows) {
        EXPECT_THROW(ResourceManager::FromBytes("m", row.bytes), ResourceError) << row.name;
    }
    // A file that can't be opened gives a null pointer, not the ResourceError that bad contents
    // raise.
    EXPECT_EQ(ResourceManager::Open("/nonexistent/tw505.res"), nullptr);
}

}  // namespace
