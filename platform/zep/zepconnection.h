// Connections of the remote component model over TCP.
//
// ZepBridge is the client side: it connects to "zep://host:port" and resolves names that the
// peer publishes. ZepObjectRegistry holds published names (each with a factory that answers a
// new object for a resolve), ZepAcceptor listens on "zep://*:port" (every interface) or
// "zep://127.0.0.1:port" (loopback; port 0 picks a free one) and serves every connection it
// accepts from the registry.
//
// Each connection has one reader thread; incoming calls run under the lock callback given to
// the bridge or acceptor (operation 0 before, 1 after; it must allow the thread that waits in
// an outgoing call to take it again, as call-backs to that thread run under it too). One-way
// calls run one after the other on a thread of their own, in arrival order. When a connection
// closes, every reference its peer held is released.
//
//   auto registry = std::make_shared<ZepObjectRegistry>();
//   registry->Register("quendral.schedule.DataView", factory);
//   auto acceptor = ZepAcceptor::Open("zep://127.0.0.1:0", registry, nullptr);
//   auto bridge = ZepBridge::Connect("zep://127.0.0.1:" + port, nullptr);
//   ZepInterfacePair view = bridge->Resolve("quendral.schedule.DataView", uik);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/zep/zepvalues.h"

// Operation 0 takes the host's lock, 1 releases it; the two pointers are not used.
using ZepLockCallback = bool (*)(int32_t operation, void*, void*);

struct ZepSettings {
    int connectTimeoutMs = 10000;
    int callTimeoutMs = 120000;               // 0: wait for ever
    uint32_t maxFrameBytes = 16u << 20;       // larger frames close the connection
    size_t maxQueuedOneWayBytes = 64u << 20;  // beyond it the reader waits for the receiver
};

class ZepConnection;

class ZepObjectRegistry {
  public:
    // Answers an acquired pair of the requested interface, or the null pair.
    using Factory = std::function<ZepInterfacePair(const ZepUik& uik)>;

    void Register(std::string name, Factory factory);
    // Ends the publication: no name resolves any more.
    void Dispose();
    ZepInterfacePair Create(std::string_view name, const ZepUik& uik);

  private:
    std::mutex mutex_;
    bool disposed_ = false;
    std::unordered_map<std::string, Factory> factories_;
};

class ZepBridge {
  public:
    // Null when the URL is not a zep URL or the peer cannot be reached within the connect
    // time-out.
    static std::shared_ptr<ZepBridge> Connect(std::string_view url, ZepLockCallback lock,
                                              const ZepSettings& settings = {});
    explicit ZepBridge(std::shared_ptr<ZepConnection> connection);
    ~ZepBridge();

    // The published object as an acquired pair of the interface, or the null pair when the
    // name is not published or the object lacks the interface. Transport failures throw
    // ZepSystemException.
    ZepInterfacePair Resolve(std::string_view name, const ZepUik& uik);
    bool IsClosed() const;
    // Closes the connection and waits for its threads.
    void Close();

  private:
    std::shared_ptr<ZepConnection> connection_;
};

class ZepAcceptor {
  public:
    // Null when the URL is not a zep URL or nothing can listen on it.
    static std::shared_ptr<ZepAcceptor> Open(std::string_view url,
                                             std::shared_ptr<ZepObjectRegistry> registry,
                                             ZepLockCallback lock,
                                             const ZepSettings& settings = {});
    ZepAcceptor(int listenFd, std::shared_ptr<ZepObjectRegistry> registry, ZepLockCallback lock,
                const ZepSettings& settings);
    ~ZepAcceptor();

    uint16_t Port() const { return port_; }
    // Connections still open.
    size_t ConnectionCount();
    // Stops listening and closes every connection.
    void Close();

  private:
    void AcceptLoop();

    int listenFd_;
    int wakePipe_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::shared_ptr<ZepObjectRegistry> registry_;
    ZepLockCallback lock_;
    ZepSettings settings_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<ZepConnection>> connections_;
    std::thread thread_;
    bool closed_ = false;
};

namespace pobj {

// The object runtime's names for the same operations.
inline void ConnectRemote(std::shared_ptr<ZepBridge>& out, std::string_view url,
                          ZepLockCallback lock) {
    out = ZepBridge::Connect(url, lock);
}
inline std::shared_ptr<ZepObjectRegistry> CreateObjectRegistry() {
    return std::make_shared<ZepObjectRegistry>();
}
inline std::shared_ptr<ZepAcceptor> AcceptConnections(std::string_view url,
                                                      std::shared_ptr<ZepObjectRegistry> registry,
                                                      ZepLockCallback lock) {
    return ZepAcceptor::Open(url, std::move(registry), lock);
}
inline void RegistryDispose(ZepObjectRegistry& registry) {
    registry.Dispose();
}

}  // namespace pobj
