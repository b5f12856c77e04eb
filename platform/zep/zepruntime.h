// The component-model runtime's operations that the generated bridges call: the type,
// exception and interface registrations, the call on a remote object (InvokeMethod), the end
// of the reply of a served call (ReplyEnd), the pending exception of a call (RaisePending, the
// generic runtime error), and the export and import of interface references on a connection
// (BridgeProxyCreate, BridgeProxyBind) with the runtime's own methods 1-3.
//
// Calling side: marshal the values, InvokeMethod, then RaisePending(3), which throws the
// program exception when the call returned one. Served side: UnmarshalValues, call the object,
// MarshalValues, ReplyEnd; an exception raised meanwhile (pobj::ExceptionToZep,
// RuntimeErrorRaise) replaces the reply.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/zep/zepstream.h"
#include "platform/zep/zepvalues.h"

inline constexpr uint32_t kZepOneWay = 0x80000000u;

// Method indexes the runtime answers itself.
inline constexpr uint16_t kZepMethodQueryInterface = 1;
inline constexpr uint16_t kZepMethodAcquire = 2;
inline constexpr uint16_t kZepMethodRelease = 3;

namespace pzep {

// Registrations (process-wide, by dotted name "module.name").
void TypeRegister(const ZepTypeRecord* record);
void TypeUnregister(const ZepTypeRecord* record);
const ZepTypeRecord* FindType(std::string_view dottedName);
void ExceptionTypeRegister(const ZepTypeRecord* (*getTypeInfo)(), int flags);
const ZepTypeRecord* FindExceptionType(std::string_view dottedName);
// Two registrations per interface: with and without a dispatch function; the later non-null
// values win.
void InterfaceRegister(const ZepUik& uik, const ZepMethodTable* marshalVmt,
                       ZepDispatchFunction dispatch);
bool FindInterface(const ZepUik& uik, const ZepMethodTable** marshalVmt,
                   ZepDispatchFunction* dispatch);

// Calls method `methodIndex` of a remote object (the object of a pair whose table the runtime
// made, see BridgeProxyBind) with the values of `table`; kZepOneWay in `flags` sends it one-way.
// Out values and the result are read back in place; a failure is left pending.
void InvokeMethod(void* object, uint32_t methodIndex, uint32_t flags, void* const* values,
                  const ZepParamDescriptor* table, uint32_t count);
// Throws the pending exception of this thread's last call, if any, and clears it.
void RaisePending(int flags);
// Drops the pending exception value (exception handlers call it before throwing).
void ExceptionRelease();

// Served side. Makes the value (of an exception type record, moved: its bytes now belong to
// the runtime) the current call's pending exception; outside a served call it becomes this
// thread's pending exception.
void ExceptionRaise(const ZepTypeRecord* record, void* value);
void RuntimeErrorText(std::string_view text);
void RuntimeErrorRaise();
// Sends the reply (or the pending exception) of the served call of `stream`.
void ReplyEnd(ZepStream& stream);

// Exports the object of `pair` on the stream's connection and answers its id; the same object
// and dispatch answer the same id, and a pair that came from this connection answers the
// peer's own id. The export holds its own reference.
ZepObjectId BridgeProxyCreate(ZepInterfacePair* pair, ZepDispatchFunction dispatch,
                              const ZepMethodTable* marshalVmt, ZepStream& stream);
// The pair (acquired) for an id read from the stream's connection: a proxy of the peer's
// object with `marshalVmt`, or this process's own object when the id names one of its exports.
ZepInterfacePair BridgeProxyBind(ZepStream& stream, const ZepObjectId& id, const ZepUik& uik,
                                 const ZepMethodTable* marshalVmt);

// Slots 0-2 of the method tables of remote objects.
void RemoteQueryInterface(void* object, const ZepUik& uik, ZepInterfacePair* out);
void RemoteAcquire(void* object);
void RemoteRelease(void* object);

// The runtime's handlers of methods 1-3 of a served call.
int HandleQueryInterface(ZepInterfacePair* pair, ZepStream& stream);
int HandleAcquire(ZepInterfacePair* pair, ZepStream& stream);
int HandleRelease(ZepInterfacePair* pair, ZepStream& stream);

}  // namespace pzep
