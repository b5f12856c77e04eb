// The local calendar database: the bootstrap resource of a new file, containers by base name
// and calendar, and what survives reopening the file.
#include "datastore/calendardatabase.h"

#include <gtest/gtest.h>

#include "datastore/tests/layerstestsupport.h"
#include "objectmodel/items/event.h"
#include "objectmodel/items/groupstemplates.h"
#include "objectmodel/items/task.h"
#include "objectmodel/recurrence/twtimezone.h"

namespace {

using namespace layertest;

using CalendarDatabaseTest = DatabaseTest;

TEST_F(CalendarDatabaseTest, ANewFileGetsTheBootstrapResourceStoredWithoutRights) {
    TwStorageContainer& resources = db->GetResources();
    ASSERT_EQ(resources.GetCount(), 1u);
    auto* admin = static_cast<TwResource*>(resources.FindByUid(u"admin"));
    ASSERT_NE(admin, nullptr);
    EXPECT_EQ(admin->IsSuperAdministrator, 1) << "set in memory";
    EXPECT_TRUE(admin->Login.IsEmpty());
    EXPECT_TRUE(admin->Password.IsEmpty());
    EXPECT_EQ(db->GetTimeZones().GetCount(), 0u);

    Reopen();
    admin = static_cast<TwResource*>(db->GetResources().FindByUid(u"admin"));
    ASSERT_NE(admin, nullptr) << "stored";
    EXPECT_EQ(admin->IsSuperAdministrator, 0) << "never stored";
    EXPECT_EQ(admin->IsAdministrator, 0);
    EXPECT_EQ(admin->MayRemoveForeignItems, 0);
    EXPECT_EQ(db->GetResources().GetCount(), 1u);
}

TEST_F(CalendarDatabaseTest, AFileWithResourcesGetsNoBootstrapResource) {
    AddUser(u"ann");
    ASSERT_TRUE(db->GetResources().Remove(*db->GetResources().FindByUid(u"admin"), true));
    Reopen();
    EXPECT_EQ(db->GetResources().GetCount(), 1u);
    EXPECT_EQ(db->GetResources().FindByUid(u"admin"), nullptr);
    EXPECT_NE(db->GetResources().FindByUid(u"ann"), nullptr);
}

TEST_F(CalendarDatabaseTest, ContainersByBaseNameAndCalendar) {
    AddUser(u"ann");
    AddUser(u"bob");
    struct Row {
        const char16_t* base;
        const char16_t* calendar;
        const TwObjectClass* cls;  // null: no container
    } rows[] = {
        {u"Resources", u"", TwResource::StaticClass()},
        {u"TimeZones", u"", TwTimeZone::StaticClass()},
        {u"Groups", u"", TwGroup::StaticClass()},
        {u"Resources", u"ann", nullptr},
        {u"TimeZones", u"ann", nullptr},
        {u"Groups", u"ann", nullptr},
        {u"Events", u"", nullptr},
        {u"Tasks", u"", nullptr},
        {u"Events", u"ann", TwEvent::StaticClass()},
        {u"Tasks", u"ann", TwTask::StaticClass()},
        {u"Templates", u"ann", TwTemplate::StaticClass()},
        {u"EventTemplates", u"ann", TwEvent::StaticClass()},
        {u"TaskTemplates", u"ann", TwTask::StaticClass()},
        {u"Attachments", u"ann", nullptr},
        {u"Events", u"nobody", nullptr},
        {u"events", u"ann", nullptr},
        {u"Unknown", u"ann", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(ZepString(row.base).ToUtf8() + "/" + ZepString(row.calendar).ToUtf8());
        TwStorageContainer* c = db->GetContainer(row.base, row.calendar);
        if (!row.cls) {
            EXPECT_EQ(c, nullptr);
            continue;
        }
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->GetObjectClass(), row.cls);
        EXPECT_EQ(db->GetContainer(row.base, row.calendar), c) << "the same container again";
    }
    EXPECT_NE(db->GetContainer(u"Events", u"ann"), db->GetContainer(u"Events", u"bob"));
}

TEST_F(CalendarDatabaseTest, CalendarsAreSeparateSubStoragesThatSurviveReopening) {
    AddUser(u"ann");
    AddUser(u"bob");
    TwStorageContainer* ann = db->GetContainer(u"Events", u"ann");
    TwSequence values = Values({{u"Uid", Text(u"e1")}, {u"Title", Text(u"Lunch")}});
    ann->PrepareValues(values);
    ASSERT_NE(ann->Insert(values), nullptr);
    EXPECT_EQ(db->GetContainer(u"Events", u"bob")->GetCount(), 0u);

    Reopen();
    ASSERT_EQ(db->GetContainer(u"Events", u"ann")->GetCount(), 1u);
    EXPECT_EQ(static_cast<TwEvent*>(db->GetContainer(u"Events", u"ann")->FindByUid(u"e1"))->Title,
              u"Lunch");
    EXPECT_EQ(db->GetContainer(u"Events", u"bob")->GetCount(), 0u);
    EXPECT_EQ(db->GetContainer(u"Tasks", u"ann")->GetCount(), 0u);

    int error = 0;
    auto file = std::make_shared<StorageFile>();
    ASSERT_EQ(file->Open(CalendarPath().ToUtf8(), kStorageRead), kStorageOk);
    auto data = file->OpenStorage("data", kStorageRead, error);
    ASSERT_EQ(error, kStorageOk);
    auto annEvents = data->OpenStorage("annEvents", kStorageRead, error);
    ASSERT_EQ(error, kStorageOk);
    EXPECT_TRUE(annEvents->HasStream("5", error));
    EXPECT_EQ(error, kStorageOk);
}

TEST_F(CalendarDatabaseTest, ARemovedResourceStillNamesItsCalendar) {
    AddUser(u"ann");
    ASSERT_TRUE(db->GetResources().Remove(*db->GetResources().FindByUid(u"ann"), true));
    EXPECT_NE(db->GetContainer(u"Events", u"ann"), nullptr);
    Reopen();
    EXPECT_EQ(db->GetContainer(u"Events", u"ann"), nullptr);
}

}  // namespace
