// A new calendar file in a fresh temporary folder whose default calendar is the fixture
// tests/data/defcal.txt (users anna, an administrator, and ben; zones utc and cet; one event
// of anna's, 09:00 to 10:00 in cet), views on it, and helpers to build updates, for the tests
// of the data view. The file's times are universal time: its import runs without a view zone.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "datastore/defaultcalendar.h"
#include "datastore/loginguard.h"
#include "datastore/passwordhash.h"
#include "datastore/scheduledataview.h"
#include "datastore/tests/queriestestsupport.h"
#include "exchange/textobject/textobjects.h"
#include "platform/base/storagefile.h"
#include "remote/remoteexceptions.h"

namespace viewtest {

using namespace querytest;

class FixedLocator final : public TwDefaultCalendarLocator {
  public:
    explicit FixedLocator(ZepString path) : path_(std::move(path)) {}
    ZepString GetDefaultCalendarPath() const override { return path_; }

  private:
    ZepString path_;
};

inline ZepString FixturePath(const char* name = "defcal.txt") {
    return ZepString::FromUtf8(std::string(TIDE_DATAVIEW_TEST_DATA) + "/" + name);
}

// One update record.
inline TwPropertySetUpdate Update(uint16_t type, const ZepString& uid,
                                  std::initializer_list<NamedValue> values = {}) {
    TwPropertySetUpdate u;
    u.Type = type;
    u.Uid = uid;
    for (const NamedValue& e : values)
        TwAddPropertyValue(u.Values, e.name, e.value);
    return u;
}
inline TwSequence Updates(std::initializer_list<TwPropertySetUpdate> list) {
    TwSequence s(TwPropertySetUpdate::StaticClass());
    for (const TwPropertySetUpdate& u : list)
        s.InsertCopy(s.GetLength(), &u);
    return s;
}
// The Uids an answer names, in order.
inline std::vector<std::string> UidsOf(const TwSequence& answer) {
    std::vector<std::string> out;
    for (size_t i = 0; i < answer.GetLength(); ++i)
        out.push_back(answer.At<TwPropertySetUpdate>(i).Uid.ToUtf8());
    return out;
}

class DataViewTest : public testing::Test {
  protected:
    ManualClock clock{DateTime{CalDate(2026, 6, 1), ClockTime(9, 0)}, 1'000'000};
    ScopedClock useClock{clock};

    void SetUp() override {
        RegisterAll();
        TwRegisterTextObjectClasses();
        dir_ = std::filesystem::temp_directory_path() /
               ("dataview-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        Open();
    }
    void TearDown() override {
        db = nullptr;
        std::filesystem::remove_all(dir_);
    }

    ZepString CalendarPath() const { return ZepString::FromUtf8((dir_ / "schedule.cal").string()); }
    void Open(const ZepString& defcal = FixturePath()) {
        db = nullptr;
        db = TwOpenCalendarDatabase(CalendarPath(), std::make_unique<FixedLocator>(defcal));
    }
    // A view of `user` (empty: not logged in), sharing the test's login guard.
    ZepRef<ScheduleDataView> View(const ZepString& user = ZepString(),
                                  const ZepString& peer = u"peer") {
        ZepRef<ScheduleDataView> view = ScheduleDataView::Create(db, guard, peer);
        if (!user.IsEmpty())
            view->LoginTrusted(user);
        return view;
    }

    bool HasMarker() const {
        int error = kStorageOk;
        const bool marked = db->GetStorage()->HasStream(kTwBootstrapMarker, error);
        EXPECT_EQ(error, kStorageOk);
        return marked;
    }

  public:
    TwResource* Resource(const ZepString& uid) {
        return dynamic_cast<TwResource*>(db->GetResources().FindByUid(uid));
    }

    std::filesystem::path dir_;
    TwRef<TwCalendarDatabase> db;
    std::shared_ptr<TwLoginGuard> guard = std::make_shared<TwLoginGuard>();
};

}  // namespace viewtest
