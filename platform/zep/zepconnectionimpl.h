// Inside the runtime: one connection (socket, the frames read and not yet served, waiting
// callers, exported and imported objects), the served call and the remote object a proxy pair
// points to. Not for use outside platform/zep.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/zep/zepbody.h"
#include "platform/zep/zepconnection.h"
#include "platform/zep/zepframe.h"
#include "platform/zep/zepreactor.h"
#include "platform/zep/zepstream.h"
#include "platform/zep/zeptls.h"
#include "platform/zep/zepvalues.h"

// A pending exception: a registered exception value, or the generic error with a text.
struct ZepPendingException {
    enum class Kind { kNone, kTyped, kRuntime, kSystem } kind = Kind::kNone;
    const ZepTypeRecord* record = nullptr;
    std::vector<uint64_t> value;  // the moved value bytes of `record`
    std::string text;

    ZepPendingException() = default;
    ZepPendingException(const ZepPendingException&) = delete;
    ZepPendingException& operator=(const ZepPendingException&) = delete;
    ~ZepPendingException() { Clear(); }

    void Clear();
    bool IsSet() const { return kind != Kind::kNone; }
};

struct ZepIncomingCall {
    ZepConnection* connection = nullptr;
    uint32_t requestId = 0;
    bool oneWay = false;
    bool replied = false;
    ZepPendingException exception;
};

// The component-model object of a proxy pair: one object of the peer on one connection.
struct ZepRemoteObject {
    std::atomic<uint32_t> count{1};
    std::shared_ptr<ZepConnection> connection;
    uint32_t number = 0;
    const ZepMethodTable* vmt = nullptr;
    uint32_t received = 1;  // ids bound to this proxy, guarded by the connection
};

// What the reactor's read of a connection asks for next.
enum class ZepReadResult {
    kWait,    // read again when more bytes arrive
    kPause,   // no room for more: stop reading until the connection has room again
    kFinish,  // closed or broken: read no more
};

// Bytes read and not yet served, counted for every connection of one acceptor (or bridge).
struct ZepBudget {
    std::atomic<size_t> bytes{0};
    // Storage set aside for whole bodies that are still arriving (not counted in `bytes`
    // until their bytes are): bounded by the room left, so that what peers announce cannot
    // set aside more than the budget.
    std::atomic<size_t> reserved{0};
    ZepBodyStore bodies;  // storage of served bodies, for the next frames
};

class ZepConnection : public std::enable_shared_from_this<ZepConnection> {
  public:
    // `budget` is shared by the connections of one acceptor; null: the connection's own.
    ZepConnection(int fd, ZepLockCallback lock, std::shared_ptr<ZepObjectRegistry> registry,
                  const ZepSettings& settings, std::shared_ptr<ZepBudget> budget = nullptr);
    ~ZepConnection();

    // Encrypts the connection (before Start); a server session completes its handshake as
    // the peer's first bytes arrive.
    void UseTls(std::unique_ptr<ZepTlsSession> session) { tls_ = std::move(session); }
    // Starts reading; false (and closed) when the process's reactor cannot run. An accepted
    // connection must complete its first frame within the connect time-out.
    bool Start(bool accepted = false);
    // Idempotent, from any thread: the socket is shut down and every waiting caller fails.
    void Close();
    // Close, then wait until the connection reads no more and has served and released all it
    // holds, letting go of the host's lock meanwhile. From a call the connection serves, only
    // Close.
    void Shutdown();
    bool IsClosed() const;
    // Closed, and nothing it read is left to serve nor any of its references to release.
    bool IsFinished() const;
    const ZepSettings& Settings() const { return settings_; }

    uint32_t NextRequestId() { return nextRequest_.fetch_add(1) + 1; }
    // Sends a whole frame; false (and closed) when the socket fails or stalls.
    bool Send(std::vector<uint8_t>& frame);
    // Sends the request and waits for its reply, serving call-backs of `chain` meanwhile.
    // False with `failure` set when no reply came.
    bool Transact(std::vector<uint8_t>& frame, uint32_t requestId, uint64_t chain,
                  ZepBodyBytes& replyBody, std::string& failure);

    ZepObjectId Export(const ZepInterfacePair& pair, ZepDispatchFunction dispatch);
    // The export behind a receiver-owned id, acquired; the null pair when none.
    ZepInterfacePair FindExport(uint32_t number);
    ZepInterfacePair Bind(uint32_t number, const ZepMethodTable* vmt);
    void DropImport(ZepRemoteObject* object);

    // The reactor's side (the thread that runs its loop, one at a time).
    int Fd() const { return fd_; }
    ZepReadResult OnReadable();
    // Bytes the TLS session decrypted and nobody read yet: the socket will not tell of them.
    bool HasBufferedInput() const { return tls_ && tls_->Pending(); }
    // Whether reading stays paused: no room, and nobody waits here for a reply.
    bool StaysPaused();
    // Closes a connection past its connect or frame time-out.
    void Sweep(std::chrono::steady_clock::time_point now);
    // The reactor reads this connection no more.
    void ReaderFinished();

  private:
    // A frame body read and not yet served; its bytes count against the budgets until it goes.
    class Buffered {
      public:
        Buffered() = default;
        // `storage`: room to grow into (empty, uncounted until it grows).
        Buffered(ZepConnection* owner, ZepBodyBytes storage)
            : body_(std::move(storage)), owner_(owner) {}
        // A body read into storage of its whole length while it may be served: the reader
        // counts its bytes in `arrival`, and the storage stays until the reader is done.
        Buffered(ZepConnection* owner, ZepBodyBytes storage, std::shared_ptr<ZepArrival> arrival)
            : body_(std::move(storage)), owner_(owner), arrival_(std::move(arrival)) {}
        Buffered(Buffered&& other) noexcept
            : body_(std::move(other.body_)),
              owner_(std::exchange(other.owner_, nullptr)),
              arrival_(std::move(other.arrival_)) {}
        Buffered& operator=(Buffered&& other) noexcept;
        ~Buffered() { Drop(); }

        ZepBodyBytes& Body() { return body_; }
        // How far the bytes of a body read into storage of its whole length have come (it
        // may be served before they all have); null for any other body.
        ZepArrival* Arrival() const { return arrival_.get(); }
        // Grows the body by `bytes` (counted).
        void Grow(size_t bytes);
        // The body, no longer counted.
        ZepBodyBytes Take();

      private:
        // No longer counted; the storage goes back to the store for the next frames.
        void Drop();
        ZepBodyBytes body_;
        ZepConnection* owner_ = nullptr;
        std::shared_ptr<ZepArrival> arrival_;
    };
    struct Waiter {
        uint64_t chain = 0;
        bool done = false;
        ZepBodyBytes reply;
        std::deque<Buffered> incoming;
        std::condition_variable cv;
    };
    struct ExportEntry {
        ZepInterfacePair pair;
        ZepDispatchFunction dispatch = nullptr;
        uint32_t sent = 0;
    };

    // `arriving`: a call whose frame the loop still reads; another thread serves it, so that
    // the loop's reading and the server's decoding overlap.
    void Route(Buffered body, const ZepFrame& frame, bool arriving = false);
    void KickSync(bool elsewhere = false);
    void KickOneWay(bool elsewhere = false);
    void DrainSync();
    void DrainOneWay();
    // Bytes that may still be read before the connection's budget, or either budget, is spent.
    size_t OwnRoom() const;
    size_t Room() const;
    void Unbuffer(size_t bytes);
    // Starts reading a large body into storage of its whole length, so that a call can be
    // served while it arrives; false to read it as any other.
    bool ReadArriving();
    // Hands the call whose body is arriving to its server once its header is there.
    bool RouteArriving();
    void Serve(Buffered& body);
    void ServeCall(const ZepFrame& frame, ZepArrival* arrival, size_t offset);
    void ServeResolve(const ZepFrame& frame);
    void ServeRelease(const ZepFrame& frame);
    void SendRuntimeError(uint32_t requestId, std::string_view text);
    void ReleaseAllExports();
    void WithLock(int operation);

    int fd_;
    std::unique_ptr<ZepTlsSession> tls_;  // null: plain TCP
    ZepLockCallback lock_;
    std::shared_ptr<ZepObjectRegistry> registry_;
    ZepSettings settings_;
    std::shared_ptr<ZepBudget> budget_;
    std::shared_ptr<ZepReactor> reactor_;
    std::atomic<uint32_t> nextRequest_{0};
    std::atomic<size_t> queuedBytes_{0};  // of this connection, counted in budget_ too
    std::atomic<bool> paused_{false};

    // Read state, the loop's thread only.
    uint8_t header_[kZepFrameLengthBytes] = {};
    size_t headerGot_ = 0;
    uint32_t length_ = 0;
    size_t bodyGot_ = 0;
    bool accepted_ = false;
    bool firstFrame_ = false;  // a whole frame arrived
    // The body being read into storage of its whole length (counted as `granted_`), and where
    // that storage is once the body went to its server ahead of its bytes (`routed_`).
    std::shared_ptr<ZepArrival> arrival_;
    uint8_t* arrivingBytes_ = nullptr;
    size_t granted_ = 0;
    bool routed_ = false;
    std::chrono::steady_clock::time_point startedAt_;
    std::chrono::steady_clock::time_point lastProgress_;

    mutable std::mutex mutex_;
    bool closed_ = false;
    bool readerDone_ = false;
    bool released_ = false;  // exports released after the last one-way call
    bool syncRunning_ = false;
    bool oneWayRunning_ = false;
    std::condition_variable idleCv_;  // the three above changed
    std::unordered_map<uint32_t, Waiter*> waiters_;
    std::unordered_map<uint64_t, std::vector<Waiter*>> chainWaiters_;
    std::deque<Buffered> syncQueue_;
    std::deque<Buffered> oneWayQueue_;
    uint32_t nextExport_ = 1;
    std::unordered_map<uint32_t, ExportEntry> exports_;
    std::map<std::pair<void*, ZepDispatchFunction>, uint32_t> exportIndex_;
    std::map<std::pair<uint32_t, const ZepMethodTable*>, ZepRemoteObject*> imports_;

    std::mutex writeMutex_;
    // Declared last: the partial frame counts against the members above until it goes.
    Buffered body_;
};

namespace pzep {

// The chain of the current thread: the chain of the call it serves, else its own.
uint64_t CurrentChain();
// The chain of the call this thread serves (0: none).
uint64_t& ServedChain();
// This thread's pending exception of its last outgoing call.
ZepPendingException& CallerPending();
// The served call of this thread, or null.
ZepIncomingCall*& CurrentIncomingCall();

}  // namespace pzep
