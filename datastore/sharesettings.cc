#include "datastore/sharesettings.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <string_view>

#include "datastore/twmodule.h"
#include "options/options.h"
#include "platform/zep/zepconnection.h"

namespace {

// The host of "zep://host:port".
std::string HostOf(const std::string& url) {
    constexpr std::string_view scheme = "zep://";
    if (url.rfind(scheme, 0) != 0)
        return {};
    const std::string rest = url.substr(scheme.size());
    return rest.substr(0, rest.rfind(':'));
}

}  // namespace

TwShareSettings TwGetShareSettings() {
    TwShareSettings settings;
    if (const char* address = std::getenv("TIDE_SHARE_ADDRESS"); address && *address)
        settings.address = address;
    return settings;
}

void TwApplyHostShareRequest() {
    const char* serve = std::getenv("TIDE_SERVE");
    if (!serve || std::string(serve) != "1")
        return;
    TwOptions& options = TwOptions::Get();
    TwCalendarServerPath* local = options.FindCalendarServer(ZepString());
    if (!local) {
        local = static_cast<TwCalendarServerPath*>(
            options.CalendarServers.InsertNew(options.CalendarServers.GetLength()));
        local->Uid = ZepString();
    }
    local->ShareCalendar = 1;
    if (const char* port = std::getenv("TIDE_SHARE_PORT"); port && *port) {
        const long value = std::strtol(port, nullptr, 10);
        if (value > 0 && value <= 65535)
            local->SharePort = static_cast<uint16_t>(value);
    }
}

bool TwIsLoopbackAddress(const std::string& address) {
    if (address == "localhost")
        return true;
    in_addr parsed{};
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1)
        return false;
    return (ntohl(parsed.s_addr) >> 24) == 127;
}

std::string TwShareUrl(const TwShareSettings& settings, uint16_t port) {
    return "zep://" + settings.address + ":" + std::to_string(port);
}

std::shared_ptr<ZepAcceptor> TwOpenShareAcceptor(const TwShareSettings& settings, uint16_t port,
                                                 std::shared_ptr<ZepObjectRegistry> registry,
                                                 std::string& error) {
    const std::string url = TwShareUrl(settings, port);
    // Logins never cross a network in the clear: without an encrypted transport a share stays
    // on loopback.
    if (!TwIsLoopbackAddress(settings.address)) {
        error = "sharing on " + settings.address +
                " needs an encrypted connection, which this build lacks; only loopback is shared";
        return nullptr;
    }
    auto acceptor = pobj::AcceptConnections(url, std::move(registry), TwUiLockCallback);
    if (!acceptor)
        error = "cannot listen on " + url;
    return acceptor;
}

std::shared_ptr<ZepBridge> TwConnectShare(const std::string& url, std::string& error) {
    std::shared_ptr<ZepBridge> bridge;
    if (!TwIsLoopbackAddress(HostOf(url))) {
        error = "cannot reach " + url + " without an encrypted connection, which this build lacks";
        return nullptr;
    }
    pobj::ConnectRemote(bridge, url, TwUiLockCallback);
    if (!bridge)
        error = "cannot reach " + url;
    return bridge;
}
