// Connections of the remote component model over TCP.
//
// ZepBridge is the client side: it connects to "zep://host:port" and resolves names that the
// peer publishes. ZepObjectRegistry holds published names (each with a factory that answers a
// new object for a resolve), ZepAcceptor listens on "zep://*:port" (every interface) or
// "zep://127.0.0.1:port" (loopback; port 0 picks a free one) and serves every connection it
// accepts from the registry. A port outside 1..65535 is refused, never cut to 16 bits. An
// acceptor closes at once a connection beyond its cap or one that would take one of the last
// few descriptors the process may open, and backs off while accepting fails for want of them.
//
// One reactor thread reads the frames of every connection of the process as they arrive, and
// a small pool of worker threads serves them: an idle connection has no thread of its own.
// Incoming calls run under the lock callback given to the bridge or acceptor (operation 0
// before, 1 after; it must allow the thread that waits in an outgoing call to take it again,
// as call-backs to that thread run under it too). A connection serves its calls one at a time
// and its one-way calls one after the other in arrival order; a call-back to a thread blocked
// in a call on it runs on that thread. When a connection closes, every reference its peer held
// is released. With a TLS context in the settings (zeptls.h) every connection is encrypted.
//
//   auto registry = std::make_shared<ZepObjectRegistry>();
//   registry->Register("example.Service", factory);
//   auto acceptor = ZepAcceptor::Open("zep://127.0.0.1:0", registry, nullptr);
//   auto bridge = ZepBridge::Connect("zep://127.0.0.1:" + port, nullptr);
//   ZepInterfacePair service = bridge->Resolve("example.Service", uik);
#pragma once

#include <atomic>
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

// Operation 0 takes the host's lock, 1 releases it; the two pointers are not used by them.
// Operation 2 lets go of every level the calling thread holds and stores how many in the
// uint32_t the first pointer names (0 when it holds none); operation 3 takes back as many
// levels as that uint32_t says. A callback that answers false to 2 must not be held by a
// thread that closes a bridge or acceptor, which waits for the calls still being served.
using ZepLockCallback = bool (*)(int32_t operation, void*, void*);

class ZepTlsContext;

struct ZepSettings {
    // Connecting; an accepted connection that has not sent its first whole frame by then is
    // dropped.
    int connectTimeoutMs = 10000;
    int callTimeoutMs = 120000;          // 0: wait for ever; also the longest pause inside a frame
    uint32_t maxFrameBytes = 16u << 20;  // larger frames close the connection
    // Bytes read and not yet served on one connection, and on all connections of an acceptor:
    // beyond them reading waits until served calls make room. Replies to a caller waiting on
    // the connection are still read, and the first 4 KiB of each frame are always granted, so
    // small calls get through while large frames wait; a frame left waiting for room in the
    // acceptor's budget for a whole call time-out closes its connection.
    size_t maxConnectionBytes = 64u << 20;
    size_t maxTotalBytes = 256u << 20;
    // Connections an acceptor keeps; more are closed at once.
    size_t maxConnections = 4096;
    // Encrypts every connection when set (zeptls.h): an acceptor presents the context's
    // certificate; a bridge goes on only when the context accepts the server's fingerprint.
    std::shared_ptr<ZepTlsContext> tls;
};

class ZepConnection;
struct ZepBudget;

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
    // Bytes read and not yet served over all its connections.
    size_t BufferedBytes() const;
    // Connections closed at once: over the cap, or with too few descriptors left.
    uint64_t RefusedCount() const;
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
    std::shared_ptr<ZepBudget> budget_;
    std::atomic<uint64_t> refused_{0};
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
