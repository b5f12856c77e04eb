/*
 * Both entry points first ask the remote view for its XScheduleDataView interface and treat a
 * missing one as offline; going online is deferred to a job that holds its own references until it
 * runs.
 */
#include "datastore/onlinejob.h"

#include <memory>

#include "objectmodel/jobs/twjob.h"

namespace {

ZepRef<XScheduleDataView> OnlineFace(const ZepRef<XRemoteScheduleDataView>& view) {
    if (!view)
        return nullptr;
    // The cast from the untyped result holds only because the number requested belongs to the same
    // interface.
    return ZepRef<XScheduleDataView>::Adopt(static_cast<XScheduleDataView*>(
        view->QueryInterface(XScheduleDataView::InterfaceNumber())));
}

class TwOnlineJob final : public TwJob {
  public:
    TwOnlineJob(ZepRef<XScheduleDataView> view, TwRef<TwAliveToken<TwOnlineAnnouncer>> announcer)
        : view_(std::move(view)), announcer_(std::move(announcer)) {}

    void Execute() override {
        callback_ = ZepRef<TwSynchronizeCallback>::Make();
        view_->goOnline(ZepRef<XSynchronizeCallback>(callback_.Get()));
        // The token may be null from the start, or its target gone by the time the job runs.
        if (announcer_ && announcer_->Get())
            announcer_->Get()->AnnounceOnline();
    }

  private:
    ZepRef<XScheduleDataView> view_;
    TwRef<TwAliveToken<TwOnlineAnnouncer>> announcer_;
    // Keeps the callback alive beyond the goOnline call, for as long as the job exists.
    ZepRef<TwSynchronizeCallback> callback_;
};

}  // namespace

bool TwIsOnline(const ZepRef<XRemoteScheduleDataView>& view) {
    ZepRef<XScheduleDataView> face = OnlineFace(view);
    return face && face->isOnline();
}

void TwDispatchOnline(const ZepRef<XRemoteScheduleDataView>& view,
                      TwRef<TwAliveToken<TwOnlineAnnouncer>> announcer) {
    ZepRef<XScheduleDataView> face = OnlineFace(view);
    if (!face)
        return;
    if (face->isOnline()) {
        // No job is posted here, so the announcer goes unused.
        face->goOffline();
        return;
    }
    TwPostJob(std::make_unique<TwOnlineJob>(face, std::move(announcer)));
}
