// The last-synced images: their property tables (a file format: names, order, types), their
// defaults, and a round trip through the object stream.
#include <gtest/gtest.h>

#include <string>

#include "conduit/addressinfo.h"
#include "conduit/imageptr.h"
#include "conduit/iteminfo.h"
#include "conduit/tests/conduittestsetup.h"
#include "objectmodel/twobjectclass.h"
#include "platform/base/clock.h"
#include "platform/base/memorystream.h"

namespace {

// Holds the image classes to the form in which they are stored. One test compares each property
// table with a literal, one checks the values of a fresh image, and one writes images to a stream,
// reads them back and compares. SetUp registers the classes before each test, as finding a type by
// its name relies on it. A mismatch in the tables means that the file format has changed, not just
// the code.
class ImagesTest : public ::testing::Test {
  protected:
    void SetUp() override { conduittests::RegisterAll(); }
};

// Walks the properties by index, so a changed order shows as well as a changed name or type. Each
// entry ends in a space, as in "RecId:UINT32 ", and so must the expected strings.
std::string Table(const TwObjectClass* c) {
    std::string out;
    for (size_t i = 0; i < c->GetPropertyCount(); ++i) {
        const TwProperty& p = c->GetPropertyAt(i);
        out += p.name.ToUtf8() + ":" + p.type->GetName().ToUtf8() + " ";
    }
    return out;
}

TEST_F(ImagesTest, PropertyTables) {
    // Inherited properties come first in a table: the four of the base, then the three shared by
    // the items, then the class's own. TwAddressInfo builds on the base alone and has its Title
    // further down.
    const std::string base = "RecState:UINT16 RecId:UINT32 Uid:UString Archived:BOOL ";
    const std::string item = base + "Title:UString Description:UString AccessLevel:UINT16 ";
    struct Row {
        const TwObjectClass* cls;
        const char* name;
        uint32_t version;
        std::string table;
    };
    const Row rows[] = {
        {TwScheduleItemInfo::StaticClass(), "TwScheduleItemInfo", 0, item},
        {TwEventInfo::StaticClass(), "TwEventInfo", 1,
         item + "StartDate:DateTime EndDate:DateTime DayEvent:BOOL BusyType:UINT16 "
                "Reminders:[]TwReminder Recurrencies:[]TwRecurrency "},
        {TwTaskInfo::StaticClass(), "TwTaskInfo", 0,
         item + "DueDate:?Date CompletionDate:?Date Priority:UINT16 CategoryId:UINT16 "
                "Categories:TwSplitUString "},
        {TwAddressInfo::StaticClass(), "TwAddressInfo", 1,
         base + "CursorPos:UINT32 CategoryId:UINT16 NumberShown:UINT16 NumberType1:UINT16 "
                "NumberType2:UINT16 NumberType3:UINT16 NumberType4:UINT16 NumberType5:UINT16 "
                "Number1:UString Number2:UString Number3:UString Number4:UString "
                "Number5:UString Private:BOOL Company:UString FirstName:UString "
                "LastName:UString Title:UString Street:UString State:UString "
                "Country:UString Zip:UString City:UString PhonePriv:UString "
                "PhoneComp:UString PhoneOffice:UString Fax:UString Pager:UString "
                "PhoneCell:UString PhoneOther:UString EMail:UString Note:UString "
                "Altfield1:UString Altfield2:UString Altfield3:UString Altfield4:UString "
                "Id:UString "},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.cls->GetName().ToUtf8(), row.name);
        EXPECT_EQ(row.cls->GetVersion(), row.version) << row.name;
        EXPECT_EQ(Table(row.cls), row.table) << row.name;
        // Looking up the name must give the very same class object, not just an equal one.
        EXPECT_EQ(TwType::FindByName(ZepString::FromUtf8(row.name)), row.cls) << row.name;
    }
    // Indexes count from 0 and include the inherited properties: four of the base, then CursorPos
    // at 4 and CategoryId at 5. A property inserted earlier in the table would shift both numbers.
    EXPECT_EQ(TwAddressInfo::CategoryIdIndex(), 5);
    EXPECT_EQ(TwAddressInfo::CompanyIndex(), 18);
}

TEST_F(ImagesTest, Defaults) {
    ManualClock clock(DateTime{CalDate(1998, 10, 7), ClockTime(9, 30)});
    // Must be in place before the event is constructed, because its default StartDate is taken
    // from the current clock.
    ScopedClock use(clock);
    TwEventInfo e;
    EXPECT_EQ(e.StartDate, (DateTime{CalDate(1998, 10, 7), ClockTime(9, 30)}));
    EXPECT_EQ(e.EndDate, e.StartDate);
    EXPECT_EQ(e.BusyType, 3);
    EXPECT_EQ(e.AccessLevel, 2);
    TwTaskInfo t;
    EXPECT_FALSE(t.DueDate.HasValue());
    EXPECT_EQ(t.Priority, 1);
    TwAddressInfo a;
    // This and NumberShown start at the largest value of their width, so a zero-filled image is
    // not the same as a fresh one.
    EXPECT_EQ(a.CursorPos, 4294967295u);
    EXPECT_EQ(a.NumberShown, 65535);
    // The five slots start with different types, each equal to its own index from 0 to 4.
    for (int slot = 0; slot < 5; ++slot)
        EXPECT_EQ(a.NumberType(slot), slot);
}

TEST_F(ImagesTest, StreamRoundTripAndEquality) {
    TwEventInfo e;
    e.Title = u"A";
    // One element in each list makes the round trip cover nested objects as well as plain values.
    static_cast<TwReminder*>(e.Reminders.InsertNew(0))->Type = 3;
    static_cast<TwRecurrency*>(e.Recurrencies.InsertNew(0))->Type = 2;
    TwAddressInfo a;
    // The slot counts from 0, so this sets the property Number3, as the last check of the test
    // confirms.
    a.Number(2) = u"555";
    a.LastName = u"Berg";
    TwTaskInfo t;
    CalDate due(2000, 3, 15);
    // A fresh task has no due date; setting one sends an actual date through the stream instead of
    // the empty state.
    t.DueDate.Set(&due);
    t.Categories = u"Home, Work";
    const TwObject* images[] = {&e, &a, &t};
    for (const TwObject* image : images) {
        MemoryStream s;
        ASSERT_TRUE(image->WriteTo(s));
        // Writing leaves the position at the end, so without going back ReadFrom would find
        // nothing to read.
        s.Seek(0);
        ImagePtr back = NewImage(image->GetClass());
        ASSERT_TRUE(back->ReadFrom(s));
        EXPECT_TRUE(back->Equals(*image)) << image->GetClass()->GetName().ToUtf8();
    }
    TwAddressInfo b = a;
    EXPECT_TRUE(b.Equals(a));
    // Changes the copy only: Equals must notice a single differing number, and the original must
    // keep its "555".
    b.Number(2) = u"556";
    EXPECT_FALSE(b.Equals(a));
    EXPECT_EQ(a.Number3, u"555");
}

}  // namespace
