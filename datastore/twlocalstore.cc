/*
 * Creates data views on the local calendar database and logs them in. The views share one login
 * guard, and a failed first fill is only reported on standard error: the view is returned all the
 * same. Login uses the entry's credentials or, without a login name, the first suitable
 * administrator among the stored resources.
 */
#include "datastore/twlocalstore.h"

#include <cstdio>
#include <memory>

#include "datastore/calendardatabase.h"
#include "datastore/loginguard.h"
#include "datastore/scheduledataview.h"
#include "datastore/twmodule.h"
#include "objectmodel/items/resource.h"
#include "objectmodel/storagecontainer.h"
#include "options/calendarserverpath.h"
#include "remote/remoteexceptions.h"

namespace {

// The first administrator with a login, walking the stored resources in their order.
ZepString OwnerUid(TwCalendarDatabase& database) {
    // Without a cursor or a match the result is empty. The Uid is returned by value, so it
    // outlives the cursor.
    std::unique_ptr<TwContainerCursor> cursor = database.GetResources().OpenCursor(nullptr);
    while (cursor && cursor->HasMore()) {
        auto* user = dynamic_cast<TwResource*>(cursor->Next());
        if (user && !user->Removed && user->IsAdministrator && !user->Login.IsEmpty() &&
            user->Uid != TwCalendarDatabase::kBootstrapUid)
            return user->Uid;
    }
    return {};
}

}  // namespace

ZepRef<XRemoteScheduleDataView> TwNewLocalDataView(const TwRef<TwCalendarDatabase>& database) {
    // Made on the first call and kept, so failed logins on one view count for the guard of all.
    static const auto guard = [] {
        auto g = std::make_shared<TwLoginGuard>();
        // Password checks run with the user-interface lock let go: the desktop and the other
        // peers are not held up behind logins.
        g->SetUnlockedRunner([](const std::function<void()>& work) {
            // The destructor takes the lock back at the depth saved in levels, even when work
            // throws.
            struct Relock {
                uint32_t levels = 0;
                ~Relock() { TwUiLockCallback(3, &levels, nullptr); }
            } relock;
            TwUiLockCallback(2, &relock.levels, nullptr);
            work();
        });
        return g;
    }();
    ZepRef<ScheduleDataView> view = ScheduleDataView::Create(database, guard);
    switch (view->GetBootstrapResult()) {
        case TwBootstrapResult::kMissingDefault:
            std::fprintf(stderr,
                         "the new calendar was not filled: no default calendar (defcal.txt)\n");
            break;
        case TwBootstrapResult::kFailed:
            std::fprintf(stderr, "the new calendar was not filled: defcal.txt could not be read\n");
            break;
        case TwBootstrapResult::kNoLoginUser:
            std::fprintf(stderr, "defcal.txt names no user with a login\n");
            break;
        default:
            break;
    }
    return ZepRef<XRemoteScheduleDataView>(view.Get());
}

void TwLoginLocalView(XRemoteScheduleDataView& view, const TwCalendarServerPath& entry) {
    if (!entry.Login.IsEmpty()) {
        view.login(entry.Login, entry.Password);
        return;
    }
    // Only a ScheduleDataView with a database can open without a login name; any other view is
    // refused.
    auto* local = dynamic_cast<ScheduleDataView*>(&view);
    if (!local || !local->GetDatabase())
        throw AccessDeniedException(u"login refused");
    local->LoginTrusted(OwnerUid(*local->GetDatabase()));
}
