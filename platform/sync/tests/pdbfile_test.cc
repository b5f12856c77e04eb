// The Palm database file form: a golden file, a round trip, and damaged files that must be
// refused with a reason rather than read past their end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sync/pdbfile.h"

namespace {

PdbDatabase Sample() {
    PdbDatabase db;
    db.name = "ToDoDB";
    db.type = 0x44415441;     // DATA
    db.creator = 0x746F646F;  // todo
    db.uniqueIdSeed = 7;
    db.appInfo = {0xAA, 0xBB};
    db.records.push_back({.id = 5, .attributes = kPdbRecordDirty, .category = 3, .data = {1, 2}});
    db.records.push_back(
        {.id = 0x123456, .attributes = kPdbRecordDeleted | kPdbRecordArchived, .data = {9}});
    return db;
}

std::vector<uint8_t> Golden() {
    std::vector<uint8_t> g(32, 0);
    const std::string name = "ToDoDB";
    std::copy(name.begin(), name.end(), g.begin());
    const uint8_t header[] = {0,    0,    0,   0,  // attributes, version
                              0,    0,    0,   0,   0,    0,    0,    0,    0, 0, 0, 0,  // dates
                              0,    0,    0,   0,   // modification number
                              0,    0,    0,   96,  // application block at 78 + 16 + 2
                              0,    0,    0,   0,   // sort block
                              'D',  'A',  'T', 'A', 't',  'o',  'd',  'o',   // type, creator
                              0,    0,    0,   7,                            // id seed
                              0,    0,    0,   0,                            // next list
                              0,    2,                                       // records
                              0,    0,    0,   98,  0x43, 0x00, 0x00, 0x05,  // dirty, category 3
                              0,    0,    0,   100, 0x88, 0x12, 0x34, 0x56,  // deleted, archived
                              0,    0,                                       // gap
                              0xAA, 0xBB, 1,   2,   9};
    g.insert(g.end(), std::begin(header), std::end(header));
    return g;
}

TEST(PdbFile, WritesTheGoldenFile) {
    EXPECT_EQ(WritePdb(Sample()), Golden());
}

TEST(PdbFile, ReadsTheGoldenFileBack) {
    PdbDatabase db;
    std::string error;
    ASSERT_TRUE(ReadPdb(Golden(), db, error)) << error;
    EXPECT_EQ(db.name, "ToDoDB");
    EXPECT_EQ(db.creator, 0x746F646Fu);
    EXPECT_EQ(db.appInfo, (std::vector<uint8_t>{0xAA, 0xBB}));
    ASSERT_EQ(db.records.size(), 2u);
    EXPECT_EQ(db.records[0].category, 3);
    EXPECT_EQ(db.records[0].attributes, kPdbRecordDirty);
    EXPECT_EQ(db.records[1].id, 0x123456u);
    EXPECT_EQ(db.records[1].attributes, kPdbRecordDeleted | kPdbRecordArchived);
    EXPECT_EQ(db.records[1].data, std::vector<uint8_t>{9});
    EXPECT_EQ(WritePdb(db), Golden());
}

TEST(PdbFile, RefusesDamagedFiles) {
    struct Row {
        const char* name;
        size_t at;  // byte to change (or the length to cut to when cut is set)
        uint8_t value;
        bool cut;
    };
    const Row rows[] = {
        {"short header", 40, 0, true},
        {"entries past the end", 77, 200, false},
        {"record offset before the entries", 81, 10, false},
        {"record offset past the end", 88, 0xF0, false},
        {"application block after the records", 55, 120, false},
        {"record offsets out of order", 89, 90, false},
        {"chained record list", 75, 1, false},
    };
    for (const Row& row : rows) {
        std::vector<uint8_t> bytes = Golden();
        if (row.cut)
            bytes.resize(row.at);
        else
            bytes[row.at] = row.value;
        PdbDatabase db;
        std::string error;
        EXPECT_FALSE(ReadPdb(bytes, db, error)) << row.name;
        EXPECT_FALSE(error.empty()) << row.name;
    }
}

// A file written elsewhere with a sort block after the application block: both blocks are
// read apart and the file written back is the same, byte for byte.
TEST(PdbFile, KeepsTheSortBlockApart) {
    std::vector<uint8_t> bytes = Golden();
    bytes[59] = 98;  // sort block at 98: the application block is 0xAA 0xBB alone
    const std::vector<uint8_t> sortBlock = {0x51, 0x52, 0x53};
    bytes.insert(bytes.begin() + 98, sortBlock.begin(), sortBlock.end());
    bytes[81] += 3;  // the records move behind it
    bytes[89] += 3;
    PdbDatabase db;
    std::string error;
    ASSERT_TRUE(ReadPdb(bytes, db, error)) << error;
    EXPECT_EQ(db.appInfo, (std::vector<uint8_t>{0xAA, 0xBB}));
    EXPECT_EQ(db.sortInfo, sortBlock);
    EXPECT_EQ(db.records[0].data, (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(WritePdb(db), bytes);

    struct Row {
        const char* name;
        uint8_t sortAt;
    };
    for (const Row& row : {Row{"sort block before the entries", 20},
                           Row{"sort block before the application block", 95},
                           Row{"sort block after the records", 120}}) {
        std::vector<uint8_t> damaged = bytes;
        damaged[59] = row.sortAt;
        EXPECT_FALSE(ReadPdb(damaged, db, error)) << row.name;
    }
}

TEST(PdbFile, NewRecordIdsSkipIdsInUse) {
    PdbDatabase db = Sample();
    db.uniqueIdSeed = 4;
    EXPECT_EQ(db.NewRecordId(), 6u);  // 5 is taken
    db.uniqueIdSeed = 0xFFFFFF;
    EXPECT_EQ(db.NewRecordId(), 1u);
}

}  // namespace
