// The frame loader: how the desktop opens schedule windows by URL. CreateLoader accepts
// component URLs that name an environment or a calendar (and the plain combined view); the
// loader's Load picks the environment, connects to its configured calendar-server entry,
// checks that the calendar exists, builds the task frame with its frame set inside the
// desktop frame, hands the URL to the frame tree and the controller to the desktop, and loads
// the window's tool bars. A host without desktop frames gets a standalone window instead.
//
// URLs come from outside (bookmarks, links): they are parsed as argument lists, never searched
// as text, and `serveruid` only chooses among the configured server entries.
#pragma once

#include "platform/desk/deskframe.h"

class TwFrameLoader final : public ZepObject, public DeskFrameLoader {
  public:
    ZEP_OBJECT_FACES
    ZepInterface* QueryInterface(uint32_t id) override;
    void Load(const ZepRef<DeskFrame>& frame, const ZepString& url,
              const std::vector<DeskNamedValue>& arguments,
              const ZepRef<DeskLoadListener>& listener) override;
    void Cancel() override {}

  private:
    ~TwFrameLoader() override = default;
};

// Starts the module; a new loader for an accepted URL, else null.
ZepRef<TwFrameLoader> TwCreateLoader(const ZepString& url);
bool TwLoaderAcceptsUrl(const ZepString& url);
// Whether the URL names a view: its component is the combined view or an item form.
bool TwIsViewUrl(const ZepString& url);
