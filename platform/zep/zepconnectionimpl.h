// Inside the runtime: one connection (socket, reader and worker threads, waiting callers,
// exported and imported objects), the served call and the remote object a proxy pair points
// to. Not for use outside platform/zep.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/zep/zepconnection.h"
#include "platform/zep/zepframe.h"
#include "platform/zep/zepstream.h"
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

class ZepConnection : public std::enable_shared_from_this<ZepConnection> {
  public:
    ZepConnection(int fd, ZepLockCallback lock, std::shared_ptr<ZepObjectRegistry> registry,
                  const ZepSettings& settings);
    ~ZepConnection();

    void Start();
    // Idempotent, from any thread: the socket is shut down and every waiting caller fails.
    void Close();
    // Close, then wait for the connection's threads (never from one of them).
    void Shutdown();
    bool IsClosed() const;
    const ZepSettings& Settings() const { return settings_; }

    uint32_t NextRequestId() { return nextRequest_.fetch_add(1) + 1; }
    // Sends a whole frame; false (and closed) when the socket fails or stalls.
    bool Send(std::vector<uint8_t>& frame);
    // Sends the request and waits for its reply, serving call-backs of `chain` meanwhile.
    // False with `failure` set when no reply came.
    bool Transact(std::vector<uint8_t>& frame, uint32_t requestId, uint64_t chain,
                  std::vector<uint8_t>& replyBody, std::string& failure);

    ZepObjectId Export(const ZepInterfacePair& pair, ZepDispatchFunction dispatch);
    // The export behind a receiver-owned id, acquired; the null pair when none.
    ZepInterfacePair FindExport(uint32_t number);
    ZepInterfacePair Bind(uint32_t number, const ZepMethodTable* vmt);
    void DropImport(ZepRemoteObject* object);

  private:
    struct Waiter {
        uint64_t chain = 0;
        bool done = false;
        std::vector<uint8_t> reply;
        std::deque<std::vector<uint8_t>> incoming;
        std::condition_variable cv;
    };
    struct ExportEntry {
        ZepInterfacePair pair;
        ZepDispatchFunction dispatch = nullptr;
        uint32_t sent = 0;
    };

    void ReaderLoop();
    void SyncLoop();
    void OneWayLoop();
    bool ReadFull(uint8_t* data, size_t size, bool withinFrame);
    void Route(std::vector<uint8_t> body, const ZepFrame& frame);
    void Serve(const std::vector<uint8_t>& body);
    void ServeCall(const ZepFrame& frame);
    void ServeResolve(const ZepFrame& frame);
    void ServeRelease(const ZepFrame& frame);
    void SendRuntimeError(uint32_t requestId, std::string_view text);
    void ReleaseAllExports();
    void WithLock(int operation);

    int fd_;
    ZepLockCallback lock_;
    std::shared_ptr<ZepObjectRegistry> registry_;
    ZepSettings settings_;
    std::atomic<uint32_t> nextRequest_{0};

    mutable std::mutex mutex_;
    bool closed_ = false;
    std::unordered_map<uint32_t, Waiter*> waiters_;
    std::unordered_map<uint64_t, std::vector<Waiter*>> chainWaiters_;
    std::deque<std::vector<uint8_t>> syncQueue_;
    std::condition_variable syncCv_;
    std::deque<std::vector<uint8_t>> oneWayQueue_;
    size_t oneWayBytes_ = 0;
    std::condition_variable oneWayCv_;
    std::condition_variable oneWaySpaceCv_;
    uint32_t nextExport_ = 1;
    std::unordered_map<uint32_t, ExportEntry> exports_;
    std::map<std::pair<void*, ZepDispatchFunction>, uint32_t> exportIndex_;
    std::map<std::pair<uint32_t, const ZepMethodTable*>, ZepRemoteObject*> imports_;

    std::mutex writeMutex_;
    std::thread reader_;
    std::thread syncWorker_;
    std::thread oneWayWorker_;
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
