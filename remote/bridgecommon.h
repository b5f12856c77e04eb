// What the bridge sources of the interfaces share: the interface parameter kind, the proxy
// base and the generic reference converters. Only for remote/bridge_*.cc.
#pragma once

#include "remote/bridgemethod.h"
#include "remote/bridges.h"

namespace twbridge {

// A Zep value of this kind is either null or owns one reference to its object. The conversions and
// the marshal function are looked up in InterfaceFunctions<I>, so this template needs no knowledge
// of the proxy class.
template <class I>
struct KInterface {
    using Program = ZepRef<I>;
    using Zep = ZepInterfacePair;
    static constexpr uint32_t kCode = kZepTypeInterface;
    static constexpr ZepMarshalFunction kMarshal = InterfaceFunctions<I>::kMarshal;
    // Overwrites the storage without releasing anything, so it may only be used where no live pair
    // is held. ToZep relies on it having run, because it releases whatever pair it finds.
    static void Init(Zep& z) { z = {}; }
    static void Destroy(Zep& z) {
        // The release goes through the pair's own table, since only that table knows how its
        // object is counted. Setting the pair to null afterwards makes a second Destroy do
        // nothing.
        if (!z.IsNull())
            z.vmt->release(z.object);
        z = {};
    }
    static Program MakeProgram() { return {}; }
    static void ToZep(const Program& p, Zep& z) { InterfaceFunctions<I>::ToZep(p, z); }
    static void FromZep(Program& p, const Zep& z) { InterfaceFunctions<I>::FromZep(p, z); }
    static const ZepTypeInfo& AnyType() { return TwZepInterfaceTypeOf<I>(); }
};

// Calls method `index` of the interface's own methods with generic values (see
// TwZepInterfaceDescription::CallMethod); one specialization per interface in its bridge.
template <class I>
ZepAny CallOwnMethod(I* target, uint32_t index, std::vector<ZepAny>& arguments);

// The calling-side proxy of a component-model pair that is not a program object of this
// process: a counted object that releases its pair with its last reference.
template <class I>
class TwZepProxy : public ZepObject, public I {
  public:
    // Takes a reference of its own, so the creator keeps and later releases its own one. The pair
    // must not be null, because its table is used at once; ReferenceFromZep sorts out null pairs
    // before it makes a proxy.
    explicit TwZepProxy(const ZepInterfacePair& pair) : pair_(pair) {
        pair_.vmt->acquire(pair_.object);
    }
    void Acquire() override { ZepObject::Acquire(); }
    void Release() override { ZepObject::Release(); }
    ZepInterface* QueryInterface(uint32_t number) override {
        if (I::Answers(number)) {
            Acquire();
            return static_cast<I*>(this);
        }
        return pobj::BridgeQueryInterface(pair_, number);
    }
    // Hands out the address of pair_ without acquiring it, so the pointer is good only while the
    // proxy lives. ReferenceToZep uses it to unwrap a proxy that is passed on, which avoids
    // wrapping a proxy in a further pair.
    void* BridgeQuery(uint32_t number) override {
        return number == pobj::BridgeId ? &pair_ : nullptr;
    }

  protected:
    // Protected, so a proxy cannot be placed on the stack or deleted directly; it goes when its
    // count does. The release matches the acquire in the constructor.
    ~TwZepProxy() override { pair_.vmt->release(pair_.object); }
    ZepInterfacePair pair_;
};

// out must hold a valid or null pair on entry, never raw storage, because its old reference is
// released. On return it owns one reference to the new object, or is null if program is null.
template <class I, class Proxy>
void ReferenceToZep(const ZepRef<I>& program, ZepInterfacePair& out, const ZepMethodTable* vmt) {
    ZepInterfacePair result;
    if (program) {
        auto* embedded = static_cast<ZepInterfacePair*>(program->BridgeQuery(pobj::BridgeId));
        // A proxy yields the pair it wraps; any other object is paired with the given stub table.
        // The cast to ZepInterface* fixes which address is stored: ReferenceFromZep casts back to
        // that type, and an I* may have a different address.
        result =
            embedded ? *embedded : ZepInterfacePair{static_cast<ZepInterface*>(program.Get()), vmt};
        // The new object is acquired before the old one is released. If out already held the last
        // reference to the same object, the count goes 1, 2, 1; in the other order it would reach
        // 0 and destroy the object.
        result.vmt->acquire(result.object);
    }
    if (!out.IsNull())
        out.vmt->release(out.object);
    out = result;
}

// Leaves the pair's own reference alone and gives program a separate one, so the caller still has
// to release the pair.
template <class I, class Proxy>
void ReferenceFromZep(ZepRef<I>& program, const ZepInterfacePair& pair) {
    if (pair.IsNull()) {
        program = nullptr;
    } else if (pair.vmt->acquire == &pobj::ObjectAcquire) {
        // ObjectAcquire in the table marks an object of this process, so object can be cast and
        // used without a proxy. QueryInterface returns an acquired pointer, and Adopt takes that
        // reference over; acquiring again would keep the object alive for good. If the object does
        // not answer the interface, program becomes null.
        ZepInterface* own =
            static_cast<ZepInterface*>(pair.object)->QueryInterface(I::InterfaceNumber());
        program = ZepRef<I>::Adopt(static_cast<I*>(own));
    } else {
        // A new proxy is made for each conversion. Two references obtained from the same foreign
        // pair are therefore different objects, and comparing their addresses does not show
        // whether they mean the same remote object.
        program = ZepRef<Proxy>::Make(pair);
    }
}

template <class I>
ZepInterface* InterfaceFromPair(const ZepInterfacePair& pair) {
    ZepRef<I> ref;
    InterfaceFunctions<I>::FromZep(ref, pair);
    ZepInterface* result = ref.Get();
    // ref gives up its reference on return, so the caller needs one of its own: the count goes
    // from 1 to 2 here and back to 1 when ref is destroyed. A null pair gives null.
    if (result)
        result->Acquire();
    return result;
}

// Only an object id crosses the stream, never the pair. For unmarshalling, value must already be
// an initialized pair, since a reference it holds is released.
inline void MarshalReference(void* value, ZepStream& stream, int mode, const ZepUik& uik,
                             ZepDispatchFunction dispatch, const ZepMethodTable* marshalVmt) {
    auto* pair = static_cast<ZepInterfacePair*>(value);
    ZepObjectId id;
    // A null pair skips the creation of a bridge proxy and sends the id as it was default-made.
    // The id is written in either case, so the reader always finds one.
    if (mode == kZepMarshal) {
        if (!pair->IsNull())
            id = pzep::BridgeProxyCreate(pair, dispatch, marshalVmt, stream);
        pzep::MarshalValue(stream, &id, kZepTypeObjectId, nullptr, kZepMarshal);
        return;
    }
    pzep::MarshalValue(stream, &id, kZepTypeObjectId, nullptr, kZepUnmarshal);
    // After a failed read the id cannot be relied on. Returning before the release leaves the pair
    // with its old reference, so it can still be destroyed normally.
    if (stream.Failed())
        return;
    // The old reference goes before the pair is overwritten, or it would be lost. The pair from
    // BridgeProxyBind is then stored without another acquire, and a null id gives a null pair.
    if (!pair->IsNull())
        pair->vmt->release(pair->object);
    *pair = id.IsNull() ? ZepInterfacePair{} : pzep::BridgeProxyBind(stream, id, uik, marshalVmt);
}

// Destroy is tested first, so source does not matter in that mode. The other two branches, copy
// and default, write over value without a release and so expect storage that holds no reference.
inline void InitReference(void* value, const void* source, int mode) {
    auto* pair = static_cast<ZepInterfacePair*>(value);
    if (mode == kZepDestroy) {
        if (!pair->IsNull())
            pair->vmt->release(pair->object);
        *pair = {};
    } else if (source) {
        *pair = *static_cast<const ZepInterfacePair*>(source);
        // The assignment copies just the two pointers, so the copy needs its own reference.
        // Without it, destroying both pairs would release one reference twice.
        if (!pair->IsNull())
            pair->vmt->acquire(pair->object);
    } else {
        *pair = {};
    }
}

}  // namespace twbridge

// The three named functions of one method, from its Method alias M_<I>_<m>.
#define TW_DEFINE_METHOD(I, m)                                                      \
    void ZEP_marshalMethod_##I##_##m(void* object, void** values) {                 \
        M_##I##_##m::MarshalSlot(object, values);                                   \
    }                                                                               \
    void Zep2Smart_##I##_##m(void* object, void** values) {                         \
        M_##I##_##m::StubSlot(object, values);                                      \
    }                                                                               \
    void ZEP_unmarshalMethod_##I##_##m(ZepInterfacePair* pair, ZepStream& stream) { \
        M_##I##_##m::Unmarshal(pair, stream);                                       \
    }
// The trailing comma belongs to the entry, so list macros can be expanded one after another inside
// a single array initializer, as bridge_dataview.cc does for its derived interface.
#define TW_STUB_ENTRY(I, m) Zep2Smart_##I##_##m,
#define TW_MARSHAL_ENTRY(I, m) ZEP_marshalMethod_##I##_##m,

// Defines the non-method parts of one interface's bridge. PROXY is the proxy class, LIST the
// MethodList of its methods in wire order, STUBS and MARSHALS the slot arrays of its tables.
#define TW_DEFINE_BRIDGE(I, PROXY, LIST, STUBS, MARSHALS, N)                                \
    const ZepMethodTable struct##I##Vmt {                                                   \
        pobj::ObjectQueryInterface, pobj::ObjectAcquire, pobj::ObjectRelease, STUBS,        \
            static_cast<uint32_t>(std::size(STUBS))                                         \
    };                                                                                      \
    const ZepMethodTable struct##I##MarshalVmt {                                            \
        pzep::RemoteQueryInterface, pzep::RemoteAcquire, pzep::RemoteRelease, MARSHALS,     \
            static_cast<uint32_t>(std::size(MARSHALS))                                      \
    };                                                                                      \
    int ZEP_Dispatch_##I(ZepInterfacePair* pair, uint16_t methodIndex, ZepStream& stream) { \
        return LIST::Dispatch(pair, methodIndex, stream);                                   \
    }                                                                                       \
    void I##ToZep(const ZepRef<I>& program, ZepInterfacePair& out) {                        \
        twbridge::ReferenceToZep<I, PROXY>(program, out, &struct##I##Vmt);                  \
    }                                                                                       \
    void I##FromZep(ZepRef<I>& program, const ZepInterfacePair& pair) {                     \
        twbridge::ReferenceFromZep<I, PROXY>(program, pair);                                \
    }                                                                                       \
    template <>                                                                             \
    const ZepUik& TwUikOf<I>() {                                                            \
        static const ZepUik uik = [] {                                                      \
            ZepUik u;                                                                       \
            pobj::UikInit(u, 0xe2280c00u + N, 0x33d6, 0x11d1, 0xaabe00a0u, 0x249d5590u);    \
            return u;                                                                       \
        }();                                                                                \
        return uik;                                                                         \
    }                                                                                       \
    void ZEP_marshalFunction##I(void* value, ZepStream& stream, int mode) {                 \
        twbridge::MarshalReference(value, stream, mode, TwUikOf<I>(), ZEP_Dispatch_##I,     \
                                   &struct##I##MarshalVmt);                                 \
    }                                                                                       \
    void ZEP_initFunction##I(void* value, const void* source, int mode) {                   \
        twbridge::InitReference(value, source, mode);                                       \
    }                                                                                       \
    const ZepTypeRecord* ZEP_##I##_getTypeInfo() {                                          \
        static const ZepTypeRecord record{sizeof(ZepInterfacePair),                         \
                                          kZepTypeInterface,                                \
                                          #I,                                               \
                                          "quendral.schedule",                              \
                                          ZEP_initFunction##I,                              \
                                          ZEP_marshalFunction##I,                           \
                                          nullptr,                                          \
                                          nullptr,                                          \
                                          0};                                               \
        return &record;                                                                     \
    }
