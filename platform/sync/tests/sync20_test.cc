// The sync manager's operations over the emulated handheld: databases created, written, read
// by index and by modification, purged and closed, with every change in the database's file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sync/handheld.h"
#include "platform/sync/sync20.h"

namespace {

// Gives each test an empty folder of its own with a handheld installed over it, so the SYNC20
// calls in the test body act on that folder.
class Sync20Test : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test's name and the process id keep tests that run side by side out of each other's
        // folders; the removal below clears what an earlier run with the same id may have left.
        folder_ = std::filesystem::temp_directory_path() /
                  ("psync_" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                   "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        handheld_ = std::make_unique<EmulatedHandheld>(folder_, folder_ / "sync.log");
    }
    void TearDown() override {
        // The handheld goes before its folder, so that it is no longer using the files when they
        // are deleted. It also leaves none installed, which the test without a handheld at the end
        // relies on.
        handheld_.reset();
        std::filesystem::remove_all(folder_);
    }

    // Leaves the new database open and returns its handle. The name must fit the request's 32
    // bytes with its zero, as strcpy does not check.
    uint8_t Create(const char* name) {
        SyncCreateRequest request;
        std::strcpy(request.name, name);
        request.creator = 0x64617465;
        request.type = 0x44415441;
        EXPECT_EQ(SYNC20::CreateDatabase(request), kSyncErrNone);
        return request.handle;
    }

    // Takes the data by value because the record buffer needs a pointer to writable bytes. Returns
    // the id found in the buffer after the call: the new one when id was 0, otherwise the id
    // passed in.
    uint32_t Write(uint8_t db, uint32_t id, std::vector<uint8_t> data, uint8_t attributes = 0,
                   uint16_t category = 0) {
        SyncRecordBuffer r{.handle = db,
                           .recordId = id,
                           .attributes = attributes,
                           .category = category,
                           .size = static_cast<uint32_t>(data.size()),
                           .capacity = static_cast<uint16_t>(data.size()),
                           .data = data.data()};
        EXPECT_EQ(SYNC20::WriteRecord(r), kSyncErrNone);
        return r.recordId;
    }

    std::filesystem::path folder_;
    std::unique_ptr<EmulatedHandheld> handheld_;
};

TEST_F(Sync20Test, OpenReportsAMissingDatabase) {
    uint8_t db = 0;
    EXPECT_EQ(SYNC20::OpenDatabase("DatebookDB", 0, db, kSyncOpenReadWrite), kSyncErrNotFound);
    // Card and mode are valid here, so it is the handheld that refuses a name leading out of its
    // folder, and with a different code than for a missing database.
    EXPECT_EQ(SYNC20::OpenDatabase("../x", 0, db, kSyncOpenReadWrite), kSyncErrBadArgument);
}

TEST_F(Sync20Test, RecordsRoundTripThroughTheFile) {
    const uint8_t db = Create("DatebookDB");
    const uint32_t a = Write(db, 0, {1, 2, 3}, kSyncRecordPrivate, 4);
    const uint32_t b = Write(db, 0, {});
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    // Writing under an id in use replaces that record in its place: the count stays at two, and
    // the category goes from 4 to 5. The dirty bit is passed in to show that it is not stored.
    EXPECT_EQ(Write(db, a, {7}, kSyncRecordPrivate | kSyncRecordDirty, 5), a);  // replaced
    // Record writes stay in memory until a step such as this one, so the file can be checked only
    // afterwards.
    EXPECT_EQ(SYNC20::CloseDatabase(db), kSyncErrNone);

    PdbDatabase file;
    ASSERT_TRUE(handheld_->Load("DatebookDB", file));
    ASSERT_EQ(file.records.size(), 2u);
    EXPECT_EQ(file.records[0].data, std::vector<uint8_t>{7});
    EXPECT_EQ(file.records[0].attributes, kPdbRecordPrivate);  // written clean
    EXPECT_EQ(file.records[0].category, 5);

    uint8_t again = 0;
    ASSERT_EQ(SYNC20::OpenDatabase("DatebookDB", 0, again, kSyncOpenReadWrite), kSyncErrNone);
    uint8_t block[16];
    // Index 1 is the second record, the empty one: the read succeeds with size 0. Index 2 is then
    // one past the end.
    SyncRecordBuffer r{.handle = again, .index = 1, .capacity = sizeof block, .data = block};
    ASSERT_EQ(SYNC20::ReadRecordByIndex(r), kSyncErrNone);
    EXPECT_EQ(r.recordId, b);
    EXPECT_EQ(r.size, 0u);
    r.index = 2;
    EXPECT_NE(SYNC20::ReadRecordByIndex(r), kSyncErrNone);
    uint16_t count = 0;
    EXPECT_EQ(SyncGetDBRecordCount(again, count), kSyncErrNone);
    EXPECT_EQ(count, 2);
}

TEST_F(Sync20Test, ModifiedRecordsMarkingAndPurging) {
    PdbDatabase file;
    file.name = "ToDoDB";
    // One clean record, one dirty and two deleted; the last two lack the dirty bit, so they can be
    // reported for their deletion alone.
    file.records = {{.id = 1, .data = {1}},
                    {.id = 2, .attributes = kPdbRecordDirty, .category = 2, .data = {2}},
                    {.id = 3, .attributes = kPdbRecordDeleted | kPdbRecordArchived, .data = {3}},
                    {.id = 4, .attributes = kPdbRecordDeleted}};
    ASSERT_TRUE(handheld_->Store(file));
    uint8_t db = 0;
    ASSERT_EQ(SYNC20::OpenDatabase("ToDoDB", 0, db, kSyncOpenReadWrite), kSyncErrNone);
    uint8_t block[16];
    std::vector<uint32_t> seen;
    // The position is kept with the open database, not in the buffer, so the same buffer serves
    // for each call. The loop ends at the first result other than success.
    for (SyncRecordBuffer r{.handle = db, .capacity = sizeof block, .data = block};
         SYNC20::ReadNextModifiedRecord(r) == kSyncErrNone;)
        seen.push_back(r.recordId);
    EXPECT_EQ(seen, (std::vector<uint32_t>{2, 3, 4}));

    // Both calls write the file, so Load sees their effect with the database still open. Records 3
    // and 4 go; record 2 loses its dirty bit but keeps category 2.
    EXPECT_EQ(SYNC20::PurgeDeletedRecords(db), kSyncErrNone);
    EXPECT_EQ(SYNC20::MarkSynchronised(db), kSyncErrNone);
    ASSERT_TRUE(handheld_->Load("ToDoDB", file));
    ASSERT_EQ(file.records.size(), 2u);
    EXPECT_EQ(file.records[1].attributes, 0);
    EXPECT_EQ(file.records[1].category, 2);

    // An id is enough to delete. The second attempt finds nothing, which shows that the record was
    // removed and not merely marked.
    SyncRecordBuffer del{.handle = db, .recordId = 1};
    EXPECT_EQ(SYNC20::DeleteRecord(del), kSyncErrNone);
    EXPECT_EQ(SYNC20::DeleteRecord(del), kSyncErrRecordNotFound);
    EXPECT_EQ(SYNC20::PurgeAllRecords(db), kSyncErrNone);
    // Starts at 9 so that the 0 expected below must come from the call.
    uint16_t count = 9;
    EXPECT_EQ(SyncGetDBRecordCount(db, count), kSyncErrNone);
    EXPECT_EQ(count, 0);
}

TEST_F(Sync20Test, ChangesGoBackToTheFileTheyCameFrom) {
    PdbDatabase file;
    file.name = "AddressDB";  // inside a file named otherwise
    const std::vector<uint8_t> bytes = WritePdb(file);
    {
        // The enclosing block closes the stream, which puts the bytes in the file before the
        // database is opened.
        std::ofstream out(folder_ / "ToDoDB.pdb", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    uint8_t db = 0;
    ASSERT_EQ(SYNC20::OpenDatabase("ToDoDB", 0, db, kSyncOpenReadWrite), kSyncErrNone);
    Write(db, 0, {1});
    // Load reads the file, not the open database, so the record just written does not show yet.
    ASSERT_TRUE(handheld_->Load("ToDoDB", file));
    EXPECT_EQ(file.records.size(), 0u) << "written to the file when the database is closed";
    ASSERT_EQ(SYNC20::CloseDatabase(db), kSyncErrNone);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "AddressDB.pdb"));
    ASSERT_TRUE(handheld_->Load("ToDoDB", file));
    EXPECT_EQ(file.records.size(), 1u);

    // The temporary stream closes at the end of this statement. Its 14 bytes are fewer than the 78
    // of a header, so ReadPdb refuses them.
    std::ofstream(folder_ / "DatebookDB.pdb") << "not a database";
    EXPECT_EQ(SYNC20::OpenDatabase("DatebookDB", 0, db, kSyncOpenReadWrite), kSyncErrDamaged);
}

TEST_F(Sync20Test, ApplicationBlockAndLimits) {
    const uint8_t db = Create("AddressDB");
    uint8_t data[300] = {1, 2, 3};
    SyncCategoryBlock block{.capacity = sizeof data, .bytes = 3, .data = data};
    EXPECT_NE(SYNC20::ReadAppBlock(db, block), kSyncErrNone);  // none yet
    // Set again because the failed read was given the same block and may have changed the field.
    block.bytes = 3;
    EXPECT_EQ(SYNC20::WriteAppBlock(db, block), kSyncErrNone);
    // Two bytes cannot take the three stored, and the read is refused rather than cut short.
    uint8_t back[2];
    SyncCategoryBlock small{.capacity = sizeof back, .data = back};
    EXPECT_EQ(SYNC20::ReadAppBlock(db, small), kSyncErrTooLarge);  // never past the buffer
    SyncCategoryBlock big{.capacity = sizeof data, .data = data};
    EXPECT_EQ(SYNC20::ReadAppBlock(db, big), kSyncErrNone);
    EXPECT_EQ(big.bytes, 3);

    std::vector<uint8_t> one = {1};
    Write(db, 0, one);
    uint8_t tiny[1];
    // The index stays 0, the one-byte record just written; a capacity of 0 is too small for it
    // even though the pointer is valid.
    SyncRecordBuffer r{.handle = db, .capacity = 0, .data = tiny};
    EXPECT_EQ(SYNC20::ReadRecordByIndex(r), kSyncErrTooLarge);
    EXPECT_EQ(SYNC20::CloseDatabase(db), kSyncErrNone);
    EXPECT_EQ(SYNC20::WriteAppBlock(db, block), kSyncErrBadArgument);  // closed handle
}

TEST_F(Sync20Test, InjectedFailuresAndTheLog) {
    // The injected code is used up by one call: the second Register succeeds, and it alone is
    // counted.
    handheld_->FailNext("Register", 0x4242);
    uint32_t reg = 0;
    EXPECT_EQ(SYNC20::Register(reg), 0x4242);
    EXPECT_EQ(SYNC20::Register(reg), kSyncErrNone);
    EXPECT_EQ(handheld_->Registrations(), 1);
    uint8_t db = 0;
    // Create leaves the database open, so opening it again is refused. The last Unregister closes
    // it, and the same call then succeeds.
    Create("ToDoDB");
    EXPECT_EQ(SYNC20::OpenDatabase("ToDoDB", 0, db, kSyncOpenReadWrite), kSyncErrTooManyOpen);
    EXPECT_EQ(SYNC20::Unregister(reg), kSyncErrNone);
    EXPECT_EQ(SYNC20::OpenDatabase("ToDoDB", 0, db, kSyncOpenReadWrite), kSyncErrNone);

    EXPECT_EQ(HSLOG20::AddEntry("Tidelink -- ", -1, 0), kSyncErrNone);
    // The carriage return and the line feed each become a space, hence two spaces in the result; a
    // line break kept in the text would split the entry in two.
    EXPECT_EQ(HSLOG20::AddEntry("two\r\nlines", 21, 0), kSyncErrNone);
    EXPECT_EQ(handheld_->LogLines(),
              (std::vector<std::string>{"-1\tTidelink -- ", "21\ttwo  lines"}));

    char name[8];
    SyncSystemInfo info{.nameCapacity = sizeof name, .name = name};
    EXPECT_EQ(SyncReadSystemInfo(info), kSyncErrNone);
    // Eight bytes hold seven characters of the product name and the closing zero.
    EXPECT_EQ(std::strlen(name), 7u);
}

// Stands outside the fixture on purpose, as the fixture would install a handheld.
TEST(Sync20NoHandheld, AnswersAnError) {
    uint32_t reg = 0;
    EXPECT_EQ(SYNC20::Register(reg), kSyncErrNoHandheld);
    EXPECT_EQ(HSLOG20::AddEntry("x", 19, 0), kSyncErrNoHandheld);
}

}  // namespace
