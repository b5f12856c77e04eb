// To-do records and the category map.
#include <gtest/gtest.h>

#include <vector>

#include "conduit/conduitdatabase.h"
#include "conduit/tests/conduittestsetup.h"
#include "conduit/todorecord.h"
#include "platform/base/clock.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The map gives category 1 two names, Home before Family, so tests can tell whether the first or
// the last entry was chosen.
class ToDoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        conduittests::RegisterAll();
        Map(u"Home", 1);
        Map(u"Family", 1);
        Map(u"Work", 2);
    }
    void Map(const char16_t* name, uint16_t uid) {
        auto* m = static_cast<TwSyncCategoryMapping*>(map_.InsertNew(map_.GetLength()));
        m->Category = name;
        m->Uid = uid;
    }
    // HHUid is made different from Uid, so that a swap of the two, or an entry restored with HHUid
    // 0, shows up.
    static void AddCategory(TwSequence& list, const char16_t* name, uint16_t uid) {
        auto* c = static_cast<TwSyncHHCategory*>(list.InsertNew(list.GetLength()));
        c->Category = name;
        c->Uid = uid;
        c->HHUid = static_cast<uint16_t>(uid + 100);
    }
    // Wraps raw bytes and the values kept beside them, category and attributes, in a buffer and
    // unpacks it with the fixture's map.
    bool Unpack(const Bytes& bytes, TwTaskInfo& t, bool isNew, uint16_t category,
                uint8_t attributes = 0) {
        RecordBuffer r(1);
        std::copy(bytes.begin(), bytes.end(), r.Block().begin());
        r.SetSize(static_cast<uint32_t>(bytes.size()));
        r.SetCategory(category);
        r.SetAttributes(attributes);
        return UnpackToDo(r, t, isNew, map_);
    }

    TwSequence map_{TwSyncCategoryMapping::StaticClass()};
    // The smallest complete record: no due date, priority 3, not completed, title T and an empty
    // note.
    const Bytes plain_ = {0xFF, 0xFF, 0x03, 'T', 0x00, 0x00};
};

TEST_F(ToDoTest, GoldenRecords) {
    struct Row {
        const char* name;
        TwTaskInfo (*make)();
        Bytes bytes;
        uint16_t category;
        uint8_t attributes;
    };
    const Row rows[] = {
        {"no dates, priority 3",
         [] {
             TwTaskInfo t;
             t.Priority = 3;
             t.Title = u"T";
             return t;
         },
         {0xFF, 0xFF, 0x03, 'T', 0x00, 0x00},
         0,
         0},
        {"due, completed, private, mapped, with a note",
         [] {
             TwTaskInfo t;
             // The due date packs as years since 1904, month and day in 7, 4 and 5 bits: 96, 12
             // and 31 give 0xC000 + 0x180 + 0x1F = 0xC19F, the first two bytes below.
             const CalDate due(2000, 12, 31), done(2000, 12, 30);
             t.DueDate.Set(&due);
             // A completion date travels as the top bit of the priority byte: 0x05 | 0x80 gives
             // 0x85. The date itself is not sent.
             t.CompletionDate.Set(&done);
             t.Priority = 0x85;  // only the low seven bits go
             t.AccessLevel = 1;
             t.Categories = u"Family, Work";
             t.Title = u"a\r\nb";
             t.Description = u"n";
             return t;
         },
         {0xC1, 0x9F, 0x85, 'a', '\n', 'b', 0x00, 'n', 0x00},
         1,
         kRecordPrivate},
    };
    for (const Row& row : rows) {
        TwTaskInfo t = row.make();
        RecordBuffer r(1);
        // The item is not const because packing also notes the chosen category in it, which is
        // checked below.
        ASSERT_TRUE(PackToDo(t, r, map_)) << row.name;
        EXPECT_EQ(Bytes(r.Data().begin(), r.Data().end()), row.bytes) << row.name;
        EXPECT_EQ(r.Category(), row.category) << row.name;
        EXPECT_EQ(t.CategoryId, row.category) << row.name;
        EXPECT_EQ(r.Attributes(), row.attributes) << row.name;
    }
}

TEST_F(ToDoTest, HandheldCategoryFollowsTheMapOrder) {
    EXPECT_EQ(HandheldCategoryOf(u"Family, Work", map_), 1);
    // The order within the item does not count: Family stands before Work in the map, so 1 wins
    // both times.
    EXPECT_EQ(HandheldCategoryOf(u"Work,Family", map_), 1);
    // A name outside the map gives 0, the category for items without a mapping.
    EXPECT_EQ(HandheldCategoryOf(u"Travel", map_), 0);
    // Blanks around a name are dropped before it is compared.
    EXPECT_EQ(HandheldCategoryOf(u" Work ", map_), 2);
}

TEST_F(ToDoTest, CategoriesFromTheRecord) {
    struct Row {
        const char* name;
        const char16_t* before;
        uint16_t categoryIdBefore;
        bool isNew;
        uint16_t recordCategory;
        const char16_t* after;
    };
    // For a new item the map is searched from its end, so category 1 gives Family; for a moved
    // item from its start, so it gives Home. In the last row Family already maps to 1 and is not
    // replaced by Home, even though the remembered category is 0.
    const Row rows[] = {
        {"new: the last entry of the index", u"", 0, true, 1, u"Family"},
        {"new: no entry", u"", 0, true, 5, u""},
        {"moved: mapped names go, the first entry joins", u"Work, Travel", 2, false, 1,
         u"Travel, Home"},
        {"moved to an unmapped category", u"Work, Travel", 2, false, 7, u"Travel"},
        {"same category: untouched", u"Work, Travel", 2, false, 2, u"Work, Travel"},
        {"maps to it already: untouched", u"Family", 0, false, 1, u"Family"},
    };
    for (const Row& row : rows) {
        TwTaskInfo t;
        t.Categories = row.before;
        t.CategoryId = row.categoryIdBefore;
        ASSERT_TRUE(Unpack(plain_, t, row.isNew, row.recordCategory)) << row.name;
        EXPECT_EQ(t.Categories, ZepString(row.after)) << row.name;
        EXPECT_EQ(t.CategoryId, row.recordCategory) << row.name;
    }
}

TEST_F(ToDoTest, CompletionPrivacyAndTexts) {
    // A completed to-do without a date gets today's, so the test has to fix the day.
    ManualClock clock(DateTime{CalDate(2001, 2, 3), ClockTime(8, 0)});
    ScopedClock use(clock);
    // 0x82 is the completed bit together with priority 2.
    const Bytes done = {0xFF, 0xFF, 0x82, 'T', 0x00, 'a', '\n', 'b', 0x00};
    TwTaskInfo t;
    ASSERT_TRUE(Unpack(done, t, true, 0, kRecordPrivate | kRecordArchived));
    ASSERT_TRUE(t.CompletionDate.HasValue());
    EXPECT_EQ(*static_cast<const CalDate*>(t.CompletionDate.Get()), CalDate(2001, 2, 3));
    EXPECT_EQ(t.Priority, 2);
    EXPECT_EQ(t.AccessLevel, 1);
    EXPECT_TRUE(t.Archived);
    EXPECT_EQ(t.Description, ZepString(u"a\r\nb"));

    const CalDate earlier(2000, 1, 1);
    t.CompletionDate.Set(&earlier);
    // Level 3 counts as private too. A private record must not turn it into 1, while the public
    // record further down sets it to 2.
    t.AccessLevel = 3;
    ASSERT_TRUE(Unpack(done, t, false, 0, kRecordPrivate));
    EXPECT_EQ(*static_cast<const CalDate*>(t.CompletionDate.Get()), earlier);  // kept
    EXPECT_EQ(t.AccessLevel, 3);
    ASSERT_TRUE(Unpack(plain_, t, false, 0));
    EXPECT_FALSE(t.CompletionDate.HasValue());
    EXPECT_EQ(t.AccessLevel, 2);
    EXPECT_EQ(t.Description, ZepString());

    // The title lacks its terminating zero. The refused records leave the item as it was, since
    // unpacking checks the whole record before it writes.
    EXPECT_FALSE(Unpack({0xFF, 0xFF, 0x03, 'T'}, t, false, 0));
    EXPECT_FALSE(Unpack({0x00, 0x00, 0x03, 'T', 0x00, 0x00}, t, false, 0));  // month 0
    EXPECT_TRUE(Unpack({0xFF, 0xFF, 0x03, 'T', 0x00}, t, false, 0));         // note missing: empty
}

TEST_F(ToDoTest, RepairCategoryMap) {
    TwSequence handheld(TwSyncHHCategory::StaticClass());
    TwSequence last(TwSyncHHCategory::StaticClass());
    AddCategory(handheld, u"Unfiled", 0);
    AddCategory(handheld, u"Work", 2);
    AddCategory(last, u"Home", 1);  // deleted on the handheld since the last run
    AddCategory(last, u"Work", 2);
    // The map is walked from its end. Work is found; Family finds category 1 missing and restores
    // it from the last run; Home then finds it present. So one category is added, not two.
    RepairCategoryMap(map_, handheld, last);
    EXPECT_EQ(map_.GetLength(), 3u);  // Home and Family stay, category 1 comes back
    ASSERT_EQ(handheld.GetLength(), 3u);
    const auto& again = handheld.At<TwSyncHHCategory>(2);
    EXPECT_EQ(again.Category, ZepString(u"Home"));
    EXPECT_EQ(again.Uid, 1);
    // Zero instead of the 101 it had in the last run's list.
    EXPECT_EQ(again.HHUid, 0);
    EXPECT_TRUE(last.Equals(handheld));

    // A full handheld, or a category it never had, drops the entries.
    TwSequence full(TwSyncHHCategory::StaticClass());
    // Numbers 3 to 18 fill the 16 places, and the map's 1 and 2 are not among them.
    for (uint16_t i = 3; i < 19; ++i)
        AddCategory(full, u"C", i);
    TwSequence none(TwSyncHHCategory::StaticClass());
    RepairCategoryMap(map_, full, none);
    // With no free place and nothing remembered from the last run, the three entries have to go.
    EXPECT_TRUE(map_.IsEmpty());
    EXPECT_EQ(full.GetLength(), 16u);
}

}  // namespace
