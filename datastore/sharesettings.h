// Where the local calendar is shared and how peers reach shared calendars. The share binds to
// the configured address (loopback unless TIDE_SHARE_ADDRESS names another IPv4 address or "*"
// for every interface) and the entry's SharePort.
//
// Logins never cross a network in the clear: a share bound beyond loopback, and a connection to
// a share beyond loopback, run over TLS (TIDE_SHARE_TLS=1 forces it on loopback too). The share
// presents the certificate and key of TIDE_SHARE_CERT and TIDE_SHARE_KEY (share.crt and
// share.key in the configuration folder), a self-signed pair made on first use. A client keeps
// the fingerprint of each server it reached (known-shares in the configuration folder) on first
// connect and refuses a server whose certificate changed since.
//
//   TwShareSettings settings = TwGetShareSettings();
//   auto acceptor = TwOpenShareAcceptor(settings, 4243, registry, error);
//   auto bridge = TwConnectShare("zep://10.0.0.5:4243", error);   // over TLS, pinned
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class ZepAcceptor;
class ZepBridge;
class ZepObjectRegistry;

struct TwShareSettings {
    std::string address = "127.0.0.1";
    bool forceTls = false;
    std::string certificateFile;  // empty: share.crt in the configuration folder
    std::string keyFile;          // empty: share.key there
};

TwShareSettings TwGetShareSettings();
// The host's request to publish the local calendar (deskhost --serve sets TIDE_SERVE, and
// TIDE_SHARE_PORT when it names a port): the options' local entry shares, in memory only.
void TwApplyHostShareRequest();
// True for 127.0.0.0/8 and "localhost".
bool TwIsLoopbackAddress(const std::string& address);
// Whether a share on, or a connection to, `host` runs over TLS.
bool TwShareNeedsTls(const TwShareSettings& settings, const std::string& host);
// "zep://" + address + ":" + port.
std::string TwShareUrl(const TwShareSettings& settings, uint16_t port);

// Listens for the registry's names under the user-interface lock; null with `error` set when
// nothing can listen there or the certificate cannot be had.
std::shared_ptr<ZepAcceptor> TwOpenShareAcceptor(const TwShareSettings& settings, uint16_t port,
                                                 std::shared_ptr<ZepObjectRegistry> registry,
                                                 std::string& error);
// Connects to a shared calendar's URL; null with `error` set when it cannot be reached or its
// server's certificate is not the one seen before.
std::shared_ptr<ZepBridge> TwConnectShare(const std::string& url, std::string& error);
