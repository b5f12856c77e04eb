// Going online and offline, the data view's side of the frames' ".zep:tw/online" command: a
// data view that is online goes offline at once; otherwise a posted job hands it a conflict
// callback (goOnline) on the next turn of the user-interface loop and, while the dispatcher
// still exists, lets it announce the state again. The client data view is never online and
// ignores both, so the command only re-announces its state.
//
//   TwDispatchOnline(view, dispatcher.alive_.Token());      // the dispatcher's Dispatch
//   state.Value = TwIsOnline(view); state.Enabled = true;   // its GetState
#pragma once

#include <cstdint>

#include "objectmodel/alivetoken.h"
#include "remote/interfaces.h"

inline constexpr const char16_t* kTwOnlineCommand = u".zep:tw/online";

// What the frame's dispatcher offers the job: the announcement of the command's state.
class TwOnlineAnnouncer {
  public:
    virtual void AnnounceOnline() = 0;

  protected:
    ~TwOnlineAnnouncer() = default;
};

// Answers 2 to every conflict.
class TwSynchronizeCallback final : public ZepImplementation<XSynchronizeCallback> {
  public:
    int16_t querySynchronizeConflict(const ZepString&, const ZepString&, const ZepString&,
                                     int16_t) override {
        return 2;
    }
};

// False for a view without the online face.
bool TwIsOnline(const ZepRef<XRemoteScheduleDataView>& view);
// Goes offline now, or posts the job that goes online; the caller announces the state after.
void TwDispatchOnline(const ZepRef<XRemoteScheduleDataView>& view,
                      TwRef<TwAliveToken<TwOnlineAnnouncer>> announcer);
