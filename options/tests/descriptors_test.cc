// The descriptor records of cursors, task columns and UI configurations: their class tables,
// copies that are deep, and property sets that reach into the member records.
#include <gtest/gtest.h>

#include <vector>

#include "objectmodel/classstamp.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/propertyset.h"
#include "options/browserconfig.h"
#include "options/cursordescriptors.h"
#include "options/tests/classtablecheck.h"
#include "options/tests/optionstestsetup.h"
#include "platform/base/memorystream.h"

namespace {

using optionstests::Narrow;

// Checks the descriptor records from two sides: their class tables against literal rows, and their
// values after streaming, copying and edits through a property set. Fill puts one element into
// each list of the task cursor and into the column list, and leaves the event cursor untouched;
// Bytes turns an object into its stream form. The tests compare configurations prepared this way
// with copies or with records read back. RegisterAll runs once, before the first test of the
// suite.
class DescriptorsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { optionstests::RegisterAll(); }
};

using optionstests::ClassCase;

TEST_F(DescriptorsTest, ClassTables) {
    // Each row pairs a property name with the name of its type, in table order. A leading "[]"
    // marks a list: Sorting is "[]TwSortInfo" and Fill inserts TwSortInfo elements into it.
    const ClassCase cases[] = {
        {"cursor",
         TwCursorDescriptor::StaticClass,
         u"TwCursorDescriptor",
         0,
         {{u"ServerPathUid", u"UString"},
          {u"ContainerName", u"UString"},
          {u"ContainerUid", u"UString"},
          {u"TimeZoneUid", u"UString"},
          {u"Sorting", u"[]TwSortInfo"},
          {u"Grouping", u"[]TwSortInfo"},
          {u"Filter", u"[]TwPropertyQuery"},
          {u"Fields", u"[]UString"}}},
        {"column",
         TwColumnDescriptor::StaticClass,
         u"TwColumnDescriptor",
         0,
         {{u"Fixed", u"BOOL"},
          {u"Width", u"UINT32"},
          {u"PropertyName", u"UString"},
          {u"Header", u"UString"},
          {u"ShowAsText", u"BOOL"}}},
        {"task style",
         TwTaskStyleDescriptor::StaticClass,
         u"TwTaskStyleDescriptor",
         0,
         {{u"Columns", u"[]TwColumnDescriptor"}}},
        {"ui configuration",
         TwUIConfiguration::StaticClass,
         u"TwUIConfiguration",
         1,
         {{u"TaskCursorDescriptor", u"TwCursorDescriptor"},
          {u"EventCursorDescriptor", u"TwCursorDescriptor"},
          {u"TaskStyleDescriptor", u"TwTaskStyleDescriptor"},
          {u"Name", u"UString"},
          {u"Uid", u"UString"}}},
    };
    for (const ClassCase& c : cases) {
        // The kind is the same for all four classes, so it is checked here and not held in the
        // rows.
        EXPECT_EQ(c.cls()->GetKind(), kTwKindRecordClass) << c.label;
        optionstests::ExpectClassTable(c);
    }
}

// The version is set before writing, and a reader of these bytes must set the same one. The check
// is an EXPECT because ASSERT cannot be used in a function that returns a value; after a failed
// write the caller still gets whatever was written.
std::vector<uint8_t> Bytes(const TwObject& object) {
    MemoryStream out;
    out.SetVersion(kTwStreamVersion);
    EXPECT_TRUE(object.WriteTo(out));
    return out.Bytes();
}

// Meant for a fresh configuration: the elements go in at index 0, where the tests look for them.
// The event cursor stays empty so that a mix-up of the two cursor members would show.
void Fill(TwUIConfiguration& ui) {
    ui.Name = u"Tasks";
    ui.Uid = u"env1";
    TwCursorDescriptor& task = ui.TaskCursorDescriptor;
    task.ServerPathUid = u"s1";
    task.ContainerName = u"Client.Rights.Tasks";
    const TwSortInfo key(u"Title", true);
    task.Sorting.InsertCopy(0, &key);
    task.Grouping.InsertCopy(0, &key);
    // InsertNew hands back the element inside the list, so the name is set in place, while
    // InsertCopy needs a finished local first.
    static_cast<TwPropertyQuery*>(task.Filter.InsertNew(0))->PropertyName = u"Priority";
    const ZepString field(u"Title");
    task.Fields.InsertCopy(0, &field);
    const TwColumnDescriptor column(u"Title", u"Subject");
    ui.TaskStyleDescriptor.Columns.InsertCopy(0, &column);
}

TEST_F(DescriptorsTest, FreshConfigurationIsEmptyAndStreamsBack) {
    TwUIConfiguration fresh;
    EXPECT_TRUE(fresh.TaskStyleDescriptor.Columns.IsEmpty());
    EXPECT_TRUE(fresh.TaskCursorDescriptor.Fields.IsEmpty());
    EXPECT_TRUE(fresh.EventCursorDescriptor.ContainerName.IsEmpty());
    TwUIConfiguration copy;
    // The target is filled before the assignment, so assigning an empty record has to clear its
    // strings and lists. A copy that merely added elements would leave the old ones and change the
    // bytes.
    Fill(copy);
    copy = fresh;
    EXPECT_EQ(Bytes(copy), Bytes(fresh));

    TwUIConfiguration filled;
    Fill(filled);
    MemoryStream in(Bytes(filled));
    in.SetVersion(kTwStreamVersion);
    TwUIConfiguration read;
    ASSERT_TRUE(read.ReadFrom(in));
    EXPECT_TRUE(read.Equals(filled));
    // Compares with a literal, so this check does not depend on Equals being right.
    EXPECT_EQ(Narrow(read.TaskStyleDescriptor.Columns.At<TwColumnDescriptor>(0).Header), "Subject");
}

TEST_F(DescriptorsTest, CopiesAreDeep) {
    TwUIConfiguration source;
    Fill(source);
    TwUIConfiguration copy;
    // Copies through the class and its untyped pointers, the other way to copy beside the
    // assignment used above.
    TwUIConfiguration::StaticClass()->Copy(&source, &copy);
    EXPECT_TRUE(copy.Equals(source));
    // Changes a string in a list element, a number in a list element and a string in a member
    // record. None of the three may show up in the source.
    copy.TaskCursorDescriptor.Sorting.At<TwSortInfo>(0).Field = u"DueDate";
    copy.TaskStyleDescriptor.Columns.At<TwColumnDescriptor>(0).Width = 99;
    copy.EventCursorDescriptor.TimeZoneUid = u"UTC";
    EXPECT_EQ(Narrow(source.TaskCursorDescriptor.Sorting.At<TwSortInfo>(0).Field), "Title");
    EXPECT_EQ(source.TaskStyleDescriptor.Columns.At<TwColumnDescriptor>(0).Width, 0u);
    EXPECT_TRUE(source.EventCursorDescriptor.TimeZoneUid.IsEmpty());
}

TEST_F(DescriptorsTest, MemberPropertySetChangesTheConfiguration) {
    TwUIConfiguration ui;
    ZepRef<TwPropertySet> set = TwPropertySet::GetAdapter(&ui, false);
    const ZepAny value = set->GetPropertyValue(u"TaskCursorDescriptor");
    ASSERT_NE(value.Data(), nullptr);
    // Data() points at the place where the interface pointer is stored, hence one dereference
    // before the downcast. Neither cast is checked at run time.
    auto* face = static_cast<ZepPropertySetFace*>(*static_cast<ZepInterface* const*>(value.Data()));
    ASSERT_NE(face, nullptr);
    // The face works on the member record itself: the value set here appears in ui without being
    // written back.
    face->SetPropertyValue(u"TimeZoneUid", ZepAny(ZepString(u"UTC")));
    EXPECT_EQ(Narrow(ui.TaskCursorDescriptor.TimeZoneUid), "UTC");
    EXPECT_TRUE(ui.EventCursorDescriptor.TimeZoneUid.IsEmpty());
}

TEST_F(DescriptorsTest, ColumnDefaults) {
    const TwColumnDescriptor column(u"DueDate", u"Due");
    EXPECT_FALSE(column.Fixed);
    EXPECT_EQ(column.Width, 0u);
    // ShowAsText starts as true, unlike Fixed and Width, so a record that was merely zeroed would
    // fail here.
    EXPECT_TRUE(column.ShowAsText);
    EXPECT_EQ(Narrow(column.PropertyName), "DueDate");
    EXPECT_EQ(Narrow(column.Header), "Due");
}

}  // namespace
