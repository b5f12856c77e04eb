// A small hand-made interface for the runtime's tests, served over real loopback connections:
// method 4 reverses a string (out value and result), 5 records a number one-way (0 waits for
// the gate first), 6 is a one-way call that calls method 4 back on the Echo it is given and records
// how that went. Also raw sockets and waiting helpers for tests that play a hostile peer.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/zep/zepconnection.h"
#include "platform/zep/zepexception.h"
#include "platform/zep/zepruntime.h"
#include "platform/zep/zepstream.h"

namespace zeptest {

// The served object: counts its references, records one-way values and call-back results.
struct Echo {
    std::atomic<int> refs{0};
    std::mutex mutex;
    std::vector<int32_t> oneWays;
    std::vector<std::string> calledBack;
    // While closed, a one-way 0 waits (at most 10 s, then notes that nobody opened it).
    bool gateClosed = false;
    bool gateTimedOut = false;
    std::condition_variable gateCv;

    void OpenGate() {
        std::lock_guard lock(mutex);
        gateClosed = false;
        gateCv.notify_all();
    }
};

inline ZepUik EchoUik() {
    ZepUik u{};
    u.bytes[0] = 0xEC;
    return u;
}

inline void EchoAcquire(void* o) {
    static_cast<Echo*>(o)->refs++;
}
inline void EchoRelease(void* o) {
    static_cast<Echo*>(o)->refs--;
}
void EchoQuery(void* o, const ZepUik& uik, ZepInterfacePair* out);
int EchoDispatch(ZepInterfacePair* pair, uint16_t method, ZepStream& stream);

inline const ZepMethodTable kEchoVmt{EchoQuery, EchoAcquire, EchoRelease, nullptr, 0};
inline const ZepMethodTable kEchoMarshalVmt{pzep::RemoteQueryInterface, pzep::RemoteAcquire,
                                            pzep::RemoteRelease, nullptr, 0};

inline void EchoQuery(void* o, const ZepUik& uik, ZepInterfacePair* out) {
    *out = {};
    if (uik == EchoUik()) {
        EchoAcquire(o);
        *out = {o, &kEchoVmt};
    }
}

// An Echo reference on the wire: its object id.
inline void MarshalEchoReference(void* value, ZepStream& stream, int mode) {
    auto* pair = static_cast<ZepInterfacePair*>(value);
    ZepObjectId id;
    if (mode == kZepMarshal) {
        if (!pair->IsNull())
            id = pzep::BridgeProxyCreate(pair, EchoDispatch, &kEchoMarshalVmt, stream);
        pzep::MarshalValue(stream, &id, kZepTypeObjectId, nullptr, kZepMarshal);
        return;
    }
    pzep::MarshalValue(stream, &id, kZepTypeObjectId, nullptr, kZepUnmarshal);
    if (!stream.Failed() && !id.IsNull())
        *pair = pzep::BridgeProxyBind(stream, id, EchoUik(), &kEchoMarshalVmt);
}

// Method 4: in string, out string (the input reversed), result int32 (its length).
inline const ZepParamDescriptor kReverseCallee[] = {{kZepTypeString, kZepRead, nullptr},
                                                    {kZepTypeString, kZepWrite, nullptr},
                                                    {kZepTypeInt32, kZepWrite, nullptr}};
inline const ZepParamDescriptor kReverseCaller[] = {{kZepTypeString, kZepWrite, nullptr},
                                                    {kZepTypeString, kZepRead, nullptr},
                                                    {kZepTypeInt32, kZepRead, nullptr}};
// Method 5 (one-way): in int32.
inline const ZepParamDescriptor kRecordCallee[] = {{kZepTypeInt32, kZepRead, nullptr}};
inline const ZepParamDescriptor kRecordCaller[] = {{kZepTypeInt32, kZepWrite, nullptr}};
// Method 6 (one-way): in Echo.
inline const ZepParamDescriptor kCallBackCallee[] = {
    {kZepTypeInterface, kZepRead, MarshalEchoReference}};
inline const ZepParamDescriptor kCallBackCaller[] = {
    {kZepTypeInterface, kZepWrite, MarshalEchoReference}};

// Calls method 4; answers the out string and result.
inline std::pair<std::string, int32_t> Reverse(const ZepInterfacePair& p, std::string in) {
    ZepStringHandle a = pzep::StringFromChars(in);
    ZepStringHandle b = pzep::StringNew();
    int32_t result = -1;
    void* values[] = {&a, &b, &result};
    pzep::InvokeMethod(p.object, 4, 0, values, kReverseCaller, 3);
    std::string out(pzep::StringChars(b));
    pzep::ValueRelease(a);
    pzep::ValueRelease(b);
    pzep::RaisePending(3);
    return {out, result};
}

inline void Record(const ZepInterfacePair& p, int32_t value) {
    void* values[] = {&value};
    pzep::InvokeMethod(p.object, 5, kZepOneWay, values, kRecordCaller, 1);
}

inline int EchoDispatch(ZepInterfacePair* pair, uint16_t method, ZepStream& stream) {
    auto* echo = static_cast<Echo*>(pair->object);
    switch (method) {
        case kZepMethodQueryInterface:
            return pzep::HandleQueryInterface(pair, stream);
        case 4: {
            ZepStringHandle in = pzep::StringNew();
            ZepStringHandle out = pzep::StringNew();
            int32_t length = 0;
            void* values[] = {&in, &out, &length};
            if (pzep::UnmarshalValues(stream, values, kReverseCallee, 3)) {
                std::string text(pzep::StringChars(in));
                std::string reversed(text.rbegin(), text.rend());
                pzep::ValueRelease(out);
                out = pzep::StringFromChars(reversed);
                length = static_cast<int32_t>(text.size());
                if (text == "fail") {
                    pzep::RuntimeErrorText("asked to fail");
                    pzep::RuntimeErrorRaise();
                }
                pzep::MarshalValues(stream, values, kReverseCallee, 3);
                pzep::ReplyEnd(stream);
            }
            pzep::ValueRelease(in);
            pzep::ValueRelease(out);
            return 1;
        }
        case 5: {
            int32_t value = 0;
            void* values[] = {&value};
            if (pzep::UnmarshalValues(stream, values, kRecordCallee, 1)) {
                std::unique_lock lock(echo->mutex);
                if (value == 0 && !echo->gateCv.wait_for(lock, std::chrono::seconds(10),
                                                         [&] { return !echo->gateClosed; }))
                    echo->gateTimedOut = true;
                echo->oneWays.push_back(value);
            }
            return 1;
        }
        case 6: {
            ZepInterfacePair other;
            void* values[] = {&other};
            if (pzep::UnmarshalValues(stream, values, kCallBackCallee, 1) && !other.IsNull()) {
                std::string result;
                try {
                    result = Reverse(other, "ok").first;
                } catch (const ZepException& e) {
                    result = e.what();
                }
                other.vmt->release(other.object);
                std::lock_guard lock(echo->mutex);
                echo->calledBack.push_back(result);
            }
            return 1;
        }
        default:
            return 0;
    }
}

inline void RegisterEcho() {
    static std::once_flag once;
    std::call_once(once,
                   [] { pzep::InterfaceRegister(EchoUik(), &kEchoMarshalVmt, EchoDispatch); });
}

// A registry publishing `echo` as "test.Echo".
inline std::shared_ptr<ZepObjectRegistry> EchoRegistry(Echo& echo) {
    RegisterEcho();
    auto registry = std::make_shared<ZepObjectRegistry>();
    registry->Register("test.Echo", [&echo](const ZepUik& uik) {
        ZepInterfacePair p;
        EchoQuery(&echo, uik, &p);
        return p;
    });
    return registry;
}

// A plain TCP connection to a loopback port (receives time out after `timeoutS`); -1 if none.
inline int RawConnect(uint16_t port, int timeoutS = 10) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    timeval timeout{timeoutS, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Whether the peer closed the connection: a receive that answers end of stream (a time-out or
// data answers false).
inline bool PeerClosed(int fd) {
    char c;
    return recv(fd, &c, 1, 0) == 0;
}

// Frames as a peer writes them by hand, for tests that send them in pieces.
inline void PutU32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A call's (or one-way call's) frame to method `method` of object `number`, its values
// `values` after the header.
inline std::vector<uint8_t> CallFrame(bool oneWay, uint32_t requestId, uint32_t number,
                                      uint16_t method, const std::vector<uint8_t>& values) {
    std::vector<uint8_t> b;
    PutU32(b, static_cast<uint32_t>(19 + values.size()));
    b.push_back(oneWay ? 2 : 1);
    PutU32(b, requestId);
    PutU32(b, 77);  // the chain, 64 bits
    PutU32(b, 0);
    PutU32(b, number);
    b.push_back(static_cast<uint8_t>(method));
    b.push_back(static_cast<uint8_t>(method >> 8));
    b.insert(b.end(), values.begin(), values.end());
    return b;
}

// Method 4's value: the string.
inline std::vector<uint8_t> StringValue(const std::string& text) {
    std::vector<uint8_t> b;
    PutU32(b, static_cast<uint32_t>(text.size()));
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

// Reads one frame's body; false when the connection ends or times out first.
inline bool ReadFrame(int fd, std::vector<uint8_t>& body) {
    auto readAll = [fd](uint8_t* into, size_t n) {
        for (size_t got = 0; got < n;) {
            ssize_t r = recv(fd, into + got, n - got, 0);
            if (r <= 0)
                return false;
            got += static_cast<size_t>(r);
        }
        return true;
    };
    uint8_t length[4];
    if (!readAll(length, 4))
        return false;
    body.resize(uint32_t{length[0]} | uint32_t{length[1]} << 8 | uint32_t{length[2]} << 16 |
                uint32_t{length[3]} << 24);
    return readAll(body.data(), body.size());
}

// Resolves "test.Echo" on a raw connection: its object number, 0 when none came.
inline uint32_t RawResolve(int fd) {
    std::vector<uint8_t> b;
    const std::string name = "test.Echo";
    PutU32(b, static_cast<uint32_t>(1 + 4 + 8 + 16 + 4 + name.size()));
    b.push_back(6);
    PutU32(b, 1);
    PutU32(b, 77);
    PutU32(b, 0);
    const ZepUik uik = EchoUik();
    b.insert(b.end(), uik.bytes, uik.bytes + 16);
    PutU32(b, static_cast<uint32_t>(name.size()));
    b.insert(b.end(), name.begin(), name.end());
    std::vector<uint8_t> reply;
    if (send(fd, b.data(), b.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(b.size()) ||
        !ReadFrame(fd, reply) || reply.size() < 13 || reply[0] != 3)
        return 0;
    return uint32_t{reply[5]} | uint32_t{reply[6]} << 8 | uint32_t{reply[7]} << 16 |
           uint32_t{reply[8]} << 24;
}

// The out string of method 4's reply body; empty unless it is a reply.
inline std::string ReversedOf(const std::vector<uint8_t>& reply) {
    if (reply.size() < 9 || reply[0] != 3)
        return {};
    const size_t n = uint32_t{reply[5]} | uint32_t{reply[6]} << 8 | uint32_t{reply[7]} << 16 |
                     uint32_t{reply[8]} << 24;
    if (reply.size() < 9 + n)
        return {};
    return std::string(reply.begin() + 9, reply.begin() + 9 + static_cast<ptrdiff_t>(n));
}

template <class Pred>
bool Eventually(Pred pred, int tries = 500) {
    for (int i = 0; i < tries; ++i) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pred();
}

}  // namespace zeptest
