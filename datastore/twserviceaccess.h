// The host's remote service access, served by the module: the schedule manager published on a
// loopback port to peers that present the per-user token of the token file (their resolves
// use the token-qualified name, platform/desk/serviceaccess.h). A peer without the token
// resolves nothing.
//
//   auto access = TwServiceAccess::Open(4242, u"/home/u/.config/tidewell/twaccess.token");
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/obj/zepstring.h"
#include "platform/zep/zepconnection.h"

class TwServiceAccess {
  public:
    // Null, with `error` set, when the token file cannot be read or nothing can listen on the
    // port. Port 0 picks a free one.
    static std::unique_ptr<TwServiceAccess> Open(uint16_t port, const ZepString& tokenPath,
                                                 std::string& error);
    TwServiceAccess(std::shared_ptr<ZepObjectRegistry> registry,
                    std::shared_ptr<ZepAcceptor> acceptor);
    ~TwServiceAccess();
    TwServiceAccess(const TwServiceAccess&) = delete;
    TwServiceAccess& operator=(const TwServiceAccess&) = delete;

    uint16_t Port() const { return acceptor_->Port(); }

  private:
    std::shared_ptr<ZepObjectRegistry> registry_;
    std::shared_ptr<ZepAcceptor> acceptor_;
};
