// A free loopback port for tests that start a server or a host process on one.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <random>

namespace loopbackport_detail {

inline bool CanListenOn(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return free;
}

}  // namespace loopbackport_detail

// A loopback port nobody listens on right now. It is drawn below the kernel's ephemeral range:
// a port from that range can be handed to some other test's outgoing connection between this
// probe and the server's bind, which is what made host-starting tests fail now and then.
inline uint16_t FreeLoopbackPort() {
    unsigned low = 32768;
    if (std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range"); range)
        range >> low;
    constexpr unsigned kFirst = 10000;
    if (low > kFirst + 1000) {
        std::minstd_rand random(static_cast<unsigned>(
            getpid() ^ std::chrono::steady_clock::now().time_since_epoch().count()));
        std::uniform_int_distribution<unsigned> pick(kFirst, low - 1);
        for (int attempt = 0; attempt < 64; ++attempt) {
            const auto port = static_cast<uint16_t>(pick(random));
            if (loopbackport_detail::CanListenOn(port))
                return port;
        }
    }
    // No room below the range: let the kernel choose.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}
