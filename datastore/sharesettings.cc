#include "datastore/sharesettings.h"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>

#include "datastore/filelocations.h"
#include "datastore/twmodule.h"
#include "options/options.h"
#include "platform/zep/zepconnection.h"
#include "platform/zep/zeptls.h"

namespace {

namespace fs = std::filesystem;

std::string Setting(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string ConfigFile(const char16_t* name) {
    return TwConfigFilePath(ZepString(name)).ToUtf8();
}

// "host" and "host:port" of "zep://host:port".
std::string HostOf(const std::string& url) {
    constexpr std::string_view scheme = "zep://";
    if (url.rfind(scheme, 0) != 0)
        return {};
    const std::string rest = url.substr(scheme.size());
    return rest.substr(0, rest.rfind(':'));
}

std::string PlaceOf(const std::string& url) {
    constexpr std::string_view scheme = "zep://";
    return url.rfind(scheme, 0) == 0 ? url.substr(scheme.size()) : url;
}

// The servers reached before: "host:port fingerprint" lines.
std::map<std::string, std::string> ReadKnownShares(const std::string& file) {
    std::map<std::string, std::string> known;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string place, fingerprint;
        if (fields >> place >> fingerprint)
            known[place] = fingerprint;
    }
    return known;
}

bool WriteKnownShares(const std::string& file, const std::map<std::string, std::string>& known) {
    const std::string partial = file + ".new";
    {
        std::ofstream out(partial, std::ios::trunc);
        for (const auto& [place, fingerprint] : known)
            out << place << ' ' << fingerprint << '\n';
        if (!out.flush())
            return false;
    }
    chmod(partial.c_str(), 0600);
    std::error_code ec;
    fs::rename(partial, file, ec);
    return !ec;
}

}  // namespace

TwShareSettings TwGetShareSettings() {
    TwShareSettings settings;
    if (std::string address = Setting("TIDE_SHARE_ADDRESS"); !address.empty())
        settings.address = address;
    settings.forceTls = Setting("TIDE_SHARE_TLS") == "1";
    settings.certificateFile = Setting("TIDE_SHARE_CERT");
    settings.keyFile = Setting("TIDE_SHARE_KEY");
    if (settings.certificateFile.empty())
        settings.certificateFile = ConfigFile(u"share.crt");
    if (settings.keyFile.empty())
        settings.keyFile = ConfigFile(u"share.key");
    return settings;
}

void TwApplyHostShareRequest() {
    if (Setting("TIDE_SERVE") != "1")
        return;
    TwOptions& options = TwOptions::Get();
    TwCalendarServerPath* local = options.FindCalendarServer(ZepString());
    if (!local) {
        local = static_cast<TwCalendarServerPath*>(
            options.CalendarServers.InsertNew(options.CalendarServers.GetLength()));
        local->Uid = ZepString();
    }
    local->ShareCalendar = 1;
    if (const std::string port = Setting("TIDE_SHARE_PORT"); !port.empty()) {
        const long value = std::strtol(port.c_str(), nullptr, 10);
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

bool TwShareNeedsTls(const TwShareSettings& settings, const std::string& host) {
    return settings.forceTls || !TwIsLoopbackAddress(host);
}

std::string TwShareUrl(const TwShareSettings& settings, uint16_t port) {
    return "zep://" + settings.address + ":" + std::to_string(port);
}

std::shared_ptr<ZepAcceptor> TwOpenShareAcceptor(const TwShareSettings& settings, uint16_t port,
                                                 std::shared_ptr<ZepObjectRegistry> registry,
                                                 std::string& error) {
    const std::string url = TwShareUrl(settings, port);
    ZepSettings transport;
    if (TwShareNeedsTls(settings, settings.address)) {
        std::error_code ec;
        if (!fs::exists(settings.certificateFile, ec) && !fs::exists(settings.keyFile, ec) &&
            !ZepMakeSelfSignedCertificate(settings.certificateFile, settings.keyFile, "tidewell",
                                          error))
            return nullptr;
        transport.tls = ZepTlsContext::Server(settings.certificateFile, settings.keyFile, error);
        if (!transport.tls)
            return nullptr;
    }
    auto acceptor = ZepAcceptor::Open(url, std::move(registry), TwUiLockCallback, transport);
    if (!acceptor)
        error = "cannot listen on " + url;
    return acceptor;
}

std::shared_ptr<ZepBridge> TwConnectShare(const std::string& url, std::string& error) {
    const TwShareSettings settings = TwGetShareSettings();
    ZepSettings transport;
    bool changed = false;
    if (TwShareNeedsTls(settings, HostOf(url))) {
        const std::string place = PlaceOf(url);
        const std::string file = ConfigFile(u"known-shares");
        transport.tls =
            ZepTlsContext::Client([place, file, &changed](const std::string& fingerprint) {
                std::map<std::string, std::string> known = ReadKnownShares(file);
                auto it = known.find(place);
                if (it == known.end()) {
                    // First contact: this is the server's key from now on.
                    known[place] = fingerprint;
                    return WriteKnownShares(file, known);
                }
                changed = it->second != fingerprint;
                return !changed;
            });
        if (!transport.tls) {
            error = "TLS is not available";
            return nullptr;
        }
    }
    std::shared_ptr<ZepBridge> bridge = ZepBridge::Connect(url, TwUiLockCallback, transport);
    if (!bridge) {
        error = changed
                    ? "the server at " + url + " presents another certificate than before: refused"
                    : "cannot reach " + url;
        if (changed)
            std::fprintf(stderr, "%s\n", error.c_str());
    }
    return bridge;
}
