// TwAppDispatcher: the module-wide command handler no window owns. ".zep:tw/quit" asks every
// top window's component whether it may close, and closes them all and ends the application
// only when all agree; a component URL opens a new standalone window. The same singleton
// carries the autostart link, an Internet-shortcut file that makes the desktop open
// ".component:tw/initialize" when it starts.
#pragma once

#include <filesystem>

#include "frames/twdispatch.h"

class TwAppDispatcher final : public TwDispatcher {
  public:
    ~TwAppDispatcher() override;
    TwDispatch* QueryDispatch(const TwDispatchRequest& request) override;
    // ".zep:tw/quit" runs from the event loop: the menu item that chose it belongs to a window
    // the quit destroys.
    void Dispatch(const ZepString& url) override;
    // The quit's work: false when a component refused to close.
    bool Quit();

  private:
    long OnQuit(void*);
    uint32_t pendingQuit_ = 0;
};

// Made on first use; TwDestroyAppDispatcher at module end.
TwAppDispatcher* TwGetAppDispatcher();
void TwDestroyAppDispatcher();

namespace TwAutostartLink {
// "Tidewell.url" in the host's start-up folder: the XDG autostart folder
// ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart), never the working directory.
std::filesystem::path Path();
bool Exists();
void SetEnabled(bool on);
}  // namespace TwAutostartLink
