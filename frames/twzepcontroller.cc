/*
 * Answers the desktop on behalf of a window it does not own. Queries that need the window first
 * ask the token for the frame and return null once it is gone, so the desktop may hold the
 * controller longer than the window lives. Dispatches come from the frame tree wrapped in their
 * bridges, data services from the frame's connection and settings from the root frame's option
 * sets.
 */
#include "frames/twzepcontroller.h"

#include "datastore/defaultuiconfig.h"
#include "datastore/twmanager.h"
#include "frames/twzepbridge.h"
#include "objectmodel/propertyset.h"
#include "options/viewoptionsets.h"

TwZepController::TwZepController(TwRef<TwAliveToken<TwFrame>> window, ZepRef<DeskFrame> frame)
    : window_(std::move(window)), frame_(std::move(frame)) {}

ZepInterface* TwZepController::QueryInterface(uint32_t id) {
    if (id == kZepIdController || id == kZepIdComponent) {
        DeskController* face = this;
        face->Acquire();
        return face;
    }
    if (id == kZepIdWindowServices) {
        DeskWindowServices* face = this;
        face->Acquire();
        return face;
    }
    return ZepObject::QueryInterface(id);
}

ZepRef<ZepInterface> TwZepController::CreateDataService() {
    TwFrame* frame = window_ ? window_->Get() : nullptr;
    // The connection is null when the server was missing or the login failed, so a living window
    // may still have no data service.
    if (!frame || !frame->GetConnection())
        return nullptr;
    return ZepRef<TwService>::Make(frame->GetConnection());
}

ZepRef<ZepPropertySetFace> TwZepController::GetUIConfiguration() {
    TwFrame* frame = window_ ? window_->Get() : nullptr;
    TwViewOptionSets* sets = frame ? frame->GetRoot()->GetViewOptionSets() : nullptr;
    if (!sets || !sets->GetEnvironment())
        return nullptr;
    return TwMakeUIConfigurationAdapter(*sets->GetEnvironment());
}

void TwZepController::Dispose() {
    if (frame_) {
        for (const char16_t* bar : {u"_tool:_objectbar", u"_tool:_menubar"}) {
            if (ZepRef<DeskDispatch> d = frame_->QueryDispatch({}, bar, 0))
                d->Dispatch({}, {});
        }
    }
    // The walk works on a copy: a listener may remove itself.
    std::vector<ZepRef<DeskEventListener>> listeners = listeners_;
    // The copy also holds a reference to each listener, so none is freed during the walk.
    for (size_t i = listeners.size(); i-- > 0;)
        listeners[i]->Disposing();
}

// Duplicates are kept: a listener added twice is told twice and needs two removals.
void TwZepController::AddEventListener(const ZepRef<DeskEventListener>& listener) {
    if (listener)
        listeners_.push_back(listener);
}

void TwZepController::RemoveEventListener(const ZepRef<DeskEventListener>& listener) {
    for (size_t i = listeners_.size(); i-- > 0;) {
        if (listeners_[i] == listener) {
            listeners_.erase(listeners_.begin() + static_cast<ptrdiff_t>(i));
            return;
        }
    }
}

ZepRef<DeskDispatch> TwZepController::QueryDispatch(const ZepString& url, const ZepString& target,
                                                    uint32_t) {
    TwFrame* frame = window_ ? window_->Get() : nullptr;
    if (!frame)
        return nullptr;
    // The caller's search flags are ignored: the search covers parents and subtree whatever was
    // asked.
    TwDispatch* dispatch =
        frame->QueryDispatch(TwDispatchRequest{url, target, kTwSearchParents | kTwSearchSubtree});
    return dispatch ? ZepRef<DeskDispatch>(dispatch->GetZepBridge()->GetFace()) : nullptr;
}

std::vector<ZepRef<DeskDispatch>> TwZepController::QueryDispatches(
    const std::vector<DeskDispatchDescriptor>& descriptors) {
    // Sized up front, so each answer stands at its descriptor's index although the walk runs
    // backwards; it is null where no dispatch was found.
    std::vector<ZepRef<DeskDispatch>> answers(descriptors.size());
    for (size_t i = descriptors.size(); i-- > 0;)
        answers[i] =
            QueryDispatch(descriptors[i].Url, descriptors[i].FrameName, descriptors[i].SearchFlags);
    return answers;
}
