// TwTopFrame: the root of one window's frame tree. It connects to the calendar-server entry
// of its environment, keeps the window's view option sets, answers the window-wide commands
// and turns the clipboard keys into commands. The standalone frame and the task frame derive
// from it.
#pragma once

#include <memory>

#include "datastore/twcalendarserver.h"
#include "frames/twframe.h"
#include "objectmodel/twref.h"
#include "options/environment.h"

class TwCalendarServer;
class TwEnvironmentOptions;

class TwTopFrame : public TwFrame {
  public:
    // A configured environment (not owned).
    TwTopFrame(TwEnvironmentOptions* environment, TwRef<TwCalendarServer> server);
    // A temporary environment made for this window alone (owned by its option sets).
    TwTopFrame(std::unique_ptr<TwEnvironmentOptions> temporary, TwRef<TwCalendarServer> server);
    // The temporary environment when one is given, else the configured one.
    TwTopFrame(std::unique_ptr<TwEnvironmentOptions> temporary, TwEnvironmentOptions* environment,
               TwRef<TwCalendarServer> server);
    // Saves the option sets without force, then frees them.
    ~TwTopFrame() override;

    void Dispatch(const ZepString& url) override;
    TwDispatch* QueryDispatch(const TwDispatchRequest& request) override;
    long HandleEvent(const TwWindowEvent& event) override;
    bool IsTopLevel() const override { return true; }
    TwViewOptionSets* GetViewOptionSets() override { return sets_.get(); }
    virtual void CreateStatusIndicator() {}
    const TwRef<TwCalendarServer>& GetServer() const { return server_; }

  private:
    TwRef<TwCalendarServer> server_;
    std::unique_ptr<TwViewOptionSets> sets_;
};

// The logged-in data view of a running server; null without a server or when refused.
ZepRef<XRemoteScheduleDataView> TwConnectCalendarServer(TwCalendarServer* server);
