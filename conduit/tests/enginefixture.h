// The engine against the emulated handheld, with an in-test stand-in for the PC side: a list
// of server items (TwTaskInfo images) that LoadItems reports and StoreItem changes the way the
// schedule service would (inserts get a new Uid and join the PC items, removals leave them).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "conduit/conduitdatabase.h"
#include "conduit/iteminfo.h"
#include "conduit/recordbytes.h"
#include "conduit/tests/conduittestsetup.h"
#include "objectmodel/propertyrecords.h"
#include "platform/sync/handheld.h"

namespace conduittests {

// The PC side: items by Uid.
struct FakeServer {
    // Ordered by Uid, so LoadItems reports the items in the same order on every run.
    std::map<std::u16string, ImagePtr> items;
    // Gives the Uids "S1", "S2" and so on for inserts; an item put in by a test should use another
    // form, or an insert could replace it.
    int nextUid = 1;
    bool failLoad = false;
    bool refuseRemoval = false;  // removals leave the item where it is

    // Plays the PC user: an item already under this Uid is replaced. No RecId is set, so the item
    // carries no link to a handheld record.
    void Put(const std::u16string& uid, const char16_t* title) {
        ImagePtr t = NewImage(TwTaskInfo::StaticClass());
        Meta(*t).Uid = ZepString(uid);
        static_cast<TwTaskInfo&>(*t).Title = title;
        items[uid] = std::move(t);
    }
    std::vector<std::string> Titles() const {
        std::vector<std::string> out;
        for (const auto& [uid, item] : items)
            out.push_back(static_cast<const TwTaskInfo&>(*item).Title.ToUtf8());
        // Sorted so that tests can compare with a sorted literal; duplicates stay in the list,
        // which is how an item stored twice shows up.
        std::sort(out.begin(), out.end());
        return out;
    }
};

// A to-do-like database whose record is the title, zero-terminated.
class TestDatabase : public ConduitDatabase {
  public:
    // The server is held by reference because Run builds a new database each time, while the
    // stored items must outlive it.
    TestDatabase(uint16_t flags, FakeServer& server) : ConduitDatabase(flags), server_(server) {}

  protected:
    void StoreItem(TwObject& image, uint16_t changeType, bool) override {
        std::u16string uid(Meta(image).Uid.View());
        if (changeType == kChangeRemove) {
            // Leaves before the server, the PC items or the image's RecState are touched, so the
            // removal stays unsettled in the image.
            if (server_.refuseRemoval)
                return;
            server_.items.erase(uid);
            RemovePcItem(&image);
            return;
        }
        if (changeType == kChangeInsert) {
            // The Uid is written into the caller's image before any copy is made, so the server's
            // item, the PC item and the image all agree on it.
            uid = u"S" + std::u16string(1, static_cast<char16_t>(u'0' + server_.nextUid++));
            Meta(image).Uid = ZepString(uid);
        }
        // The server gets its own copy; clearing the handheld fields on the image itself would
        // lose the RecId that ties it to its record.
        ImagePtr stored = CloneImage(image);
        Meta(*stored).RecState = 0;  // the server knows nothing of the handheld
        Meta(*stored).RecId = 0;
        Meta(*stored).Archived = 0;
        server_.items[uid] = std::move(stored);
        // This copy is taken from the image, not from the server's item, so it keeps the RecId. An
        // archived image is stored on the server but does not join the PC items.
        if (changeType == kChangeInsert && !Meta(image).Archived) {
            ImagePtr copy = CloneImage(image);
            Meta(*copy).RecState = kRecUnchanged;
            AppendPcItem(std::move(copy));
        }
        // Marks the caller's image as settled, for inserts and changes alike; both removal paths
        // have returned before this.
        Meta(image).RecState = kRecUnchanged;
    }
    const TwObjectClass* ItemClass() const override { return TwTaskInfo::StaticClass(); }
    // The writer is bounded by the record's block. The size is set even if the title did not fit,
    // so the record counts only when the result is true.
    bool PackRecord(TwObject& image, RecordBuffer& record) override {
        auto& t = static_cast<TwTaskInfo&>(image);
        record.SetRecordId(t.RecId);
        record.SetAttributes(t.AccessLevel == 1 ? kRecordPrivate : 0);
        record.SetCategory(t.CategoryId);
        RecordWriter w(record.Block());
        w.PutText(t.Title.ToUtf8());
        record.SetSize(static_cast<uint32_t>(w.Size()));
        return w.Ok();
    }
    // The title is read and checked before the image is touched: for the bytes 'x', 'y' without a
    // zero it returns false and the image stays as it was.
    bool UnpackRecord(const RecordBuffer& record, TwObject& image, bool) override {
        auto& t = static_cast<TwTaskInfo&>(image);
        RecordReader r(record.Data());
        const std::string title = r.GetText();
        if (!r.Ok())
            return false;
        t.RecId = record.RecordId();
        t.Archived = record.Has(kRecordArchived);
        t.Title = ZepString::FromUtf8(title);
        return true;
    }
    std::string DatabaseName() const override { return "TestDB"; }
    uint32_t CreatorId() const override { return 0x74657374; }
    std::string ItemTitle(const TwObject& image) const override {
        return static_cast<const TwTaskInfo&>(image).Title.ToUtf8();
    }
    // Reports the full list as inserts each time, not just what changed; a deleted item shows only
    // by its absence. The failure is thrown before anything is added, so no partial list is left.
    void LoadItems(TwSequence& out) override {
        if (server_.failLoad)
            throw std::runtime_error("connection lost");
        for (const auto& [uid, item] : server_.items) {
            auto* u = static_cast<TwPropertySetUpdate*>(out.InsertNew(out.GetLength()));
            u->Uid = ZepString(uid);
            item->GetValues(u->Values);
            u->Type = kChangeInsert;
        }
    }

  private:
    FakeServer& server_;
};

// The folder, the handheld and the server live as long as the test, while Run makes a new session
// and database each time. What one run passes to the next is therefore only in the files and in
// the server's items.
class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterAll();
        folder_ = std::filesystem::temp_directory_path() /
                  ("conduit_" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                   // Runs of other checkouts may share the temporary folder at the same time.
                   "_" + std::to_string(::getpid()));
        // Clears what an aborted run may have left; tests also call TearDown and SetUp again
        // within one test to start afresh.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_ / "handheld");
        std::filesystem::create_directories(folder_ / "tidelink");
        handheld_ = std::make_unique<EmulatedHandheld>(folder_ / "handheld", folder_ / "sync.log");
    }
    void TearDown() override {
        // The emulated handheld goes first, since it works on files in the folder removed next.
        handheld_.reset();
        std::filesystem::remove_all(folder_);
    }

    // Passes the settings as a properties block, with the type in byte 0 and the path from offset
    // 4. Exceptions from the engine reach the test.
    void Run(int32_t syncType, uint16_t flags = 0) {
        std::vector<uint8_t> block(SyncSession::kPropertiesSize, 0);
        block[0] = static_cast<uint8_t>(syncType);
        const std::string dir = (folder_ / "tidelink").string();
        // One byte more than the path's length, to take its terminating zero along; both must fit
        // in the block after offset 4.
        std::memcpy(block.data() + 4, dir.c_str(), dir.size() + 1);
        SyncSession session;
        session.CopyProperties(block);
        TestDatabase db(flags, server_);
        db.Synchronise(session);
    }

    // The handheld user's side.
    PdbDatabase Handheld() {
        // The caller gets a copy, so edits count only once SetHandheld stores them. ASSERT_TRUE
        // cannot be used here because it returns without a value.
        PdbDatabase db;
        EXPECT_TRUE(handheld_->Load("TestDB", db));
        return db;
    }
    void SetHandheld(const PdbDatabase& db) { ASSERT_TRUE(handheld_->Store(db)); }
    static std::vector<uint8_t> Text(const char* t) {
        // The terminating zero is part of the record: "ab" gives 3 bytes.
        return std::vector<uint8_t>(t, t + std::strlen(t) + 1);
    }
    std::vector<std::string> HandheldTitles() {
        std::vector<std::string> out;
        // The loop binds to a member of the returned temporary, which keeps the whole database
        // alive until the loop ends. Each record must hold a zero-terminated title.
        for (const PdbRecord& r : Handheld().records)
            out.emplace_back(reinterpret_cast<const char*>(r.data.data()));
        std::sort(out.begin(), out.end());
        return out;
    }
    // Gives the first match or null. The pointer goes into db.records, so adding or erasing
    // records there can invalidate it.
    PdbRecord* RecordTitled(PdbDatabase& db, const char* title) {
        for (PdbRecord& r : db.records)
            if (std::strcmp(reinterpret_cast<const char*>(r.data.data()), title) == 0)
                return &r;
        return nullptr;
    }
    std::vector<std::string> Log() { return handheld_->LogLines(); }

    std::filesystem::path folder_;
    std::unique_ptr<EmulatedHandheld> handheld_;
    FakeServer server_;
};

using Titles = std::vector<std::string>;

}  // namespace conduittests
