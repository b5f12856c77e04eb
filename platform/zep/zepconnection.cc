#include "platform/zep/zepconnection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/zep/zepconnectionimpl.h"
#include "platform/zep/zepexception.h"
#include "platform/zep/zepruntime.h"

namespace {

struct ZepUrl {
    std::string host;
    uint16_t port = 0;
};

// "zep://host:port"; false for anything else.
bool ParseUrl(std::string_view url, ZepUrl& out) {
    constexpr std::string_view kScheme = "zep://";
    if (!url.starts_with(kScheme))
        return false;
    url.remove_prefix(kScheme.size());
    size_t colon = url.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == url.size() ||
        url.size() - colon - 1 > 5)
        return false;
    uint32_t port = 0;
    for (char c : url.substr(colon + 1)) {
        if (c < '0' || c > '9')
            return false;
        port = port * 10 + static_cast<uint32_t>(c - '0');
    }
    if (port > 65535)
        return false;
    out.host = std::string(url.substr(0, colon));
    out.port = static_cast<uint16_t>(port);
    return true;
}

void SetNoDelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Connects within the time-out; -1 on failure.
int ConnectTcp(const ZepUrl& url, int timeoutMs) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string port = std::to_string(url.port);
    if (url.host == "*" || getaddrinfo(url.host.c_str(), port.c_str(), &hints, &found) != 0)
        return -1;
    int result = -1;
    for (addrinfo* a = found; a && result < 0; a = a->ai_next) {
        int fd = socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            continue;
        int rc = connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, timeoutMs) == 1) {
                int error = 0;
                socklen_t length = sizeof error;
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
                rc = error == 0 ? 0 : -1;
            }
        }
        if (rc == 0) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            SetNoDelay(fd);
            result = fd;
        } else {
            close(fd);
        }
    }
    freeaddrinfo(found);
    return result;
}

uint32_t LoadU32(const uint8_t* b) {
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

}  // namespace

void ZepPendingException::Clear() {
    if (kind == Kind::kTyped && record && !value.empty())
        record->init(value.data(), nullptr, kZepDestroy);
    kind = Kind::kNone;
    record = nullptr;
    value.clear();
    text.clear();
}

ZepConnection::ZepConnection(int fd, ZepLockCallback lock,
                             std::shared_ptr<ZepObjectRegistry> registry,
                             const ZepSettings& settings)
    : fd_(fd), lock_(lock), registry_(std::move(registry)), settings_(settings) {}

ZepConnection::~ZepConnection() {
    Close();
    for (std::thread* t : {&reader_, &syncWorker_, &oneWayWorker_}) {
        if (!t->joinable())
            continue;
        if (t->get_id() == std::this_thread::get_id())
            t->detach();  // the last reference went with this thread's own work
        else
            t->join();
    }
    close(fd_);
}

void ZepConnection::Start() {
    auto self = shared_from_this();
    reader_ = std::thread([self] { self->ReaderLoop(); });
    syncWorker_ = std::thread([self] { self->SyncLoop(); });
    oneWayWorker_ = std::thread([self] { self->OneWayLoop(); });
}

void ZepConnection::Close() {
    std::lock_guard lock(mutex_);
    if (closed_)
        return;
    closed_ = true;
    shutdown(fd_, SHUT_RDWR);
    for (auto& [id, waiter] : waiters_)
        waiter->cv.notify_all();
    syncCv_.notify_all();
    oneWayCv_.notify_all();
    oneWaySpaceCv_.notify_all();
}

void ZepConnection::Shutdown() {
    Close();
    for (std::thread* t : {&reader_, &syncWorker_, &oneWayWorker_}) {
        if (!t->joinable() || t->get_id() == std::this_thread::get_id())
            continue;
        // With a lock callback the caller may hold the host's lock that a served call still
        // waits for: the threads then finish on their own (they hold the connection).
        if (lock_)
            t->detach();
        else
            t->join();
    }
}

bool ZepConnection::IsClosed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

void ZepConnection::WithLock(int operation) {
    if (lock_)
        lock_(operation, nullptr, nullptr);
}

bool ZepConnection::Send(std::vector<uint8_t>& frame) {
    pzep::FinishFrame(frame);
    std::lock_guard lock(writeMutex_);
    size_t sent = 0;
    while (sent < frame.size()) {
        ssize_t n =
            send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A peer that does not read for a whole call time-out is stalled.
            pollfd p{fd_, POLLOUT, 0};
            int timeout = settings_.callTimeoutMs > 0 ? settings_.callTimeoutMs : -1;
            if (poll(&p, 1, timeout) == 1 && !(p.revents & (POLLERR | POLLHUP)))
                continue;
        }
        Close();
        return false;
    }
    return true;
}

bool ZepConnection::Transact(std::vector<uint8_t>& frame, uint32_t requestId, uint64_t chain,
                             std::vector<uint8_t>& replyBody, std::string& failure) {
    Waiter waiter;
    waiter.chain = chain;
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            failure = "connection closed";
            return false;
        }
        waiters_[requestId] = &waiter;
        chainWaiters_[chain].push_back(&waiter);
    }
    bool sent = Send(frame);
    std::unique_lock lock(mutex_);
    bool timedOut = false;
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(settings_.callTimeoutMs);
    while (sent && !waiter.done && !closed_) {
        if (!waiter.incoming.empty()) {
            std::vector<uint8_t> body = std::move(waiter.incoming.front());
            waiter.incoming.pop_front();
            lock.unlock();
            Serve(body);
            lock.lock();
            continue;
        }
        if (settings_.callTimeoutMs <= 0) {
            waiter.cv.wait(lock);
        } else if (waiter.cv.wait_until(lock, deadline) == std::cv_status::timeout &&
                   !waiter.done && waiter.incoming.empty()) {
            timedOut = true;
            break;
        }
    }
    waiters_.erase(requestId);
    auto& stack = chainWaiters_[chain];
    std::erase(stack, &waiter);
    if (stack.empty())
        chainWaiters_.erase(chain);
    // Call-backs that came too late for this waiter are served like any new call.
    for (auto& body : waiter.incoming)
        syncQueue_.push_back(std::move(body));
    if (!waiter.incoming.empty())
        syncCv_.notify_one();
    if (waiter.done) {
        replyBody = std::move(waiter.reply);
        return true;
    }
    failure = timedOut ? "call timed out" : "connection closed";
    return false;
}

bool ZepConnection::ReadFull(uint8_t* data, size_t size, bool withinFrame) {
    size_t got = 0;
    while (got < size) {
        // Between frames a connection may be idle for ever; inside one, a peer that stops
        // sending for a whole call time-out is stalled.
        if ((withinFrame || got > 0) && settings_.callTimeoutMs > 0) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, settings_.callTimeoutMs) != 1)
                return false;
        }
        ssize_t n = recv(fd_, data + got, size - got, 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

void ZepConnection::ReaderLoop() {
    for (;;) {
        uint8_t header[kZepFrameLengthBytes];
        if (!ReadFull(header, sizeof header, false))
            break;
        uint32_t length = LoadU32(header);
        if (length == 0 || length > settings_.maxFrameBytes)
            break;  // malformed: this connection only
        std::vector<uint8_t> body(length);
        if (!ReadFull(body.data(), length, true))
            break;
        ZepFrame frame;
        if (!pzep::DecodeFrame(body, frame))
            break;
        Route(std::move(body), frame);
    }
    Close();
}

void ZepConnection::Route(std::vector<uint8_t> body, const ZepFrame& frame) {
    std::unique_lock lock(mutex_);
    switch (frame.kind) {
        case ZepFrameKind::kReply:
        case ZepFrameKind::kException: {
            auto it = waiters_.find(frame.requestId);
            if (it == waiters_.end())
                return;  // the caller gave up
            it->second->reply = std::move(body);
            it->second->done = true;
            it->second->cv.notify_all();
            return;
        }
        case ZepFrameKind::kCall:
        case ZepFrameKind::kResolve: {
            auto it = chainWaiters_.find(frame.chain);
            if (it != chainWaiters_.end() && !it->second.empty()) {
                Waiter* w = it->second.back();
                w->incoming.push_back(std::move(body));
                w->cv.notify_all();
                return;
            }
            syncQueue_.push_back(std::move(body));
            syncCv_.notify_one();
            return;
        }
        case ZepFrameKind::kOneWay:
        case ZepFrameKind::kRelease: {
            oneWaySpaceCv_.wait(lock, [&] {
                return closed_ || oneWayBytes_ == 0 ||
                       oneWayBytes_ + body.size() <= settings_.maxQueuedOneWayBytes;
            });
            oneWayBytes_ += body.size();
            oneWayQueue_.push_back(std::move(body));
            oneWayCv_.notify_one();
            return;
        }
    }
}

void ZepConnection::SyncLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        syncCv_.wait(lock, [&] { return closed_ || !syncQueue_.empty(); });
        if (closed_)
            break;
        std::vector<uint8_t> body = std::move(syncQueue_.front());
        syncQueue_.pop_front();
        lock.unlock();
        Serve(body);
        lock.lock();
    }
    syncQueue_.clear();
}

void ZepConnection::OneWayLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        oneWayCv_.wait(lock, [&] { return closed_ || !oneWayQueue_.empty(); });
        if (oneWayQueue_.empty())
            break;  // closed and everything that arrived delivered
        std::vector<uint8_t> body = std::move(oneWayQueue_.front());
        oneWayQueue_.pop_front();
        lock.unlock();
        Serve(body);
        lock.lock();
        oneWayBytes_ -= body.size();
        oneWaySpaceCv_.notify_all();
    }
    lock.unlock();
    ReleaseAllExports();
}

void ZepConnection::Serve(const std::vector<uint8_t>& body) {
    ZepFrame frame;
    if (!pzep::DecodeFrame(body, frame))
        return;
    switch (frame.kind) {
        case ZepFrameKind::kCall:
        case ZepFrameKind::kOneWay:
            ServeCall(frame);
            return;
        case ZepFrameKind::kResolve:
            ServeResolve(frame);
            return;
        case ZepFrameKind::kRelease:
            ServeRelease(frame);
            return;
        default:
            return;
    }
}

namespace {

// Runs served code with the call's chain and call record as the thread's own.
class ServingScope {
  public:
    ServingScope(uint64_t chain, ZepIncomingCall* call);
    ~ServingScope();

  private:
    uint64_t savedChain_;
    ZepIncomingCall* savedCall_;
};

ServingScope::ServingScope(uint64_t chain, ZepIncomingCall* call)
    : savedChain_(pzep::ServedChain()), savedCall_(pzep::CurrentIncomingCall()) {
    pzep::ServedChain() = chain;
    pzep::CurrentIncomingCall() = call;
}

ServingScope::~ServingScope() {
    pzep::ServedChain() = savedChain_;
    pzep::CurrentIncomingCall() = savedCall_;
}

}  // namespace

void ZepConnection::ServeCall(const ZepFrame& frame) {
    const bool oneWay = frame.kind == ZepFrameKind::kOneWay;
    ZepInterfacePair pair;
    ZepDispatchFunction dispatch = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto it = exports_.find(frame.objectNumber);
        if (it != exports_.end()) {
            pair = it->second.pair;
            dispatch = it->second.dispatch;
            pair.vmt->acquire(pair.object);  // kept alive for the call
        }
    }
    if (!dispatch) {
        if (!oneWay)
            SendRuntimeError(frame.requestId, "no such object");
        return;
    }
    ZepIncomingCall call;
    call.connection = this;
    call.requestId = frame.requestId;
    call.oneWay = oneWay;
    ZepStream stream(this, frame.payload);
    stream.SetCall(&call);
    pzep::BeginFrame(stream, ZepFrame{.kind = ZepFrameKind::kReply, .requestId = frame.requestId});
    int handled = 0;
    {
        ServingScope scope(frame.chain, &call);
        WithLock(0);
        try {
            handled = dispatch(&pair, frame.methodIndex, stream);
        } catch (...) {
            handled = -1;
        }
        pair.vmt->release(pair.object);
        WithLock(1);
    }
    if (stream.Failed() && !call.replied) {
        Close();  // arguments that do not fit their table: a malformed frame
        return;
    }
    if (!oneWay && !call.replied)
        SendRuntimeError(frame.requestId, handled == 0 ? "unknown method" : "call not answered");
}

void ZepConnection::ServeResolve(const ZepFrame& frame) {
    ZepObjectId id;
    const ZepMethodTable* vmt = nullptr;
    ZepDispatchFunction dispatch = nullptr;
    if (registry_ && pzep::FindInterface(frame.uik, &vmt, &dispatch) && dispatch) {
        ServingScope scope(frame.chain, nullptr);
        WithLock(0);
        ZepInterfacePair pair;
        try {
            pair = registry_->Create(frame.name, frame.uik);
        } catch (...) {
            pair = {};
        }
        if (!pair.IsNull()) {
            id = Export(pair, dispatch);
            pair.vmt->release(pair.object);
        }
        WithLock(1);
    }
    ZepStream reply;
    pzep::BeginFrame(reply, ZepFrame{.kind = ZepFrameKind::kReply, .requestId = frame.requestId});
    pzep::MarshalValue(reply, &id, kZepTypeObjectId, nullptr, kZepMarshal);
    Send(reply.Output());
}

void ZepConnection::ServeRelease(const ZepFrame& frame) {
    ZepInterfacePair pair;
    uint32_t count = 0;
    {
        std::lock_guard lock(mutex_);
        auto it = exports_.find(frame.objectNumber);
        if (it == exports_.end())
            return;
        ExportEntry& entry = it->second;
        count = std::min(frame.count, entry.sent);
        entry.sent -= count;
        pair = entry.pair;
        if (entry.sent == 0) {
            exportIndex_.erase({pair.object, entry.dispatch});
            exports_.erase(it);
        }
    }
    WithLock(0);
    for (uint32_t i = 0; i < count; ++i)
        pair.vmt->release(pair.object);
    WithLock(1);
}

void ZepConnection::SendRuntimeError(uint32_t requestId, std::string_view text) {
    ZepStream s;
    pzep::BeginFrame(s, ZepFrame{.kind = ZepFrameKind::kException,
                                 .requestId = requestId,
                                 .name = "zep.RuntimeException"});
    s.WriteString(text);
    Send(s.Output());
}

void ZepConnection::ReleaseAllExports() {
    std::unordered_map<uint32_t, ExportEntry> exports;
    {
        std::lock_guard lock(mutex_);
        exports.swap(exports_);
        exportIndex_.clear();
    }
    if (exports.empty())
        return;
    WithLock(0);
    for (auto& [number, entry] : exports) {
        for (uint32_t i = 0; i < entry.sent; ++i)
            entry.pair.vmt->release(entry.pair.object);
    }
    WithLock(1);
}

ZepObjectId ZepConnection::Export(const ZepInterfacePair& pair, ZepDispatchFunction dispatch) {
    std::lock_guard lock(mutex_);
    ZepObjectId id;
    id.words[1] = kZepIdSender;
    auto key = std::make_pair(pair.object, dispatch);
    auto it = exportIndex_.find(key);
    uint32_t number;
    if (it != exportIndex_.end()) {
        number = it->second;
    } else {
        number = nextExport_++;
        exportIndex_[key] = number;
        exports_[number] = ExportEntry{pair, dispatch, 0};
    }
    exports_[number].sent++;
    pair.vmt->acquire(pair.object);
    id.words[0] = number;
    return id;
}

ZepInterfacePair ZepConnection::FindExport(uint32_t number) {
    std::lock_guard lock(mutex_);
    auto it = exports_.find(number);
    if (it == exports_.end())
        return {};
    it->second.pair.vmt->acquire(it->second.pair.object);
    return it->second.pair;
}

ZepInterfacePair ZepConnection::Bind(uint32_t number, const ZepMethodTable* vmt) {
    std::lock_guard lock(mutex_);
    auto key = std::make_pair(number, vmt);
    auto it = imports_.find(key);
    if (it != imports_.end()) {
        ZepRemoteObject* existing = it->second;
        uint32_t c = existing->count.load();
        while (c != 0 && !existing->count.compare_exchange_weak(c, c + 1)) {
        }
        if (c != 0) {
            existing->received++;
            return {existing, vmt};
        }
    }
    auto* object = new ZepRemoteObject;
    object->connection = shared_from_this();
    object->number = number;
    object->vmt = vmt;
    imports_[key] = object;
    return {object, vmt};
}

void ZepConnection::DropImport(ZepRemoteObject* object) {
    uint32_t received = 0;
    {
        std::lock_guard lock(mutex_);
        auto it = imports_.find({object->number, object->vmt});
        if (it != imports_.end() && it->second == object)
            imports_.erase(it);
        received = object->received;
        if (closed_)
            return;
    }
    ZepStream s;
    pzep::BeginFrame(
        s, ZepFrame{
               .kind = ZepFrameKind::kRelease, .objectNumber = object->number, .count = received});
    Send(s.Output());
}

// --- registry, bridge, acceptor ---

void ZepObjectRegistry::Register(std::string name, Factory factory) {
    std::lock_guard lock(mutex_);
    factories_[std::move(name)] = std::move(factory);
}

void ZepObjectRegistry::Dispose() {
    std::lock_guard lock(mutex_);
    disposed_ = true;
    factories_.clear();
}

ZepInterfacePair ZepObjectRegistry::Create(std::string_view name, const ZepUik& uik) {
    Factory factory;
    {
        std::lock_guard lock(mutex_);
        auto it = factories_.find(std::string(name));
        if (disposed_ || it == factories_.end())
            return {};
        factory = it->second;
    }
    return factory(uik);
}

std::shared_ptr<ZepBridge> ZepBridge::Connect(std::string_view url, ZepLockCallback lock,
                                              const ZepSettings& settings) {
    ZepUrl parsed;
    if (!ParseUrl(url, parsed))
        return nullptr;
    int fd = ConnectTcp(parsed, settings.connectTimeoutMs);
    if (fd < 0)
        return nullptr;
    auto connection = std::make_shared<ZepConnection>(fd, lock, nullptr, settings);
    connection->Start();
    return std::make_shared<ZepBridge>(std::move(connection));
}

ZepBridge::ZepBridge(std::shared_ptr<ZepConnection> connection)
    : connection_(std::move(connection)) {}

ZepBridge::~ZepBridge() {
    Close();
}

bool ZepBridge::IsClosed() const {
    return connection_->IsClosed();
}

void ZepBridge::Close() {
    connection_->Shutdown();
}

ZepInterfacePair ZepBridge::Resolve(std::string_view name, const ZepUik& uik) {
    const ZepMethodTable* vmt = nullptr;
    ZepDispatchFunction dispatch = nullptr;
    if (!pzep::FindInterface(uik, &vmt, &dispatch) || !vmt)
        return {};
    uint32_t requestId = connection_->NextRequestId();
    uint64_t chain = pzep::CurrentChain();
    ZepStream request;
    pzep::BeginFrame(request, ZepFrame{.kind = ZepFrameKind::kResolve,
                                       .requestId = requestId,
                                       .chain = chain,
                                       .uik = uik,
                                       .name = name});
    std::vector<uint8_t> reply;
    std::string failure;
    if (!connection_->Transact(request.Output(), requestId, chain, reply, failure))
        throw ZepSystemException(ZepString::FromUtf8(failure));
    ZepFrame frame;
    ZepObjectId id;
    if (!pzep::DecodeFrame(reply, frame) || frame.kind != ZepFrameKind::kReply)
        throw ZepSystemException(u"resolve refused");
    ZepStream in(connection_.get(), frame.payload);
    pzep::MarshalValue(in, &id, kZepTypeObjectId, nullptr, kZepUnmarshal);
    if (in.Failed() || id.IsNull())
        return {};
    return connection_->Bind(id.words[0], vmt);
}

std::shared_ptr<ZepAcceptor> ZepAcceptor::Open(std::string_view url,
                                               std::shared_ptr<ZepObjectRegistry> registry,
                                               ZepLockCallback lock, const ZepSettings& settings) {
    ZepUrl parsed;
    if (!ParseUrl(url, parsed))
        return nullptr;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(parsed.port);
    if (parsed.host == "*") {
        address.sin_addr.s_addr = htonl(INADDR_ANY);
    } else if (parsed.host == "localhost") {
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    } else if (inet_pton(AF_INET, parsed.host.c_str(), &address.sin_addr) != 1) {
        return nullptr;
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 64) != 0) {
        close(fd);
        return nullptr;
    }
    return std::make_shared<ZepAcceptor>(fd, std::move(registry), lock, settings);
}

ZepAcceptor::ZepAcceptor(int listenFd, std::shared_ptr<ZepObjectRegistry> registry,
                         ZepLockCallback lock, const ZepSettings& settings)
    : listenFd_(listenFd), registry_(std::move(registry)), lock_(lock), settings_(settings) {
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &length);
    port_ = ntohs(bound.sin_port);
    if (pipe2(wakePipe_, O_CLOEXEC) != 0)
        wakePipe_[0] = wakePipe_[1] = -1;
    thread_ = std::thread([this] { AcceptLoop(); });
}

ZepAcceptor::~ZepAcceptor() {
    Close();
    close(listenFd_);
    for (int fd : wakePipe_) {
        if (fd >= 0)
            close(fd);
    }
}

void ZepAcceptor::AcceptLoop() {
    for (;;) {
        pollfd p[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        int n = poll(p, wakePipe_[0] >= 0 ? 2 : 1, 1000);
        if (n < 0 && errno != EINTR)
            return;
        {
            std::lock_guard lock(mutex_);
            if (closed_)
                return;
        }
        if (n <= 0 || !(p[0].revents & POLLIN))
            continue;
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        SetNoDelay(fd);
        auto connection = std::make_shared<ZepConnection>(fd, lock_, registry_, settings_);
        connection->Start();
        std::lock_guard lock(mutex_);
        std::erase_if(connections_, [](const auto& c) { return c->IsClosed(); });
        connections_.push_back(std::move(connection));
    }
}

size_t ZepAcceptor::ConnectionCount() {
    std::lock_guard lock(mutex_);
    size_t open = 0;
    for (const auto& c : connections_)
        open += c->IsClosed() ? 0 : 1;
    return open;
}

void ZepAcceptor::Close() {
    std::vector<std::shared_ptr<ZepConnection>> connections;
    {
        std::lock_guard lock(mutex_);
        if (closed_ && !thread_.joinable())
            return;
        closed_ = true;
        connections.swap(connections_);
    }
    if (wakePipe_[1] >= 0) {
        char c = 0;
        [[maybe_unused]] ssize_t n = write(wakePipe_[1], &c, 1);
    }
    if (thread_.joinable())
        thread_.join();
    for (auto& c : connections)
        c->Shutdown();
}
