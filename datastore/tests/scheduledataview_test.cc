#include "datastore/tests/dataviewtestsupport.h"

namespace viewtest {
namespace {

TEST_F(DataViewTest, NewCalendarIsFilledOnceFromTheDefaultCalendar) {
    ZepRef<ScheduleDataView> view = View();
    EXPECT_EQ(view->GetBootstrapResult(), TwBootstrapResult::kImported);
    EXPECT_EQ(db->GetTimeZones().GetCount(), 2u);
    ASSERT_NE(Resource(u"anna"), nullptr);
    EXPECT_TRUE(TwIsPasswordHash(Resource(u"anna")->Password)) << "stored as its hash";
    ASSERT_NE(Resource(u"admin"), nullptr);
    EXPECT_TRUE(Resource(u"admin")->Removed);
    EXPECT_NE(db->GetContainer(u"Events", u"anna")->FindByUid(u"welcome"), nullptr);

    Open();
    const size_t resources = db->GetResources().GetCount();
    EXPECT_EQ(View()->GetBootstrapResult(), TwBootstrapResult::kNotNeeded);
    EXPECT_EQ(db->GetResources().GetCount(), resources);
}

TEST_F(DataViewTest, BootstrapResourceCannotLogIn) {
    ZepRef<ScheduleDataView> view = View();
    EXPECT_THROW(view->login(u"admin", u""), AccessDeniedException);
    EXPECT_THROW(view->loginByUid(u"admin", u""), AccessDeniedException);
    EXPECT_THROW(view->LoginTrusted(u"admin"), AccessDeniedException);
    EXPECT_FALSE(view->IsLoggedIn());
    view->login(u"anna", u"anna-secret");
    EXPECT_EQ(view->GetUserUid(), ZepString(u"anna"));
}

}  // namespace
}  // namespace viewtest
