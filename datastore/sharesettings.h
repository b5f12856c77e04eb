// Where the local calendar is shared and how peers reach shared calendars. The share binds to
// the configured address (loopback unless TIDE_SHARE_ADDRESS names another IPv4 address or "*"
// for every interface) and the entry's SharePort. Logins never cross a network in the clear:
// until the transport is encrypted, a share or a connection beyond loopback is refused.
//
//   TwShareSettings settings = TwGetShareSettings();
//   auto acceptor = TwOpenShareAcceptor(settings, 4243, registry, error);
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class ZepAcceptor;
class ZepBridge;
class ZepObjectRegistry;

struct TwShareSettings {
    std::string address = "127.0.0.1";
};

TwShareSettings TwGetShareSettings();
// The host's request to publish the local calendar (deskhost --serve sets TIDE_SERVE, and
// TIDE_SHARE_PORT when it names a port): the options' local entry shares, in memory only.
void TwApplyHostShareRequest();
// True for 127.0.0.0/8 and "localhost".
bool TwIsLoopbackAddress(const std::string& address);
// "zep://" + address + ":" + port.
std::string TwShareUrl(const TwShareSettings& settings, uint16_t port);

// Listens for the registry's names under the user-interface lock; null with `error` set when
// nothing can listen there.
std::shared_ptr<ZepAcceptor> TwOpenShareAcceptor(const TwShareSettings& settings, uint16_t port,
                                                 std::shared_ptr<ZepObjectRegistry> registry,
                                                 std::string& error);
// Connects to a shared calendar's URL; null with `error` set when it cannot be reached.
std::shared_ptr<ZepBridge> TwConnectShare(const std::string& url, std::string& error);
