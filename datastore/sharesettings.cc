#include "datastore/sharesettings.h"

#include <arpa/inet.h>

#include <cstdlib>

#include "datastore/twmodule.h"
#include "options/options.h"
#include "platform/zep/zepconnection.h"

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
    auto acceptor = pobj::AcceptConnections(url, std::move(registry), TwUiLockCallback);
    if (!acceptor)
        error = "cannot listen on " + url;
    return acceptor;
}

std::shared_ptr<ZepBridge> TwConnectShare(const std::string& url, std::string& error) {
    std::shared_ptr<ZepBridge> bridge;
    pobj::ConnectRemote(bridge, url, TwUiLockCallback);
    if (!bridge)
        error = "cannot reach " + url;
    return bridge;
}
