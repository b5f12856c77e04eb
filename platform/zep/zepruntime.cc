/*
 * Carries calls between this process and the objects of a connected peer. On the calling side
 * InvokeMethod marshals the arguments into a frame, passes it to the connection and lets
 * ReadAnswer fill the caller's values or leave a failure in a thread-local slot, which
 * RaisePending later turns into a C++ exception. On the served side a raised exception is kept in
 * the call being served, and ReplyEnd sends either the collected output or that exception.
 * Interface references cross as ids, which BridgeProxyCreate and BridgeProxyBind translate. One
 * mutex guards the registries that map names and interface ids to type records, method tables and
 * dispatch functions.
 */
#include "platform/zep/zepruntime.h"

#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/zep/zepconnectionimpl.h"
#include "platform/zep/zepexception.h"
#include "platform/zep/zepframe.h"

namespace {

constexpr std::string_view kRuntimeErrorName = "zep.RuntimeException";

// Either member may stay null, since an interface can be registered with its table and its
// dispatch function in separate calls.
struct InterfaceEntry {
    const ZepMethodTable* marshalVmt = nullptr;
    ZepDispatchFunction dispatch = nullptr;
};

struct Registries {
    // Covers lookups and changes, but not the use of a found record: the Find functions return
    // plain pointers after unlocking, so a registered record must outlive its users.
    std::mutex mutex;
    std::map<std::string, const ZepTypeRecord*, std::less<>> types;
    std::map<std::string, const ZepTypeRecord*, std::less<>> exceptions;
    std::vector<std::pair<ZepUik, InterfaceEntry>> interfaces;
};

// Built on first use, so a registration that runs during static initialization of another source
// file still finds it constructed.
Registries& TheRegistries() {
    static Registries registries;
    return registries;
}

std::string DottedName(const ZepTypeRecord* record) {
    std::string name = record->module;
    if (!name.empty())
        name += '.';
    return name + record->name;
}

// Outcome of this thread's last outgoing call, kept until RaisePending or ExceptionRelease clears
// it or the next call starts.
thread_local ZepPendingException tCallerPending;
thread_local ZepIncomingCall* tIncomingCall = nullptr;
thread_local std::string tRuntimeErrorText;
// Zero means that no chain was made yet; CurrentChain fills it on first need.
thread_local uint64_t tOwnChain = 0;

// The high half is a random number drawn once per process, the low half a counter, so chains of
// two processes are unlikely to meet. Prefix 0x12 gives 0x0000001200000001 first. Counting starts
// at 1 because a chain of 0 means "none" to CurrentChain.
uint64_t NewChain() {
    static const uint32_t prefix = [] {
        std::random_device device;
        return device();
    }();
    static std::atomic<uint32_t> counter{0};
    return uint64_t{prefix} << 32 | (counter.fetch_add(1) + 1);
}

// A raise made while serving belongs to the served call, and so does not overwrite the outcome of
// a call this thread makes in the meantime.
ZepPendingException& TargetPending() {
    return tIncomingCall ? tIncomingCall->exception : tCallerPending;
}

ZepRemoteObject* AsRemote(void* object) {
    return static_cast<ZepRemoteObject*>(object);
}

// Reads the reply or exception of a call into the values / the caller's pending exception.
void ReadAnswer(ZepConnection& connection, std::span<const uint8_t> body, void* const* values,
                const ZepParamDescriptor* table, uint32_t count) {
    ZepFrame frame;
    // Bytes that do not decode end the whole connection, not just this call.
    if (!pzep::DecodeFrame(body, frame)) {
        connection.Close();
        tCallerPending.kind = ZepPendingException::Kind::kSystem;
        tCallerPending.text = "malformed reply";
        return;
    }
    ZepStream in(&connection, frame.payload);
    if (frame.kind == ZepFrameKind::kReply) {
        // Values are read in place, so some of the caller's may already be overwritten when this
        // fails.
        if (!pzep::UnmarshalValues(in, values, table, count)) {
            connection.Close();
            tCallerPending.kind = ZepPendingException::Kind::kSystem;
            tCallerPending.text = "malformed reply";
        }
        return;
    }
    // Any kind other than kReply is taken as an exception whose type is given by the frame's name.
    if (frame.name == kRuntimeErrorName) {
        std::string_view text;
        // The result is ignored on purpose of the flow: an unreadable text leaves the message
        // empty, and the caller still gets a runtime error.
        in.ReadString(text);
        tCallerPending.kind = ZepPendingException::Kind::kRuntime;
        tCallerPending.text = std::string(text);
        return;
    }
    // A type that is not registered in this process cannot be rebuilt, so the caller gets a
    // runtime error naming it, and the connection stays open.
    const ZepTypeRecord* record = pzep::FindExceptionType(frame.name);
    if (!record) {
        tCallerPending.kind = ZepPendingException::Kind::kRuntime;
        tCallerPending.text = "unknown exception " + std::string(frame.name);
        return;
    }
    ZepPendingException& p = tCallerPending;
    // The size is rounded up to eights with one unit to spare: 12 bytes give (12 + 7) / 8 + 1 = 3,
    // and a size of 0 still gets storage.
    p.value.assign((record->valueSize + 7) / 8 + 1, 0);
    // The value must be constructed before it is read, because reads assign into existing string
    // and sequence handles, and a sequence needs its element type to be read at all.
    record->init(p.value.data(), nullptr, kZepConstruct);
    p.record = record;
    p.kind = ZepPendingException::Kind::kTyped;
    record->marshal(p.value.data(), in, kZepUnmarshal);
    if (in.Failed()) {
        p.Clear();
        connection.Close();
        p.kind = ZepPendingException::Kind::kSystem;
        p.text = "malformed exception";
    }
}

}  // namespace

namespace pzep {

uint64_t& ServedChain() {
    thread_local uint64_t served = 0;
    return served;
}

// A call made while serving carries the chain being served, so nested calls between the two sides
// share one id. Otherwise the thread uses its own chain, made once and then reused.
uint64_t CurrentChain() {
    if (ServedChain() != 0)
        return ServedChain();
    if (tOwnChain == 0)
        tOwnChain = NewChain();
    return tOwnChain;
}

ZepPendingException& CallerPending() {
    return tCallerPending;
}
ZepIncomingCall*& CurrentIncomingCall() {
    return tIncomingCall;
}

void TypeRegister(const ZepTypeRecord* record) {
    auto& r = TheRegistries();
    std::lock_guard lock(r.mutex);
    // Only the pointer is stored, and a later record of the same name replaces the earlier one.
    r.types[DottedName(record)] = record;
}

void TypeUnregister(const ZepTypeRecord* record) {
    auto& r = TheRegistries();
    std::lock_guard lock(r.mutex);
    auto it = r.types.find(DottedName(record));
    // If B was registered under A's name, unregistering A afterwards leaves B in place.
    if (it != r.types.end() && it->second == record)
        r.types.erase(it);
}

const ZepTypeRecord* FindType(std::string_view dottedName) {
    auto& r = TheRegistries();
    std::lock_guard lock(r.mutex);
    auto it = r.types.find(dottedName);
    return it == r.types.end() ? nullptr : it->second;
}

void ExceptionTypeRegister(const ZepTypeRecord* (*getTypeInfo)(), int) {
    // Called before the lock is taken, so getTypeInfo may itself register types; the mutex is not
    // recursive and would deadlock otherwise.
    const ZepTypeRecord* record = getTypeInfo();
    auto& r = TheRegistries();
    std::lock_guard lock(r.mutex);
    r.exceptions[DottedName(record)] = record;
}

const ZepTypeRecord* FindExceptionType(std::string_view dottedName) {
    auto& r = TheRegistries();
    std::lock_guard lock(r.mutex);
    auto it = r.exceptions.find(dottedName);
    return it == r.exceptions.end() ? nullptr : it->second;
}

void InterfaceRegister(const ZepUik& uik, const ZepMethodTable* marshalVmt,
                       ZepDispatchFunction dispatch) {
    auto& r = TheRegistries();
    std::lock_guard lock(r.mutex);
    for (auto& [key, entry] : r.interfaces) {
        if (key == uik) {
            if (marshalVmt)
                entry.marshalVmt = marshalVmt;
            if (dispatch)
                entry.dispatch = dispatch;
            return;
        }
    }
    r.interfaces.push_back({uik, InterfaceEntry{marshalVmt, dispatch}});
}

// True only says that the interface is known. Either output may still be null, so callers test the
// one they need; on false neither is written.
bool FindInterface(const ZepUik& uik, const ZepMethodTable** marshalVmt,
                   ZepDispatchFunction* dispatch) {
    auto& r = TheRegistries();
    std::lock_guard lock(r.mutex);
    for (auto& [key, entry] : r.interfaces) {
        if (key == uik) {
            *marshalVmt = entry.marshalVmt;
            *dispatch = entry.dispatch;
            return true;
        }
    }
    return false;
}

void InvokeMethod(void* object, uint32_t methodIndex, uint32_t flags, void* const* values,
                  const ZepParamDescriptor* table, uint32_t count) {
    // An earlier failure that nobody raised must not be taken for the outcome of this call.
    tCallerPending.Clear();
    ZepRemoteObject* remote = AsRemote(object);
    // This copy keeps the connection alive for the whole call, even if the remote object is
    // released meanwhile.
    std::shared_ptr<ZepConnection> connection = remote->connection;
    const bool oneWay = (flags & kZepOneWay) != 0;
    // No answer is matched to a one-way frame, so it uses up no request id.
    uint32_t requestId = oneWay ? 0 : connection->NextRequestId();
    uint64_t chain = CurrentChain();
    ZepStream request(connection.get(), {});
    FrameStorage storage(request);
    BeginFrame(request, ZepFrame{.kind = oneWay ? ZepFrameKind::kOneWay : ZepFrameKind::kCall,
                                 .requestId = requestId,
                                 .chain = chain,
                                 .objectNumber = remote->number,
                                 .methodIndex = static_cast<uint16_t>(methodIndex)});
    MarshalValues(request, values, table, count);
    // Checked before anything is sent, so arguments that fail to marshal or are too large cost
    // only this call and not the connection. The length field in front of the frame does not count
    // towards the limit. A one-way call is dropped here without a pending error.
    if (request.Failed() ||
        request.Output().size() - kZepFrameLengthBytes > connection->Settings().maxFrameBytes) {
        if (!oneWay) {
            tCallerPending.kind = ZepPendingException::Kind::kRuntime;
            tCallerPending.text = "arguments cannot be sent";
        }
        return;
    }
    if (oneWay) {
        connection->Send(request.Output());  // delivers no result and no exception
        return;
    }
    ZepBodyBytes reply;
    std::string failure;
    // Failures of the connection itself become system exceptions; errors reported by the peer come
    // through ReadAnswer as typed or runtime ones.
    if (!connection->Transact(request.Output(), requestId, chain, reply, failure)) {
        tCallerPending.kind = ZepPendingException::Kind::kSystem;
        tCallerPending.text = failure;
        return;
    }
    ReadAnswer(*connection, reply, values, table, count);
}

// Each throwing path below empties the slot before it throws, so a failure is reported once. Typed
// exceptions leave that to their handler, which calls ExceptionRelease.
void RaisePending(int) {
    ZepPendingException& p = tCallerPending;
    switch (p.kind) {
        case ZepPendingException::Kind::kNone:
            return;
        case ZepPendingException::Kind::kTyped:
            if (p.record->exceptionHandler) {
                p.record->exceptionHandler(p.value.data());  // throws
            }
            break;
        case ZepPendingException::Kind::kRuntime: {
            // The text is copied out first, because the slot is cleared before the throw.
            ZepString text = ZepString::FromUtf8(p.text);
            p.Clear();
            throw ZepRuntimeException(text);
        }
        case ZepPendingException::Kind::kSystem: {
            ZepString text = ZepString::FromUtf8(p.text);
            p.Clear();
            throw ZepSystemException(text);
        }
    }
    // Reached when a typed exception has no handler or its handler returned. The caller still gets
    // an exception, carrying the dotted type name. The record is tested again because the handler
    // may have released the slot.
    std::string name = p.record ? DottedName(p.record) : std::string();
    p.Clear();
    throw ZepRuntimeException(ZepString::FromUtf8(name));
}

void ExceptionRelease() {
    tCallerPending.Clear();
}

void ExceptionRaise(const ZepTypeRecord* record, void* value) {
    ZepPendingException& p = TargetPending();
    // A second raise within one call replaces the first.
    p.Clear();
    p.kind = ZepPendingException::Kind::kTyped;
    p.record = record;
    p.value.assign((record->valueSize + 7) / 8 + 1, 0);
    // A plain byte copy that runs no copy constructor: strings and sequences inside the value now
    // belong to the slot, and the raiser must not destroy them too.
    std::memcpy(p.value.data(), value, record->valueSize);
}

void RuntimeErrorText(std::string_view text) {
    tRuntimeErrorText = std::string(text);
}

void RuntimeErrorRaise() {
    ZepPendingException& p = TargetPending();
    p.Clear();
    p.kind = ZepPendingException::Kind::kRuntime;
    p.text = std::move(tRuntimeErrorText);
    // A moved-from string has no specified content, so it is cleared to keep this text out of a
    // later raise that sets none.
    tRuntimeErrorText.clear();
}

void ReplyEnd(ZepStream& stream) {
    ZepIncomingCall* call = stream.Call();
    // One-way calls have no waiting caller, and a second ReplyEnd for the same call sends nothing.
    if (!call || call->oneWay || call->replied)
        return;
    // Answered only once its frame came whole, as when it was read before being served; the
    // runtime closes a connection whose frame ended short.
    if (!stream.CameWhole()) {
        stream.Fail();
        return;
    }
    call->replied = true;
    ZepConnection* connection = call->connection;
    ZepPendingException& p = call->exception;
    // The output goes out as it stands and no frame is begun here, so the reply's header must
    // already be in the stream ahead of the values.
    if (!p.IsSet()) {
        connection->Send(stream.Output());
        return;
    }
    // The exception gets a frame of its own; result values already marshalled into the served
    // stream are not sent.
    ZepStream out(connection, {});
    if (p.kind == ZepPendingException::Kind::kTyped) {
        std::string name = DottedName(p.record);
        BeginFrame(
            out,
            ZepFrame{.kind = ZepFrameKind::kException, .requestId = call->requestId, .name = name});
        p.record->marshal(p.value.data(), out, kZepMarshal);
    } else {
        // ReadAnswer recognizes this reserved name and turns the text back into a runtime error on
        // the calling side.
        BeginFrame(out, ZepFrame{.kind = ZepFrameKind::kException,
                                 .requestId = call->requestId,
                                 .name = kRuntimeErrorName});
        out.WriteString(p.text);
    }
    p.Clear();
    connection->Send(out.Output());
}

ZepObjectId BridgeProxyCreate(ZepInterfacePair* pair, ZepDispatchFunction dispatch,
                              const ZepMethodTable*, ZepStream& stream) {
    ZepConnection* connection = stream.Connection();
    if (!connection || pair->IsNull()) {
        stream.Fail();
        return {};
    }
    // The acquire slot tells proxies from local objects. The cast to a remote object is valid only
    // after this match.
    if (pair->vmt->acquire == &RemoteAcquire) {
        ZepRemoteObject* remote = AsRemote(pair->object);
        // A proxy of this same connection goes home under the peer's number: object 7 becomes {7,
        // kZepIdReceiver}, which the peer looks up among its exports. A proxy of another
        // connection is exported like a local object, so calls on it pass through this process.
        if (remote->connection.get() == connection) {
            ZepObjectId id;
            id.words[0] = remote->number;
            id.words[1] = kZepIdReceiver;
            return id;
        }
    }
    return connection->Export(*pair, dispatch);
}

ZepInterfacePair BridgeProxyBind(ZepStream& stream, const ZepObjectId& id, const ZepUik&,
                                 const ZepMethodTable* marshalVmt) {
    ZepConnection* connection = stream.Connection();
    // A null id is a valid null reference and does not fail the stream, even without a connection.
    if (id.IsNull())
        return {};
    if (!connection) {
        stream.Fail();
        return {};
    }
    // The peer sent back one of this side's exports, so the object itself is answered and not a
    // proxy. A number that is not exported fails the stream.
    if (id.words[1] == kZepIdReceiver) {
        ZepInterfacePair own = connection->FindExport(id.words[0]);
        if (own.IsNull())
            stream.Fail();
        return own;
    }
    return connection->Bind(id.words[0], marshalVmt);
}

void RemoteAcquire(void* object) {
    // Relaxed order is enough, because the caller already holds a reference and the count cannot
    // reach zero meanwhile.
    AsRemote(object)->count.fetch_add(1, std::memory_order_relaxed);
}

void RemoteRelease(void* object) {
    ZepRemoteObject* remote = AsRemote(object);
    // Only the thread that takes the count from 1 to 0 continues; acquire-release order makes the
    // other threads' earlier writes visible before the delete.
    if (remote->count.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Moved out so that the connection outlives the object: the import is dropped while the
    // pointer is still valid, and the connection reference goes last.
    std::shared_ptr<ZepConnection> connection = std::move(remote->connection);
    connection->DropImport(remote);
    delete remote;
}

void RemoteQueryInterface(void* object, const ZepUik& uik, ZepInterfacePair* out) {
    *out = {};
    const ZepMethodTable* vmt = nullptr;
    ZepDispatchFunction dispatch = nullptr;
    // Without a local method table no proxy could be made, so the peer is not asked and the result
    // stays null.
    if (!FindInterface(uik, &vmt, &dispatch) || !vmt)
        return;
    ZepRemoteObject* remote = AsRemote(object);
    std::shared_ptr<ZepConnection> connection = remote->connection;
    uint32_t requestId = connection->NextRequestId();
    uint64_t chain = CurrentChain();
    ZepStream request(connection.get(), {});
    BeginFrame(request, ZepFrame{.kind = ZepFrameKind::kCall,
                                 .requestId = requestId,
                                 .chain = chain,
                                 .objectNumber = remote->number,
                                 .methodIndex = kZepMethodQueryInterface});
    request.WriteBytes(uik.bytes);
    ZepBodyBytes reply;
    std::string failure;
    tCallerPending.Clear();
    if (!connection->Transact(request.Output(), requestId, chain, reply, failure)) {
        tCallerPending.kind = ZepPendingException::Kind::kSystem;
        tCallerPending.text = failure;
        return;
    }
    ZepObjectId id;
    // Describes the reply as a single out value, so that ReadAnswer can handle it like the answer
    // of an ordinary call.
    static const ZepParamDescriptor kIdTable[] = {{kZepTypeObjectId, kZepRead, nullptr}};
    void* values[] = {&id};
    ReadAnswer(*connection, reply, values, kIdTable, 1);
    if (tCallerPending.IsSet() || id.IsNull())
        return;
    // BridgeProxyBind takes only the connection from this stream, so an empty one will do.
    ZepStream bind(connection.get(), {});
    *out = BridgeProxyBind(bind, id, uik, vmt);
}

int HandleQueryInterface(ZepInterfacePair* pair, ZepStream& stream) {
    std::span<const uint8_t> bytes;
    // The failed read has marked the stream as failed; no reply is sent from here.
    if (!stream.ReadBytes(16, bytes))
        return 1;
    ZepUik uik;
    std::memcpy(uik.bytes, bytes.data(), 16);
    ZepObjectId id;
    ZepInterfacePair found;
    pair->vmt->queryInterface(pair->object, uik, &found);
    const ZepMethodTable* vmt = nullptr;
    ZepDispatchFunction dispatch = nullptr;
    // An interface without a registered dispatch function could not be served, so it is answered
    // with a null id, just like one the object does not have.
    if (!found.IsNull()) {
        if (FindInterface(uik, &vmt, &dispatch) && dispatch)
            id = BridgeProxyCreate(&found, dispatch, vmt, stream);
        // Drops the reference queryInterface gave; an export holds its own.
        found.vmt->release(found.object);
    }
    MarshalValue(stream, &id, kZepTypeObjectId, nullptr, kZepMarshal);
    ReplyEnd(stream);
    return 1;
}

int HandleAcquire(ZepInterfacePair*, ZepStream& stream) {
    ReplyEnd(stream);  // references are counted by the frames that carry them
    return 1;
}

// Like HandleAcquire, this only answers and leaves the object's count alone.
int HandleRelease(ZepInterfacePair*, ZepStream& stream) {
    ReplyEnd(stream);
    return 1;
}

}  // namespace pzep
