// The explorer node record and its two desktop-structure types: the property table in its
// registration order, the initial values, equality, stream forms and deep copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objectmodel/classstamp.h"
#include "objectmodel/propertyset.h"
#include "objectmodel/twany.h"
#include "options/explorercontent.h"
#include "options/tests/optionstestsetup.h"
#include "platform/base/memorystream.h"

namespace {

using optionstests::Narrow;

// Fixes what other code can rely on in the explorer node record: the order of its table, its
// starting values, its byte forms and the independence of its copies. The sort key and content
// type are plain structs, so they are compared, streamed and converted through their type
// singletons, which take untyped pointers. The record itself goes through its class. The tests
// share nothing but the registration done once for the suite.
class ExplorerContentTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { optionstests::RegisterAll(); }
};

TEST_F(ExplorerContentTest, ClassTableInRegistrationOrder) {
    const TwObjectClass* cls = TwExplorerContentProperties::StaticClass();
    EXPECT_EQ(Narrow(cls->GetName()), "TwExplorerContentProperties");
    EXPECT_EQ(TwType::FindByName(u"TwExplorerContentProperties"), cls);
    EXPECT_EQ(cls->GetVersion(), 0u);
    // A value of -1 cannot be a row index, so no property serves as the key.
    EXPECT_EQ(cls->GetKeyProperty(), -1);
    // Compared by position, so moving a registration fails the test even when the names and types
    // stay the same.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"HasFolder", "BOOL"},          {"IsFolder", "BOOL"},    {"MaskColor", "INT32"},
        {"OwnURL", "UString"},          {"Rename", "UString"},   {"Sorting", "[]SortingInfo"},
        {"TargetFrames", "UString"},    {"Title", "UString"},    {"ContentType", "ContentType"},
        {"NewChild", "UString"},        {"DeleteMe", "UString"}, {"MessageId", "UString"},
        {"ViewDescription", "UString"},
    };
    // Has to stop the test on a mismatch, since the loop takes its bound from rows and would index
    // past the end of a shorter table.
    ASSERT_EQ(cls->GetPropertyCount(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const TwProperty& p = cls->GetPropertyAt(i);
        EXPECT_EQ(Narrow(p.name), rows[i].first);
        EXPECT_EQ(Narrow(p.type->GetName()), rows[i].second);
        EXPECT_EQ(p.flags, 0u);
    }
    // Compared by address: the lookup by name must give the singleton itself, not an equal object.
    EXPECT_EQ(TwType::FindByName(u"ContentType"), TwContentTypeType::Instance());
    EXPECT_EQ(TwType::FindByName(u"SortingInfo"), TwSortingInfoType::Instance());
}

TEST_F(ExplorerContentTest, InitialValues) {
    TwExplorerContentProperties node;
    // The message id starts as the text "0", not as an empty string.
    EXPECT_EQ(Narrow(node.MessageId), "0");
    // In hex this is 0xFF00FF.
    EXPECT_EQ(node.MaskColor, 16711935);
    EXPECT_FALSE(node.IsFolder || node.HasFolder);
    EXPECT_TRUE(node.Sorting.IsEmpty());
    EXPECT_EQ(node.ContentType, TwContentType{});
    ZepRef<TwPropertySet> set = TwPropertySet::GetAdapter(&node, false);
    // The same 13 properties as in the class table, this time seen through the adapter.
    EXPECT_EQ(set->GetProperties().Length(), 13u);
}

TEST_F(ExplorerContentTest, Equality) {
    struct Case {
        const char* label;
        // Has to match what a and b point to; the pointers carry no type, so nothing would catch a
        // wrong pairing.
        const TwType* type;
        const void* a;
        const void* b;
        bool equal;
    };
    // The variants down and other differ from up in one member each, so either member alone must
    // make the keys unequal. The cases keep addresses, so these values have to live as long as the
    // table.
    const TwSortingInfo up{u"Title", true}, down{u"Title", false}, other{u"MessageId", true};
    const TwContentType servers{u"application/x-schedule-servers", u""},
        serversSub{u"application/x-schedule-servers", u"x"};
    const Case cases[] = {
        {"same sort key", TwSortingInfoType::Instance(), &up, &up, true},
        {"flags differ", TwSortingInfoType::Instance(), &up, &down, false},
        {"names differ", TwSortingInfoType::Instance(), &up, &other, false},
        {"same content type", TwContentTypeType::Instance(), &servers, &servers, true},
        {"second text differs", TwContentTypeType::Instance(), &servers, &serversSub, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.type->Equals(c.a, c.b), c.equal);
    }
}

TEST_F(ExplorerContentTest, StreamFormsAndPlatformValues) {
    const TwSortingInfo key{u"Title", true};
    MemoryStream out;
    out.SetVersion(kTwStreamVersion);
    TwSortingInfoType::Instance()->Write(&key, out);
    // The text comes first, as the bytes 0 and 5 and then its five letters; the flag follows as a
    // single 1. That makes eight bytes.
    EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{0, 5, 'T', 'i', 't', 'l', 'e', 1}));
    MemoryStream in(out.Bytes());
    in.SetVersion(kTwStreamVersion);
    // Starts with another name and another flag, so Read has to replace both for the comparison to
    // hold.
    TwSortingInfo read{u"x", false};
    TwSortingInfoType::Instance()->Read(&read, in);
    EXPECT_EQ(read, key);

    const TwContentType type{u"a/b", u"c"};
    MemoryStream typeOut;
    typeOut.SetVersion(kTwStreamVersion);
    TwContentTypeType::Instance()->Write(&type, typeOut);
    // The two texts follow each other with no separator, each led by its own length: 0, 3 and
    // "a/b", then 0, 1 and "c".
    EXPECT_EQ(typeOut.Bytes(), (std::vector<uint8_t>{0, 3, 'a', '/', 'b', 0, 1, 'c'}));

    ZepAny platform;
    TwContentTypeType::Instance()->ToPlatformAny(platform, &type);
    EXPECT_EQ(&platform.Type(), &TwContentTypeReflection());
    TwAny back;
    TwContentTypeType::Instance()->FromPlatformAny(back, platform);
    // Has to stop the test on a mismatch, because the cast below is valid only when the value
    // really holds this type.
    ASSERT_EQ(back.GetType(), TwContentTypeType::Instance());
    EXPECT_EQ(*static_cast<const TwContentType*>(back.GetValue()), type);
    EXPECT_EQ(TwType::FindByReflection(&TwSortingInfoReflection()), TwSortingInfoType::Instance());
}

TEST_F(ExplorerContentTest, RecordCopyReplacesTheSortKeys) {
    TwExplorerContentProperties source;
    // The two keys have different names, so the check of element 0 after the copy also covers
    // their order.
    const TwSortingInfo byId{u"MessageId", true}, byTitle{u"Title", true};
    source.Sorting.InsertCopy(0, &byId);
    source.Sorting.InsertCopy(1, &byTitle);
    source.ContentType.type = u"application/x-schedule-servers";
    source.Title = u"Servers";
    TwExplorerContentProperties target;
    // Gives the target a key of its own. Copying has to replace it: the expected length is 2,
    // where appending would give 3.
    const TwSortingInfo stale{u"Stale", false};
    target.Sorting.InsertCopy(0, &stale);
    TwExplorerContentProperties::StaticClass()->Copy(&source, &target);
    ASSERT_EQ(target.Sorting.GetLength(), 2u);
    EXPECT_EQ(target.Sorting.At<TwSortingInfo>(0), byId);
    EXPECT_TRUE(target.Equals(source));
    // Edits the copy after the comparison; the source keeping "Title" shows that the list elements
    // are not shared.
    target.Sorting.At<TwSortingInfo>(1).name = u"Changed";
    EXPECT_EQ(Narrow(source.Sorting.At<TwSortingInfo>(1).name), "Title");

    // The record form has to carry the list and the content type too, since Equals is applied to
    // the whole record that was read back.
    MemoryStream out;
    out.SetVersion(kTwStreamVersion);
    ASSERT_TRUE(source.WriteTo(out));
    MemoryStream in(out.Bytes());
    in.SetVersion(kTwStreamVersion);
    TwExplorerContentProperties read;
    ASSERT_TRUE(read.ReadFrom(in));
    EXPECT_TRUE(read.Equals(source));
}

}  // namespace
