/*
 * Carries object calls over one TCP connection, with or without TLS. The reactor reads frames in
 * OnReadable, Route sorts them, and they are served by one worker for calls and one for one-way
 * frames, or by a thread already waiting in Transact on the same chain. mutex_ guards the queues,
 * waiters, exports and imports, while writeMutex_ keeps sent frames whole. Closing runs in steps:
 * Close marks it and shuts the socket down, ReaderFinished ends the reading, the one-way worker
 * releases the peer's references, and Shutdown waits for all of that. ZepBridge is the connecting
 * end; ZepAcceptor listens and shares one budget among its connections.
 */
#include "platform/zep/zepconnection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iterator>

#include "platform/zep/zepconnectionimpl.h"
#include "platform/zep/zepexception.h"
#include "platform/zep/zepruntime.h"

namespace {

struct ZepUrl {
    std::string host;
    uint16_t port = 0;
};

// "zep://host:port" with a port of 1..65535 (0 too when listening: any free port); false for
// anything else, a port out of range included (never cut to 16 bits).
bool ParseUrl(std::string_view url, bool listening, ZepUrl& out) {
    constexpr std::string_view kScheme = "zep://";
    if (!url.starts_with(kScheme))
        return false;
    url.remove_prefix(kScheme.size());
    // The last colon splits host from port, so a host text with colons of its own stays in one
    // piece.
    size_t colon = url.rfind(':');
    // At most five digits pass, so the sum below stays under 100000 and cannot overflow. An empty
    // host or an empty port is refused here too.
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == url.size() ||
        url.size() - colon - 1 > 5)
        return false;
    uint32_t port = 0;
    for (char c : url.substr(colon + 1)) {
        if (c < '0' || c > '9')
            return false;
        port = port * 10 + static_cast<uint32_t>(c - '0');
    }
    // Five digits can still be too much: "70000" gets this far and is refused here.
    if (port > 65535 || (port == 0 && !listening))
        return false;
    out.host = std::string(url.substr(0, colon));
    out.port = static_cast<uint16_t>(port);
    return true;
}

// Turns off the kernel's gathering of small writes, which could hold a short frame back until
// earlier data is acknowledged. A failure costs only speed, so the result is not looked at.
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
    // "*" means every local address and so makes sense only to a listener; it is refused before
    // the resolver is asked.
    if (url.host == "*" || getaddrinfo(url.host.c_str(), port.c_str(), &hints, &found) != 0)
        return -1;
    int result = -1;
    for (addrinfo* a = found; a && result < 0; a = a->ai_next) {
        int fd = socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            continue;
        int rc = connect(fd, a->ai_addr, a->ai_addrlen);
        // A non-blocking connect usually answers EINPROGRESS. Writable then means only that the
        // attempt is over, and SO_ERROR tells whether it succeeded. After a time-out rc stays
        // non-zero and the descriptor is closed below.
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
            SetNoDelay(fd);  // stays non-blocking: the reactor reads it
            result = fd;
        } else {
            close(fd);
        }
    }
    freeaddrinfo(found);
    return result;
}

// Little-endian whatever the host's byte order or the alignment of b: bytes 00 01 00 00 give 256.
// Each byte is widened to unsigned first, so that shifting the last one by 24 cannot reach the
// sign bit of an int.
uint32_t LoadU32(const uint8_t* b) {
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

}  // namespace

// A typed exception holds a live value inside raw bytes, so its record destroys it in place before
// the bytes go; clearing them alone would leak what the value owns. Kind kNone makes a second call
// do nothing.
void ZepPendingException::Clear() {
    if (kind == Kind::kTyped && record && !value.empty())
        record->init(value.data(), nullptr, kZepDestroy);
    kind = Kind::kNone;
    record = nullptr;
    value.clear();
    text.clear();
}

namespace {

using Clock = std::chrono::steady_clock;

// A body grows with the bytes that arrive: first by this much, then doubling.
constexpr size_t kFirstChunk = 4096;
// Bytes read from one connection before the reactor turns to the others.
constexpr size_t kReadTurn = 256u << 10;
// Calls of at least this many bytes are served while their frame arrives, once the bytes of
// its header are there.
constexpr size_t kArrivingFrom = 64u << 10;
// A call's fixed fields take 19 bytes (kind 1, request 4, chain 8, object 4, method 2), so they
// lie within these 64 when RouteArriving decodes them.
constexpr size_t kArrivingHead = 64;

// The connection whose queued calls this worker thread serves right now.
thread_local ZepConnection* tServing = nullptr;

// Tells Shutdown that this thread is a worker of the connection and must not wait for itself. The
// earlier mark is put back at the end, so scopes may nest.
class ServingConnection {
  public:
    explicit ServingConnection(ZepConnection* c) : saved_(std::exchange(tServing, c)) {}
    ~ServingConnection() { tServing = saved_; }

  private:
    ZepConnection* saved_;
};

}  // namespace

// Assigning an empty Buffered is how the serving loops give storage and budget back. Drop may wait
// for a body that still arrives, and the reactor needs mutex_ to go on reading, so the loops do
// this with mutex_ released. The source loses its owner, so its bytes are taken off the counts
// once.
ZepConnection::Buffered& ZepConnection::Buffered::operator=(Buffered&& other) noexcept {
    if (this != &other) {
        Drop();
        body_ = std::move(other.body_);
        owner_ = std::exchange(other.owner_, nullptr);
        arrival_ = std::move(other.arrival_);
    }
    return *this;
}

// The body's size and both counters rise together, because Take and Drop later subtract that size.
// An arriving body is counted in OnReadable instead, as its storage has the full size from the
// start.
void ZepConnection::Buffered::Grow(size_t bytes) {
    body_.Resize(body_.size() + bytes);
    if (owner_) {
        owner_->queuedBytes_ += bytes;
        owner_->budget_->bytes += bytes;
    }
}

// Hands a reply's storage to the waiting caller, outside the budgets from then on; it does not
// return to the kept storage. The counts are lowered before the move, since a moved-from body has
// size 0.
ZepBodyBytes ZepConnection::Buffered::Take() {
    if (owner_) {
        if (arrival_)
            owner_->budget_->reserved -= body_.size();  // ended: its bytes are all counted
        std::exchange(owner_, nullptr)->Unbuffer(body_.size());
    }
    return std::move(body_);
}

void ZepConnection::Buffered::Drop() {
    size_t counted = body_.size();
    const bool whole = arrival_ != nullptr;
    if (whole) {
        // The reactor may write into the storage until it ends the body.
        arrival_->AwaitEnd();
        // Only granted bytes were counted, though the storage has the announced size. If a
        // 100000-byte frame breaks off after 8192 granted bytes, reserved falls by 100000 below
        // but the byte counts by 8192.
        counted = arrival_->GrantedBytes();
        arrival_.reset();
    }
    if (!owner_)
        return;
    ZepConnection* owner = std::exchange(owner_, nullptr);
    if (whole)
        owner->budget_->reserved -= body_.size();
    owner->Unbuffer(counted);
    owner->budget_->bodies.Give(std::move(body_));
}

// Only stores its parts. The reactor is joined in Start, because shared_from_this does not work
// before a shared_ptr owns the object. Without a budget from an acceptor the connection makes one
// for itself.
ZepConnection::ZepConnection(int fd, ZepLockCallback lock,
                             std::shared_ptr<ZepObjectRegistry> registry,
                             const ZepSettings& settings, std::shared_ptr<ZepBudget> budget)
    : fd_(fd),
      lock_(lock),
      registry_(std::move(registry)),
      settings_(settings),
      budget_(budget ? std::move(budget) : std::make_shared<ZepBudget>()),
      reactor_(ZepReactor::Shared()) {}

ZepConnection::~ZepConnection() {
    // The reactor and the workers hold the connection while they use it: all are done here.
    {
        std::lock_guard lock(mutex_);
        if (!closed_) {
            closed_ = true;
            shutdown(fd_, SHUT_RDWR);
        }
    }
    // The descriptor is closed only here, when nobody holds the connection any more. Closed
    // earlier, its number could be given to another socket while a thread still polls or writes to
    // it.
    close(fd_);
}

// Call it once, after UseTls: from Add on, the reactor may read at any moment. The fields set here
// must be ready before that.
bool ZepConnection::Start(bool accepted) {
    // Only accepted connections are held to a first frame by Sweep; a bridge may stay silent as
    // long as it likes.
    accepted_ = accepted;
    startedAt_ = lastProgress_ = Clock::now();
    if (!reactor_) {
        std::lock_guard lock(mutex_);
        // Without a reactor nobody would call ReaderFinished, so the end state is set by hand;
        // otherwise Shutdown would wait for ever.
        closed_ = readerDone_ = released_ = true;
        shutdown(fd_, SHUT_RDWR);
        return false;
    }
    reactor_->Add(shared_from_this());
    return true;
}

// Starts the closing without waiting for it, so the reactor and served calls may use it too. It
// takes mutex_ itself, so callers must not hold it. Each waiter has its own condition variable and
// is woken to find closed_ set.
void ZepConnection::Close() {
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return;
        closed_ = true;
        shutdown(fd_, SHUT_RDWR);
        for (auto& [id, waiter] : waiters_)
            waiter->cv.notify_all();
    }
    if (reactor_)
        reactor_->Update(fd_);
}

// After it returns, the reader has ended, the peer's references are released and no worker runs,
// unless a served call of this same connection asked for it.
void ZepConnection::Shutdown() {
    Close();
    if (tServing == this)
        return;  // the served call that closes its own connection cannot wait for itself
    auto done = [&] { return readerDone_ && released_ && !syncRunning_ && !oneWayRunning_; };
    {
        // A first look, so that the host's lock is not given up when there is nothing to wait for.
        // done reads guarded fields and so runs only under mutex_.
        std::lock_guard lock(mutex_);
        if (done())
            return;
    }
    // A served call may wait for the host's lock that this thread holds: let go of it.
    uint32_t levels = 0;
    const bool letGo = lock_ && lock_(2, &levels, nullptr);
    {
        std::unique_lock lock(mutex_);
        idleCv_.wait(lock, done);
    }
    if (letGo)
        lock_(3, &levels, nullptr);
}

bool ZepConnection::IsClosed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

// The state Shutdown waits for. The acceptor forgets a connection only then, since a merely closed
// one may still serve calls and hold references.
bool ZepConnection::IsFinished() const {
    std::lock_guard lock(mutex_);
    return closed_ && readerDone_ && released_ && !syncRunning_ && !oneWayRunning_;
}

// Operations 0 and 1 go around code of served objects. Waits use 2 and 3 directly instead, as
// those need the place where the given-up levels are noted.
void ZepConnection::WithLock(int operation) {
    if (lock_)
        lock_(operation, nullptr, nullptr);
}

// Writes one whole frame under writeMutex_, since replies, calls and releases come from several
// threads and their bytes must not mix. The false answer means that the connection has been
// closed.
bool ZepConnection::Send(std::vector<uint8_t>& frame) {
    pzep::FinishFrame(frame);
    std::lock_guard lock(writeMutex_);
    size_t sent = 0;
    while (sent < frame.size()) {
        ssize_t n =
            tls_ ? tls_->Write(frame.data() + sent, frame.size() - sent)
                 : send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A peer that does not read for a whole call time-out is stalled.
            pollfd p{fd_, POLLOUT, 0};
            // Without a call time-out poll waits without limit, which is what -1 asks of it.
            int timeout = settings_.callTimeoutMs > 0 ? settings_.callTimeoutMs : -1;
            if (poll(&p, 1, timeout) == 1 && !(p.revents & (POLLERR | POLLHUP)))
                continue;
        }
        // After part of a frame the peer could not tell where the next one begins, so the whole
        // connection ends and not just this call.
        Close();
        return false;
    }
    return true;
}

// Sends a request and waits for its reply, serving calls of the same chain on this thread
// meanwhile. If we call the peer in chain 77 and it calls back in chain 77 before answering, Route
// puts that call into incoming; served here, it lets the peer finish. On false, failure holds the
// reason and replyBody is untouched.
bool ZepConnection::Transact(std::vector<uint8_t>& frame, uint32_t requestId, uint64_t chain,
                             ZepBodyBytes& replyBody, std::string& failure) {
    Waiter waiter;
    waiter.chain = chain;
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            failure = "connection closed";
            return false;
        }
        // Registered before sending: the reply may arrive before Send returns, and Route throws
        // away a reply that finds no waiter.
        waiters_[requestId] = &waiter;
        // Nested calls of one chain stack up here, and Route gives call-backs to the last,
        // innermost one.
        chainWaiters_[chain].push_back(&waiter);
    }
    // Reading may have stopped for want of room; the reply must still come through.
    if (paused_)
        reactor_->Update(fd_);
    bool sent = Send(frame);
    std::unique_lock lock(mutex_);
    bool timedOut = false;
    // One deadline for the whole call, set once the frame is out. Time spent serving call-backs
    // counts against it.
    auto deadline = Clock::now() + std::chrono::milliseconds(settings_.callTimeoutMs);
    while (sent && !waiter.done && !closed_) {
        if (!waiter.incoming.empty()) {
            // Moved out before unlocking, because Route may add to the deque while this body is
            // served.
            Buffered body = std::move(waiter.incoming.front());
            waiter.incoming.pop_front();
            lock.unlock();
            Serve(body);
            body = Buffered();
            lock.lock();
            continue;
        }
        if (settings_.callTimeoutMs <= 0) {
            waiter.cv.wait(lock);
        } else if (waiter.cv.wait_until(lock, deadline) == std::cv_status::timeout &&
                   !waiter.done && waiter.incoming.empty()) {
            // Given up only when neither the reply nor a call-back came in the same moment as the
            // time-out.
            timedOut = true;
            break;
        }
    }
    // The waiter lives on this stack, so both entries that point to it must go before any return.
    waiters_.erase(requestId);
    auto& stack = chainWaiters_[chain];
    std::erase(stack, &waiter);
    if (stack.empty())
        chainWaiters_.erase(chain);
    // Call-backs that came too late for this waiter are served like any new call.
    if (!waiter.incoming.empty()) {
        for (auto& body : waiter.incoming)
            syncQueue_.push_back(std::move(body));
        waiter.incoming.clear();
        KickSync();
    }
    // Looked at before the failure texts: a reply that came in just before the connection closed
    // still counts.
    if (waiter.done) {
        replyBody = std::move(waiter.reply);
        return true;
    }
    failure = timedOut ? "call timed out" : "connection closed";
    return false;
}

// Reads frames piece by piece: the length bytes, then the body. headerGot_, length_ and bodyGot_
// keep the place between calls, so a frame may be split anywhere. kWait means the socket is
// drained or the turn is used up, kPause that there is no room, kFinish that the connection is
// closed.
ZepReadResult ZepConnection::OnReadable() {
    if (IsClosed())
        return ZepReadResult::kFinish;
    size_t turn = 0;
    // Bytes the TLS session already decrypted do not wake the socket again: read them now.
    while (turn < kReadTurn || (tls_ && tls_->Pending())) {
        uint8_t* into;
        size_t room;
        // Never asks for more than the rest of the length, so no body byte is read before it is
        // known where it belongs.
        if (headerGot_ < kZepFrameLengthBytes) {
            into = header_ + headerGot_;
            room = kZepFrameLengthBytes - headerGot_;
        } else {
            // The bytes granted so far. An arriving body needs its own count, since the size of
            // its storage is already the full length.
            const size_t counted = arrival_ ? granted_ : body_.Body().size();
            if (bodyGot_ == counted) {
                // Room for what may come next, never the whole announced length at once. The
                // first chunk of a frame is always granted, so small calls get through while
                // large frames wait; beyond it the budgets hold.
                size_t want = std::min<size_t>(length_ - bodyGot_, std::max(kFirstChunk, bodyGot_));
                if (bodyGot_ > 0) {
                    size_t room = Room();
                    if (room == 0 && StaysPaused())
                        return ZepReadResult::kPause;
                    // Room can be 0 here when StaysPaused lets reading go on, for instance because
                    // a thread waits for a reply. The growth then goes ahead uncut, as a want of 0
                    // would bring no progress.
                    if (room > 0)
                        want = std::min(want, room);
                }
                if (arrival_) {
                    // The storage holds the whole body already: only the count grows.
                    granted_ += want;
                    queuedBytes_ += want;
                    budget_->bytes += want;
                    arrival_->Granted(granted_);
                } else {
                    body_.Grow(want);
                }
            }
            if (arrival_) {
                into = arrivingBytes_ + bodyGot_;
                room = granted_ - bodyGot_;
            } else {
                into = body_.Body().data() + bodyGot_;
                room = body_.Body().size() - bodyGot_;
            }
        }
        ssize_t n = tls_ ? tls_->Read(into, room) : recv(fd_, into, room, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return ZepReadResult::kWait;
        // 0 is the end of the stream. A frame half read is given up later by ReaderFinished.
        if (n <= 0) {
            Close();
            return ZepReadResult::kFinish;
        }
        turn += static_cast<size_t>(n);
        lastProgress_ = Clock::now();
        if (headerGot_ < kZepFrameLengthBytes) {
            headerGot_ += static_cast<size_t>(n);
            if (headerGot_ < kZepFrameLengthBytes)
                continue;
            // The length counts the body alone, without these four bytes.
            length_ = LoadU32(header_);
            if (length_ == 0 || length_ > settings_.maxFrameBytes) {
                Close();  // malformed: this connection only
                return ZepReadResult::kFinish;
            }
            // Small bodies take fresh storage; larger ones the kept storage of served frames,
            // which they still only use (and count) as their bytes arrive.
            bodyGot_ = 0;
            if (!ReadArriving())
                body_ = Buffered(
                    this, length_ > kFirstChunk ? budget_->bodies.Take(length_) : ZepBodyBytes());
            continue;
        }
        bodyGot_ += static_cast<size_t>(n);
        if (arrival_) {
            // Published after the bytes are in place, as the serving thread reads up to this count
            // without further checks.
            arrival_->Arrived(bodyGot_);
            if (!routed_ && bodyGot_ >= kArrivingHead && bodyGot_ < length_)
                RouteArriving();
            if (bodyGot_ == length_) {
                arrival_->End();
                arrival_.reset();
                // A routed frame is already with its worker, so only the reader's place is reset.
                // One that was not routed, such as a large reply, is complete now and goes on
                // below like any small body.
                if (routed_) {
                    routed_ = false;
                    headerGot_ = 0;
                    firstFrame_ = true;
                    if (StaysPaused())
                        return ZepReadResult::kPause;
                    continue;
                }
            }
        }
        if (bodyGot_ < length_) {
            if (StaysPaused())
                return ZepReadResult::kPause;
            continue;
        }
        // Reset before StaysPaused is asked, so that it judges a connection between frames and not
        // one inside a body.
        headerGot_ = 0;
        Buffered body = std::move(body_);
        ZepFrame frame;
        if (!pzep::DecodeFrame(body.Body(), frame)) {
            Close();
            return ZepReadResult::kFinish;
        }
        firstFrame_ = true;
        Route(std::move(body), frame);
        if (StaysPaused())
            return ZepReadResult::kPause;
    }
    return ZepReadResult::kWait;
}

// Prepares a large body to be served while it arrives; false leaves it to grow in OnReadable. The
// storage gets its full size at once because growing would move it while the serving thread reads
// from it.
bool ZepConnection::ReadArriving() {
    // Storage for all of it is set aside only when the budgets could hold it beside what is
    // set aside already; its bytes are still counted as they are granted, as any body's.
    if (length_ < kArrivingFrom || budget_->reserved + length_ > Room())
        return false;
    budget_->reserved += length_;
    ZepBodyBytes storage = budget_->bodies.Take(length_);
    storage.Resize(length_);
    arrival_ = std::make_shared<ZepArrival>(lock_);
    // Stays usable after body_ has moved to a worker: the move keeps the storage in place, and
    // Drop does not let it go before the reader calls End.
    arrivingBytes_ = storage.data();
    granted_ = 0;
    routed_ = false;
    body_ = Buffered(this, std::move(storage), arrival_);
    return true;
}

// Queues a call from its first bytes. On false body_ is untouched, and OnReadable routes the frame
// once it is whole.
bool ZepConnection::RouteArriving() {
    const auto kind = static_cast<ZepFrameKind>(arrivingBytes_[0]);
    // A reply goes to a caller that needs all of it, and Take counts on the body having ended.
    if (kind != ZepFrameKind::kCall && kind != ZepFrameKind::kOneWay)
        return false;  // read whole, as any other
    ZepFrame frame;
    if (!pzep::DecodeFrame(std::span<const uint8_t>(arrivingBytes_, bodyGot_), frame))
        return false;  // refused once whole
    routed_ = true;
    // Asks for the worker to run elsewhere: on the reading thread the call would wait for bytes
    // that only this thread can bring. body_ is empty afterwards, and the reader goes on through
    // arrivingBytes_.
    Route(std::move(body_), frame, true);
    return true;
}

size_t ZepConnection::OwnRoom() const {
    // Compared before subtracting, since the use may exceed the limit: each frame's first chunk is
    // granted regardless. With a limit of 1000 and 4096 in use the answer is 0, not a huge
    // unsigned number.
    size_t own = queuedBytes_;
    return own < settings_.maxConnectionBytes ? settings_.maxConnectionBytes - own : 0;
}

// The smaller of two rooms: with 5000 bytes left to this connection but 300 left in the shared
// budget, it is 300.
size_t ZepConnection::Room() const {
    size_t total = budget_->bytes;
    size_t totalRoom = total < settings_.maxTotalBytes ? settings_.maxTotalBytes - total : 0;
    return std::min(OwnRoom(), totalRoom);
}

bool ZepConnection::StaysPaused() {
    // Between frames only the connection's own room counts; a body that has to grow beyond its
    // first chunk needs room in the acceptor's budget too.
    const bool growing = headerGot_ == kZepFrameLengthBytes && bodyGot_ > 0 &&
                         bodyGot_ == (arrival_ ? granted_ : body_.Body().size()) &&
                         bodyGot_ < length_;
    // Set first, then look: a worker that makes room in between sees the flag and asks again.
    paused_ = true;
    if ((growing ? Room() : OwnRoom()) == 0) {
        // A thread waiting in Transact keeps the reading going without room, since its reply can
        // come only through this socket.
        std::lock_guard lock(mutex_);
        if (waiters_.empty() && !closed_)
            return true;
    }
    paused_ = false;
    lastProgress_ = Clock::now();  // the pause was not the peer's
    return false;
}

// Lowers the counts first and looks at paused_ afterwards, the reverse of StaysPaused. Whichever
// comes second sees what the other did, so a paused connection is not forgotten.
void ZepConnection::Unbuffer(size_t bytes) {
    queuedBytes_ -= bytes;
    budget_->bytes -= bytes;
    if (paused_ && reactor_)
        reactor_->Update(fd_);
}

void ZepConnection::Sweep(Clock::time_point now) {
    using std::chrono::milliseconds;
    // Only a whole frame ends this limit. A peer that trickles bytes of its first frame is closed
    // all the same when the time is up.
    if (accepted_ && !firstFrame_ && settings_.connectTimeoutMs > 0 &&
        now - startedAt_ > milliseconds(settings_.connectTimeoutMs)) {
        Close();  // connected and never said anything whole
        return;
    }
    // Inside a frame, a peer that sends nothing for a whole call time-out is stalled. Not
    // reading it counts too, unless its own calls being served will make room.
    if (headerGot_ == 0 || settings_.callTimeoutMs <= 0 ||
        now - lastProgress_ <= milliseconds(settings_.callTimeoutMs))
        return;
    {
        // The calls being served will make room; not the one that waits for this frame.
        std::lock_guard lock(mutex_);
        if (paused_ && !routed_ && (syncRunning_ || oneWayRunning_))
            return;
    }
    Close();
}

void ZepConnection::ReaderFinished() {
    // End comes before body_ is emptied below: dropping a body that still arrives waits for that
    // end, which only this thread can give.
    if (arrival_) {
        arrival_->End();  // the call served meanwhile reads no further than what came
        arrival_.reset();
    }
    routed_ = false;
    headerGot_ = 0;
    body_ = Buffered();
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        readerDone_ = true;
        // Comes after readerDone_ is set, because that flag makes KickOneWay start a worker even
        // with an empty queue.
        KickOneWay();  // delivers what arrived, then releases the peer's references
        idleCv_.notify_all();
    }
}

// Passes on the body and not the decoded frame, whose name and payload point into the body's
// bytes; Serve decodes it again. Calls in a chain that waits here go to that waiting thread,
// because the peer may not answer it before they are served.
void ZepConnection::Route(Buffered body, const ZepFrame& frame, bool arriving) {
    std::lock_guard lock(mutex_);
    switch (frame.kind) {
        case ZepFrameKind::kReply:
        case ZepFrameKind::kException: {
            auto it = waiters_.find(frame.requestId);
            if (it == waiters_.end())
                return;  // the caller gave up
            // Takes the reply off the budgets at once, so that it no longer holds up the reading.
            it->second->reply = body.Take();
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
            KickSync(arriving);
            return;
        }
        // Releases share the queue of one-way calls, so a release cannot overtake a one-way call
        // that was sent before it to the same object.
        case ZepFrameKind::kOneWay:
        case ZepFrameKind::kRelease:
            oneWayQueue_.push_back(std::move(body));
            KickOneWay(arriving);
            return;
    }
}

// Both under mutex_: a queue gets one worker at a time.
void ZepConnection::KickSync(bool elsewhere) {
    // With one worker, queued calls are served one after another in the order they came. The
    // posted function holds the connection, which therefore outlives the work.
    if (syncRunning_ || syncQueue_.empty())
        return;
    syncRunning_ = true;
    reactor_->Post([self = shared_from_this()] { self->DrainSync(); }, elsewhere);
}

void ZepConnection::KickOneWay(bool elsewhere) {
    // Besides queued frames, the end of the reading is a reason to run: the worker then releases
    // the exports, even if nothing is queued.
    if (oneWayRunning_ || (oneWayQueue_.empty() && !(readerDone_ && !released_)))
        return;
    oneWayRunning_ = true;
    reactor_->Post([self = shared_from_this()] { self->DrainOneWay(); }, elsewhere);
}

// Serves with mutex_ released, so that the reactor can go on queueing and served code can use the
// connection.
void ZepConnection::DrainSync() {
    ServingConnection serving(this);
    std::unique_lock lock(mutex_);
    while (!syncQueue_.empty()) {
        if (closed_) {
            // Calls still queued at the close are dropped unanswered. They are destroyed without
            // mutex_, because dropping an arriving body waits for the reactor, which takes that
            // mutex.
            std::deque<Buffered> dropped;
            dropped.swap(syncQueue_);
            lock.unlock();
            dropped.clear();
            lock.lock();
            break;
        }
        Buffered body = std::move(syncQueue_.front());
        syncQueue_.pop_front();
        lock.unlock();
        Serve(body);
        body = Buffered();
        lock.lock();
    }
    // Cleared in the same hold of mutex_ that ended the loop, so a frame queued later finds the
    // flag down and starts a new worker.
    syncRunning_ = false;
    idleCv_.notify_all();
}

// Unlike DrainSync it serves on after the close, so one-way calls that arrived whole are still
// delivered, and only then releases the exports.
void ZepConnection::DrainOneWay() {
    ServingConnection serving(this);
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!oneWayQueue_.empty()) {
            Buffered body = std::move(oneWayQueue_.front());
            oneWayQueue_.pop_front();
            lock.unlock();
            Serve(body);
            body = Buffered();
            lock.lock();
        } else if (readerDone_ && !released_) {
            // Set before the release runs, so that it happens once. Shutdown goes on waiting all
            // the same, since oneWayRunning_ stays set until the loop ends.
            released_ = true;  // closed and everything that arrived delivered
            lock.unlock();
            ReleaseAllExports();
            lock.lock();
        } else {
            break;
        }
    }
    oneWayRunning_ = false;
    idleCv_.notify_all();
}

void ZepConnection::Serve(Buffered& body) {
    ZepFrame frame;
    // A body still arriving has the header's bytes: nothing past them is read here.
    if (!pzep::DecodeFrame(body.Body(), frame))
        return;
    switch (frame.kind) {
        case ZepFrameKind::kCall:
        case ZepFrameKind::kOneWay:
            // The arrival counts from the start of the body but the stream from the payload, and
            // the offset joins the two: behind a 19-byte header, 1000 arrived bytes are 981 bytes
            // of payload.
            ServeCall(frame, body.Arrival(),
                      static_cast<size_t>(frame.payload.data() - body.Body().data()));
            return;
        case ZepFrameKind::kResolve:
            ServeResolve(frame);
            return;
        case ZepFrameKind::kRelease:
            ServeRelease(frame);
            return;
        // Replies and exceptions do not get here, as Route gives them straight to their waiter.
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

// Calls made by served code then carry the chain of the call being served, by which the peer finds
// its waiting thread. The old values are kept because a call may be served inside another one that
// waits in Transact.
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

// Finds the object, runs its dispatch function under the host's lock and sees that a two-way call
// ends in a reply, an error or a closed connection. Without one of these the caller would sit out
// its time-out.
void ZepConnection::ServeCall(const ZepFrame& frame, ZepArrival* arrival, size_t offset) {
    const bool oneWay = frame.kind == ZepFrameKind::kOneWay;
    ZepStream stream(this, frame.payload, arrival, offset);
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
    // Nothing is answered for a frame that ended short (its connection is closing then).
    if (!dispatch) {
        if (!oneWay && stream.CameWhole())
            SendRuntimeError(frame.requestId, "no such object");
        return;
    }
    ZepIncomingCall call;
    call.connection = this;
    call.requestId = frame.requestId;
    call.oneWay = oneWay;
    stream.SetCall(&call);
    pzep::FrameStorage storage(stream);
    // The reply's header is written ahead of the dispatch, so served code only adds its values and
    // ends the reply, as EchoDispatch does for method 4.
    pzep::BeginFrame(stream, ZepFrame{.kind = ZepFrameKind::kReply, .requestId = frame.requestId});
    int handled = 0;
    {
        ServingScope scope(frame.chain, &call);
        WithLock(0);
        try {
            handled = dispatch(&pair, frame.methodIndex, stream);
        } catch (...) {
            // Nothing thrown by served code may leave the worker thread. The value differs from 0,
            // so the caller hears "call not answered" and not "unknown method".
            handled = -1;
        }
        // Inside the host's lock like the call itself, because this may be the last reference and
        // run the object's clean-up.
        pair.vmt->release(pair.object);
        WithLock(1);
    }
    if (!call.replied && !stream.CameWhole())
        stream.Fail();
    if (stream.Failed() && !call.replied) {
        Close();  // arguments that do not fit their table, or a frame cut short
        return;
    }
    if (!oneWay && !call.replied)
        SendRuntimeError(frame.requestId, handled == 0 ? "unknown method" : "call not answered");
}

// Always answers, with a null id when the interface is unknown, the registry is absent or has no
// such name, or the factory throws. ZepBridge::Resolve turns a null id into a null pair.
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
            // Export takes a reference for the peer before the factory's own is released; the
            // other way round the object could be gone in between.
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
        // A peer can give back no more than it was sent: with 3 sent and a count of 5, 3 are
        // released.
        count = std::min(frame.count, entry.sent);
        // References still on their way stay counted: if 3 were sent and the peer releases the 2
        // it has seen, the entry remains with 1.
        entry.sent -= count;
        pair = entry.pair;
        if (entry.sent == 0) {
            // Both maps lose the entry together. Otherwise Export would find the old number and
            // hand out an id that no longer leads anywhere.
            exportIndex_.erase({pair.object, entry.dispatch});
            exports_.erase(it);
        }
    }
    // Done after mutex_ is let go, since the last release may run code that comes back to this
    // connection.
    WithLock(0);
    for (uint32_t i = 0; i < count; ++i)
        pair.vmt->release(pair.object);
    WithLock(1);
}

// Sent as an exception frame whose only value is the text. The result of Send can be ignored, as a
// failure has already closed the connection.
void ZepConnection::SendRuntimeError(uint32_t requestId, std::string_view text) {
    ZepStream s;
    pzep::BeginFrame(s, ZepFrame{.kind = ZepFrameKind::kException,
                                 .requestId = requestId,
                                 .name = "zep.RuntimeException"});
    s.WriteString(text);
    Send(s.Output());
}

// Gives back what the peer never released, one reference for each time an object was sent. The
// table is swapped out first, so the objects' code runs without mutex_.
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

// The same object with the same dispatch function keeps its number: exported twice, it has one
// entry with sent 2. Another interface of the object has another dispatch function and gets a
// number of its own.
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
    // One reference for each id sent, given back by ServeRelease or, at the end, by
    // ReleaseAllExports.
    pair.vmt->acquire(pair.object);
    id.words[0] = number;
    return id;
}

// The reference is taken under mutex_, before a release from the peer can remove the entry. The
// caller must release it; an unknown number gives a null pair.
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
        // Raises the count only from a value above 0. At 0 another thread is already letting the
        // object go, so it must not be revived and a new one is made below. A failed exchange
        // reloads c, so the check is repeated with the current count.
        while (c != 0 && !existing->count.compare_exchange_weak(c, c + 1)) {
        }
        if (c != 0) {
            // Counts the ids received and not the local users; DropImport reports this number,
            // which the peer sets against its sent.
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
        // Bind may have put a newer object under the same key in the meantime, and that entry must
        // stay.
        if (it != imports_.end() && it->second == object)
            imports_.erase(it);
        received = object->received;
        // No release is sent on a closed connection: the peer's end gives back all its exports
        // when it closes.
        if (closed_)
            return;
    }
    // One frame returns every reference received, however many ids had come.
    ZepStream s;
    pzep::BeginFrame(
        s, ZepFrame{
               .kind = ZepFrameKind::kRelease, .objectNumber = object->number, .count = received});
    Send(s.Output());
}

// --- registry, bridge, acceptor ---

void ZepObjectRegistry::Register(std::string name, Factory factory) {
    std::lock_guard lock(mutex_);
    // A second registration under the same name replaces the first.
    factories_[std::move(name)] = std::move(factory);
}

// Final: Create looks at disposed_, so names registered afterwards are not served either.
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
        // Copied so that it runs without mutex_: it may then use the registry itself, and a slow
        // one holds up nobody else.
        factory = it->second;
    }
    return factory(uik);
}

std::shared_ptr<ZepBridge> ZepBridge::Connect(std::string_view url, ZepLockCallback lock,
                                              const ZepSettings& settings) {
    ZepUrl parsed;
    if (!ParseUrl(url, false, parsed))
        return nullptr;
    int fd = ConnectTcp(parsed, settings.connectTimeoutMs);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<ZepTlsSession> tls;
    if (settings.tls) {
        // Nothing is sent before the server's certificate is accepted.
        tls = settings.tls->NewSession(fd);
        if (!tls || !tls->Handshake(fd, settings.connectTimeoutMs) ||
            !settings.tls->CheckPeer(tls->PeerFingerprint())) {
            // The session goes before the descriptor it works on.
            tls.reset();
            close(fd);
            return nullptr;
        }
    }
    auto connection = std::make_shared<ZepConnection>(fd, lock, nullptr, settings);
    // Must come before Start, or the reactor could read encrypted bytes as plain frames. Without
    // TLS the session is null and the socket is used directly.
    connection->UseTls(std::move(tls));
    if (!connection->Start())
        return nullptr;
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

// Waits as well as closes, so that afterwards no served call uses objects the program is about to
// destroy. A served call that closes its own bridge does not wait.
void ZepBridge::Close() {
    connection_->Shutdown();
}

// The caller owns a reference to the answered object. A null pair means that the interface is not
// registered here or the peer has no such object; a lost connection or a time-out throws.
ZepInterfacePair ZepBridge::Resolve(std::string_view name, const ZepUik& uik) {
    const ZepMethodTable* vmt = nullptr;
    ZepDispatchFunction dispatch = nullptr;
    if (!pzep::FindInterface(uik, &vmt, &dispatch) || !vmt)
        return {};
    uint32_t requestId = connection_->NextRequestId();
    // With this thread's chain in the request, a call-back that the peer makes while resolving is
    // served by this thread.
    uint64_t chain = pzep::CurrentChain();
    ZepStream request;
    pzep::BeginFrame(request, ZepFrame{.kind = ZepFrameKind::kResolve,
                                       .requestId = requestId,
                                       .chain = chain,
                                       .uik = uik,
                                       .name = name});
    ZepBodyBytes reply;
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
    if (!ParseUrl(url, true, parsed))
        return nullptr;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(parsed.port);
    if (parsed.host == "*") {
        address.sin_addr.s_addr = htonl(INADDR_ANY);
    } else if (parsed.host == "localhost") {
        // The listener takes only "*", "localhost" or a numeric IPv4 address; other names are not
        // looked up.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    } else if (inet_pton(AF_INET, parsed.host.c_str(), &address.sin_addr) != 1) {
        return nullptr;
    }
    // Non-blocking, because a pending connection may vanish between poll and accept4, which would
    // otherwise hang the loop.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return nullptr;
    int one = 1;
    // Lets a restarted program bind its port again while old connections still linger in the
    // kernel.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, SOMAXCONN) != 0) {
        close(fd);
        return nullptr;
    }
    return std::make_shared<ZepAcceptor>(fd, std::move(registry), lock, settings);
}

ZepAcceptor::ZepAcceptor(int listenFd, std::shared_ptr<ZepObjectRegistry> registry,
                         ZepLockCallback lock, const ZepSettings& settings)
    : listenFd_(listenFd),
      registry_(std::move(registry)),
      lock_(lock),
      settings_(settings),
      budget_(std::make_shared<ZepBudget>()) {
    // Asks for the port really bound, as a URL with port 0 leaves the choice to the system.
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &length);
    port_ = ntohs(bound.sin_port);
    // Works without the pipe too: poll skips a negative descriptor, and the loop then notices the
    // close at its next time-out, after at most a second.
    if (pipe2(wakePipe_, O_CLOEXEC) != 0)
        wakePipe_[0] = wakePipe_[1] = -1;
    // Started last, when the fields the loop uses are set.
    thread_ = std::thread([this] { AcceptLoop(); });
}

ZepAcceptor::~ZepAcceptor() {
    // Joins the accepting thread, which still polls the descriptors closed below.
    Close();
    close(listenFd_);
    for (int fd : wakePipe_) {
        if (fd >= 0)
            close(fd);
    }
}

namespace {

// Whether a new descriptor is one of the last few the process may open. Descriptors are
// handed out lowest first, so a high one means nearly all are taken; those left are kept for
// the rest of the process (its files, its database, the sanitizer runtime's own pipe), which
// a peer opening connections must not starve.
bool InDescriptorReserve(int fd) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return false;
    // An eighth of the limit, but 8 at least and 64 at most. With a limit of 1024 that is 64, so
    // descriptors from 960 up are refused; with 256 it is 32, and refusal starts at 224.
    const rlim_t reserve = std::clamp<rlim_t>(limit.rlim_cur / 8, 8, 64);
    return static_cast<rlim_t>(fd) + reserve >= limit.rlim_cur;
}

// Accept failures that waiting may cure (no descriptor or memory left): poll would answer at
// once again, so the loop waits before the next try.
bool IsResourceShortage(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

// Each failure in a row doubles the wait: 50, 100, 200, 400, 800, then 1000 ms for as long as the
// shortage lasts.
constexpr int kFirstBackOffMs = 50;
constexpr int kLongestBackOffMs = 1000;

}  // namespace

void ZepAcceptor::AcceptLoop() {
    int backOffMs = 0;
    for (;;) {
        // While backing off only the wake pipe is watched: the pending connection stays queued.
        pollfd p[2] = {{wakePipe_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
        const bool watchListener = backOffMs == 0;
        int n = poll(p, watchListener ? 2 : 1, watchListener ? 1000 : backOffMs);
        if (n < 0 && errno != EINTR)
            return;
        {
            std::lock_guard lock(mutex_);
            if (closed_)
                return;
        }
        // After a back-off the listener was not polled, so accept4 is simply tried; if nothing is
        // pending it fails and the normal watching resumes.
        if (watchListener && (n <= 0 || !(p[1].revents & POLLIN)))
            continue;
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            backOffMs = IsResourceShortage(errno)
                            ? std::clamp(backOffMs * 2, kFirstBackOffMs, kLongestBackOffMs)
                            : 0;
            continue;
        }
        backOffMs = 0;
        bool refuse = InDescriptorReserve(fd);
        {
            std::lock_guard lock(mutex_);
            // A closed one stays listed until it has released all it holds: Close waits for it.
            std::erase_if(connections_, [](const auto& c) { return c->IsFinished(); });
            // Connections that are closed but not yet finished stay listed without taking a place
            // from new peers.
            const auto open = std::count_if(connections_.begin(), connections_.end(),
                                            [](const auto& c) { return !c->IsClosed(); });
            refuse = refuse || static_cast<size_t>(open) >= settings_.maxConnections;
        }
        if (refuse) {
            ++refused_;
            close(fd);
            continue;
        }
        SetNoDelay(fd);
        auto connection = std::make_shared<ZepConnection>(fd, lock_, registry_, settings_, budget_);
        if (settings_.tls) {
            std::unique_ptr<ZepTlsSession> session = settings_.tls->NewSession(fd);
            if (!session) {
                connection->Close();
                continue;
            }
            connection->UseTls(std::move(session));
        }
        // The answer needs no check: a connection that could not start is already marked finished
        // and leaves the list at the next accept.
        connection->Start(true);
        std::lock_guard lock(mutex_);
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

size_t ZepAcceptor::BufferedBytes() const {
    return budget_->bytes;
}

uint64_t ZepAcceptor::RefusedCount() const {
    return refused_;
}

// Stops the accepting first, so that the list is final, and then ends the connections. A later
// call returns early once the thread has been joined.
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
    {
        // One accepted while the loop had not yet seen the close is added only now.
        std::lock_guard lock(mutex_);
        std::move(connections_.begin(), connections_.end(), std::back_inserter(connections));
        connections_.clear();
    }
    // All are closed before the first is waited for, so they wind down side by side, and a served
    // call waiting on another of these connections is woken.
    for (auto& c : connections)
        c->Close();
    for (auto& c : connections)
        c->Shutdown();
}
