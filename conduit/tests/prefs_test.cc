// The preferences record and the preferences database against the emulated handheld: which
// copy wins when the file, the record or both changed since the last run.
#include <gtest/gtest.h>

#include "conduit/prefsdatabase.h"
#include "conduit/prefsrecord.h"
#include "conduit/tests/enginefixture.h"

namespace conduittests {
namespace {

using Bytes = std::vector<uint8_t>;

// Appends without looking for an equal entry, so tests can build maps with repeated names or
// numbers.
void AddMapping(TwSyncPrefs& p, const char16_t* name, uint16_t uid) {
    auto* m = static_cast<TwSyncCategoryMapping*>(
        p.TodoCategoryMap.InsertNew(p.TodoCategoryMap.GetLength()));
    m->Category = name;
    m->Uid = uid;
}

class PrefsRecordTest : public ::testing::Test {
  protected:
    void SetUp() override { RegisterAll(); }
};

// Pins the record's bytes: a fixed part of 380 bytes, then for each mapping its name, a zero and
// one byte for the number.
TEST_F(PrefsRecordTest, GoldenRecord) {
    TwSyncPrefs p;
    p.SyncAction = 3;
    p.SyncTasks = 0;
    AddMapping(p, u"Work", 2);
    // An empty name and a number too large for its byte: of 0x102 the low byte 0x02 is written,
    // and 2 comes back.
    AddMapping(p, u"", 0x102);
    RecordBuffer r(1);
    r.SetRecordId(77);
    ASSERT_TRUE(PackPrefsRecord(p, r));
    const std::span<const uint8_t> d = r.Data();
    // Six bytes for Work, its zero and its number; two for the empty name's zero and its number.
    ASSERT_EQ(d.size(), 380u + 6 + 2);
    EXPECT_EQ(Bytes(d.begin(), d.begin() + 8), (Bytes{0, 3, 0, 1, 0, 1, 0, 0}));
    EXPECT_EQ(d[8], 0);
    EXPECT_EQ(d[89], 0);
    EXPECT_EQ(d[170], 0);
    // The last fixed byte holds the number of mappings; the mappings themselves start right after
    // it.
    EXPECT_EQ(d[379], 2);
    EXPECT_EQ(Bytes(d.begin() + 380, d.end()), (Bytes{'W', 'o', 'r', 'k', 0, 2, 0, 0x02}));
    EXPECT_EQ(r.RecordId(), 77u);  // left as the engine put it

    TwSyncPrefs back;
    // ServerPathUid is not in the record. Unpacking must leave the value that the target already
    // has.
    back.ServerPathUid = u"keep";
    ASSERT_TRUE(UnpackPrefsRecord(r, back, false));
    EXPECT_EQ(back.SyncAction, 3);
    EXPECT_FALSE(back.SyncTasks);
    EXPECT_EQ(back.ServerPathUid, ZepString(u"keep"));
    ASSERT_EQ(back.TodoCategoryMap.GetLength(), 2u);
    EXPECT_EQ(back.TodoCategoryMap.At<TwSyncCategoryMapping>(1).Category, ZepString());
    EXPECT_EQ(back.TodoCategoryMap.At<TwSyncCategoryMapping>(1).Uid, 2);
}

TEST_F(PrefsRecordTest, CountsAndSignedBytes) {
    struct Row {
        size_t mappings;
        size_t back;
    };
    // The count is one byte and is read back as signed. 300 is stored as 300 - 256 = 44, so 44
    // entries return; 400 becomes 144, which reads as -112 and yields none, as 128 does.
    const Row rows[] = {{127, 127}, {128, 0}, {256, 0}, {300, 44}, {400, 0}};
    for (const Row& row : rows) {
        TwSyncPrefs p;
        for (size_t i = 0; i < row.mappings; ++i)
            AddMapping(p, u"c", static_cast<uint16_t>(i));
        RecordBuffer r(1);
        ASSERT_TRUE(PackPrefsRecord(p, r));
        TwSyncPrefs back;
        ASSERT_TRUE(UnpackPrefsRecord(r, back, true)) << row.mappings;
        EXPECT_EQ(back.TodoCategoryMap.GetLength(), row.back) << row.mappings;
    }
    RecordBuffer r(1);
    PrefsRecordDefaults(r.Block());
    // The action byte is signed too: 200 reads as -56, which in an unsigned 16-bit field is 65536
    // - 56 = 65480.
    r.Block()[1] = 200;
    r.SetSize(380);
    TwSyncPrefs p;
    ASSERT_TRUE(UnpackPrefsRecord(r, p, true));
    EXPECT_EQ(p.SyncAction, 65480);
    EXPECT_TRUE(p.SyncEvents && p.SyncTasks && p.SyncAddressBook);

    // One byte short of the fixed part is refused, whatever the bytes hold.
    r.SetSize(379);
    EXPECT_FALSE(UnpackPrefsRecord(r, p, true));
    r.SetSize(380);
    r.Block()[379] = 1;  // one mapping, but no bytes for it
    EXPECT_FALSE(UnpackPrefsRecord(r, p, true));
}

class PrefsDatabaseTest : public EngineTest {
  protected:
    std::filesystem::path File() { return folder_ / "tidelink" / "SyncPrefs.dat"; }
    void WriteFile(const TwSyncPrefs& p) { ASSERT_TRUE(WritePrefsTo(File(), p)); }
    TwSyncPrefs ReadFile() {
        TwSyncPrefs p;
        EXPECT_TRUE(ReadPrefsFrom(File(), p));
        return p;
    }
    // One run; the preferences in use.
    std::unique_ptr<TwSyncPrefs> RunPrefs() {
        std::vector<uint8_t> block(SyncSession::kPropertiesSize, 0);
        const std::string dir = (folder_ / "tidelink").string();
        std::memcpy(block.data() + 4, dir.c_str(), dir.size() + 1);
        SyncSession session;
        session.CopyProperties(block);
        PrefsDatabase db;
        db.Synchronise(session);
        if (!db.Preferences())
            return nullptr;
        // A copy, because the database goes out of scope here.
        return std::make_unique<TwSyncPrefs>(*db.Preferences());
    }
    PdbDatabase Db() {
        PdbDatabase db;
        EXPECT_TRUE(handheld_->Load("TidelinkDB", db));
        return db;
    }
    // Reads the first record and expects it to be the sole one. After a conflict there are two, so
    // that test checks the number of records directly.
    TwSyncPrefs RecordPrefs() {
        const PdbDatabase db = Db();
        EXPECT_EQ(db.records.size(), 1u);
        RecordBuffer r(1);
        std::copy(db.records[0].data.begin(), db.records[0].data.end(), r.Block().begin());
        r.SetSize(static_cast<uint32_t>(db.records[0].data.size()));
        TwSyncPrefs p;
        EXPECT_TRUE(UnpackPrefsRecord(r, p, true));
        return p;
    }
    // Plays an edit on the handheld: byte 1 is the action, as in the golden record, and the dirty
    // mark reports the change.
    void SetRecordAction(uint8_t action) {
        PdbDatabase db = Db();
        db.records[0].data[1] = action;
        db.records[0].attributes |= kPdbRecordDirty;
        ASSERT_TRUE(handheld_->Store(db));
    }
};

// A run with nothing to start from must not leave a file of default values behind.
TEST_F(PrefsDatabaseTest, NeitherCopyMeansNotConfigured) {
    EXPECT_EQ(RunPrefs(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(File()));
}

TEST_F(PrefsDatabaseTest, TheFileGoesToTheHandheldAndBack) {
    TwSyncPrefs p;
    p.ServerPathUid = u"server";
    p.SyncAction = 2;
    AddMapping(p, u"Work", 2);
    WriteFile(p);
    auto used = RunPrefs();  // present / missing: a new record
    ASSERT_TRUE(used);
    EXPECT_EQ(used->ServerPathUid, ZepString(u"server"));
    EXPECT_EQ(RecordPrefs().SyncAction, 2);
    EXPECT_EQ(RecordPrefs().TodoCategoryMap.GetLength(), 1u);

    // Unchanged on both sides: nothing is written.
    const auto stamp = std::filesystem::last_write_time(File());
    used = RunPrefs();
    EXPECT_EQ(std::filesystem::last_write_time(File()), stamp);
    EXPECT_EQ(Db().records.size(), 1u);

    // Changed in the file only: the record follows.
    p.SyncAction = 3;
    // p still has the values first written, so the action is the one difference from the last run.
    WriteFile(p);
    used = RunPrefs();
    EXPECT_EQ(used->SyncAction, 3);
    EXPECT_EQ(RecordPrefs().SyncAction, 3);

    // Changed on the handheld only: the file follows, the PC's own values stay.
    SetRecordAction(1);
    used = RunPrefs();
    EXPECT_EQ(used->SyncAction, 1);
    EXPECT_EQ(ReadFile().SyncAction, 1);
    // The path has no place in the record, so it can survive only if the record's values are laid
    // over the file's.
    EXPECT_EQ(ReadFile().ServerPathUid, ZepString(u"server"));
    EXPECT_EQ(Db().records.size(), 1u);
}

TEST_F(PrefsDatabaseTest, ChangedOnBothSidesTheHandheldWins) {
    TwSyncPrefs p;
    p.SyncAction = 2;
    WriteFile(p);
    RunPrefs();
    p.SyncAction = 3;
    WriteFile(p);
    // Both copies now differ from the last run's value 2: the file has 3, the record 1.
    SetRecordAction(1);
    auto used = RunPrefs();
    ASSERT_TRUE(used);
    EXPECT_EQ(used->SyncAction, 1);  // the record's values, first
    EXPECT_EQ(ReadFile().SyncAction, 1);
    EXPECT_EQ(Db().records.size(), 2u);  // the file's went to the handheld as a new record
}

TEST_F(PrefsDatabaseTest, OnlyTheHandheldHasPreferences) {
    TwSyncPrefs p;
    p.SyncAction = 2;
    p.ServerPathUid = u"lost";
    WriteFile(p);
    RunPrefs();
    std::filesystem::remove(File());
    // With the backup gone as well, the record is the one place left that knows the preferences.
    std::filesystem::remove(folder_ / "tidelink" / "TidelinkDB.bac");
    auto used = RunPrefs();
    ASSERT_TRUE(used);
    EXPECT_EQ(used->SyncAction, 2);
    EXPECT_EQ(ReadFile().SyncAction, 2);
    EXPECT_EQ(ReadFile().ServerPathUid, ZepString());  // the PC's own values are not on it
}

}  // namespace
}  // namespace conduittests
