// One remote method, generated from its description: the interface, the wire index, whether
// it is one-way, the program-side member function, the result kind and the parameter kinds
// with their directions. It gives the four faces of the method that the bridges are built of:
//
//   MarshalSlot  slot of the interface's marshal table: sends the call (InvokeMethod)
//   StubSlot     slot of the interface's table for program objects: converts the values,
//                calls the program object, converts back; exceptions become pending
//   Unmarshal    the called side: reads the values, calls the pair's slot, replies
//   Call         the proxy side: converts the arguments, calls the pair's slot, raises the
//                pending exception, converts the results back
//
// Between two such bridges over a connection (Call on a runtime proxy, Unmarshal for a program
// object) the slots are known, and values with a direct wire form skip the component-model
// form (DirectForm below).
//
//   using Login = Method<XRemoteScheduleDataView, 4, false, &XRemoteScheduleDataView::login,
//                        NoResult, In<KString>, In<KString>>;
#pragma once

#include <cstdint>
#include <exception>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/zep/zepexception.h"
#include "platform/zep/zepruntime.h"
#include "remote/bridgekinds.h"

namespace twbridge {

struct KNone {
    using Program = NoResult;
    using Zep = uint8_t;
    static constexpr uint32_t kCode = 0;
    static constexpr ZepMarshalFunction kMarshal = nullptr;
    static void Init(Zep& z) { z = 0; }
    static void Destroy(Zep&) {}
};

template <class R>
struct ResultOf {
    using Dir = R;
};
template <>
struct ResultOf<NoResult> {
    using Dir = Out<KNone>;
};

// The method tables of an interface (bridges.h).
template <class I>
struct InterfaceFunctions;

// The two forms in which a call's values are held. ZepForm is the component-model form that
// the slots of the method tables take (K::Zep). DirectForm serves a call this bridge sends to
// or receives from a connection itself, slot to slot: a kind with a direct wire form
// (K::Direct) then marshals its program values without building the component-model values
// first, into the same bytes; every other kind keeps its component-model form.
template <class K>
struct ZepForm {
    using Value = typename K::Zep;
    static constexpr uint32_t kCode = K::kCode;
    static ZepMarshalFunction Marshal() { return MarshalOf<K>(); }
    static void Init(Value& v) { K::Init(v); }
    static void Destroy(Value& v) { K::Destroy(v); }
    template <class T>
    static void To(T&& p, Value& v) {
        K::ToZep(std::forward<T>(p), v);
    }
    static void From(typename K::Program& p, Value& v) { K::FromZep(p, v); }
};

template <class K>
concept HasDirectForm = requires {
    typename K::Direct;
};

template <class K>
struct DirectForm : ZepForm<K> {};
template <class K>
requires HasDirectForm<K>
struct DirectForm<K> {
    using Value = typename K::Direct;
    static constexpr uint32_t kCode = kZepTypeStruct;
    static ZepMarshalFunction Marshal() { return K::kDirectMarshal; }
    static void Init(Value& v) { K::InitDirect(v); }
    static void Destroy(Value& v) { K::DestroyDirect(v); }
    template <class T>
    static void To(T&& p, Value& v) {
        K::ToDirect(std::forward<T>(p), v);
    }
    static void From(typename K::Program& p, Value& v) { K::FromDirect(p, v); }
};

template <bool Direct, class K>
using FormOf = std::conditional_t<Direct, DirectForm<K>, ZepForm<K>>;

template <class I, uint16_t Index, bool OneWay, auto Member, class R, class... P>
struct Method {
    static constexpr uint16_t kIndex = Index;
    static constexpr bool kHasResult = !std::is_same_v<R, NoResult>;
    static constexpr size_t kParams = sizeof...(P);
    static constexpr uint32_t kCount = kParams + (kHasResult ? 1 : 0);
    static constexpr uint32_t kSlot = Index - 4;

    using Dirs = std::tuple<P..., typename ResultOf<R>::Dir>;
    template <size_t N>
    using DirAt = std::tuple_element_t<N, Dirs>;
    template <size_t N>
    using KindAt = typename DirAt<N>::Kind;
    using ResultKind = KindAt<kParams>;
    template <bool D>
    using ValuesOf = std::tuple<typename FormOf<D, typename P::Kind>::Value...,
                                typename FormOf<D, ResultKind>::Value>;
    using Values = ValuesOf<false>;
    using Indexes = std::make_index_sequence<kParams + 1>;
    using ParamIndexes = std::make_index_sequence<kParams>;
    // Whether some value has a direct form: only then do the direct paths differ.
    static constexpr bool kHasDirect =
        (HasDirectForm<typename P::Kind> || ... || HasDirectForm<ResultKind>);

    template <bool D>
    static const ZepParamDescriptor* CallerTableOf() {
        static const ZepParamDescriptor table[] = {
            {FormOf<D, typename P::Kind>::kCode, P::kCaller,
             FormOf<D, typename P::Kind>::Marshal()}...,
            {FormOf<D, ResultKind>::kCode, kZepRead, FormOf<D, ResultKind>::Marshal()}};
        return kCount ? table : nullptr;
    }
    template <bool D>
    static const ZepParamDescriptor* CalleeTableOf() {
        static const ZepParamDescriptor table[] = {
            {FormOf<D, typename P::Kind>::kCode, P::kCallee,
             FormOf<D, typename P::Kind>::Marshal()}...,
            {FormOf<D, ResultKind>::kCode, kZepWrite, FormOf<D, ResultKind>::Marshal()}};
        return kCount ? table : nullptr;
    }
    static const ZepParamDescriptor* CallerTable() { return CallerTableOf<false>(); }
    static const ZepParamDescriptor* CalleeTable() { return CalleeTableOf<false>(); }

    template <bool D, size_t... Is>
    static void InitAll(ValuesOf<D>& v, std::index_sequence<Is...>) {
        (FormOf<D, KindAt<Is>>::Init(std::get<Is>(v)), ...);
    }
    template <bool D, size_t... Is>
    static void DestroyAll(ValuesOf<D>& v, std::index_sequence<Is...>) {
        (FormOf<D, KindAt<Is>>::Destroy(std::get<Is>(v)), ...);
    }
    template <bool D, size_t... Is>
    static void Addresses(ValuesOf<D>& v, void** out, std::index_sequence<Is...>) {
        ((out[Is] = &std::get<Is>(v)), ...);
    }

    // The values of one call, destroyed with the scope.
    template <bool D>
    struct ScopeOf {
        ValuesOf<D> values;
        void* addresses[kParams + 1];
        ScopeOf() {
            InitAll<D>(values, Indexes{});
            Addresses<D>(values, addresses, Indexes{});
        }
        ~ScopeOf() { DestroyAll<D>(values, Indexes{}); }
        ScopeOf(const ScopeOf&) = delete;
        ScopeOf& operator=(const ScopeOf&) = delete;
    };
    using Scope = ScopeOf<false>;

    // Whether `table` holds this method's slot of the interface's own table `own` (which a
    // derived interface's table holds too).
    static bool HoldsOwnSlot(const ZepMethodTable& table, const ZepMethodTable& own) {
        return table.methodCount > kSlot && own.methodCount > kSlot &&
               table.methods[kSlot] == own.methods[kSlot];
    }

    static void MarshalSlot(void* object, void** values) {
        pzep::InvokeMethod(object, Index, OneWay ? kZepOneWay : 0, values, CallerTable(), kCount);
    }

    template <bool D, size_t... Is>
    static void Stub(I* target, void** values, std::index_sequence<Is...>) {
        std::tuple<typename P::Kind::Program...> args{P::Kind::MakeProgram()...};
        (
            [&] {
                if constexpr (DirAt<Is>::kCallee & kZepRead)
                    FormOf<D, KindAt<Is>>::From(
                        std::get<Is>(args),
                        *static_cast<typename FormOf<D, KindAt<Is>>::Value*>(values[Is]));
            }(),
            ...);
        // Results and out values are handed over as temporaries: they end with this call, so a
        // form may take them over (and must not borrow them).
        if constexpr (kHasResult) {
            auto result = (target->*Member)(std::get<Is>(args)...);
            FormOf<D, ResultKind>::To(
                std::move(result),
                *static_cast<typename FormOf<D, ResultKind>::Value*>(values[kParams]));
        } else {
            (target->*Member)(std::get<Is>(args)...);
        }
        (
            [&] {
                if constexpr (DirAt<Is>::kCallee & kZepWrite)
                    FormOf<D, KindAt<Is>>::To(
                        std::move(std::get<Is>(args)),
                        *static_cast<typename FormOf<D, KindAt<Is>>::Value*>(values[Is]));
            }(),
            ...);
    }

    template <bool D>
    static void GuardedStub(void* object, void** values) {
        I* target = static_cast<I*>(static_cast<ZepInterface*>(object));
        try {
            Stub<D>(target, values, ParamIndexes{});
        } catch (const ZepException& e) {
            pobj::ExceptionToZep(e);
        } catch (const std::exception& e) {
            pzep::RuntimeErrorText(e.what());
            pzep::RuntimeErrorRaise();
        } catch (...) {
            pzep::RuntimeErrorText("unknown failure");
            pzep::RuntimeErrorRaise();
        }
    }

    static void StubSlot(void* object, void** values) { GuardedStub<false>(object, values); }

    template <bool D>
    static void Serve(ZepInterfacePair* pair, ZepStream& stream) {
        ScopeOf<D> scope;
        if (!pzep::UnmarshalValues(stream, scope.addresses, CalleeTableOf<D>(), kCount))
            return;  // malformed: the runtime closes the connection
        if (pair->vmt->methodCount > kSlot) {
            if constexpr (D)
                GuardedStub<true>(pair->object, scope.addresses);
            else
                pair->vmt->methods[kSlot](pair->object, scope.addresses);
        }
        if constexpr (!OneWay) {
            if (kCount)
                pzep::MarshalValues(stream, scope.addresses, CalleeTableOf<D>(), kCount);
            pzep::ReplyEnd(stream);
        }
    }

    // The called side. A program object whose table holds this method's stub is served
    // directly: what the stub would do, without the component-model values.
    static void Unmarshal(ZepInterfacePair* pair, ZepStream& stream) {
        if constexpr (kHasDirect) {
            if (HoldsOwnSlot(*pair->vmt, InterfaceFunctions<I>::Stubs())) {
                Serve<true>(pair, stream);
                return;
            }
        }
        Serve<false>(pair, stream);
    }

    template <bool D, class Args, size_t... Is>
    static void ArgumentsTo(Args& args, ValuesOf<D>& v, std::index_sequence<Is...>) {
        (
            [&] {
                if constexpr (DirAt<Is>::kCaller & kZepWrite)
                    FormOf<D, KindAt<Is>>::To(std::get<Is>(args), std::get<Is>(v));
            }(),
            ...);
    }
    template <bool D, class Args, size_t... Is>
    static void ArgumentsFrom(Args& args, ValuesOf<D>& v, std::index_sequence<Is...>) {
        (
            [&] {
                if constexpr (DirAt<Is>::kCaller & kZepRead)
                    FormOf<D, KindAt<Is>>::From(std::get<Is>(args), std::get<Is>(v));
            }(),
            ...);
    }

    template <size_t... Is>
    static ZepAny CallWithAny(I* target, std::vector<ZepAny>& arguments,
                              std::index_sequence<Is...>) {
        std::tuple<typename P::Kind::Program...> args{P::Kind::MakeProgram()...};
        (FromAny<KindAt<Is>>(arguments[Is], std::get<Is>(args)), ...);
        ZepAny answer;
        if constexpr (kHasResult)
            answer = ToAny<ResultKind>((target->*Member)(std::get<Is>(args)...));
        else
            (target->*Member)(std::get<Is>(args)...);
        (
            [&] {
                if constexpr (DirAt<Is>::kCaller & kZepRead)
                    arguments[Is] = ToAny<KindAt<Is>>(std::get<Is>(args));
            }(),
            ...);
        return answer;
    }

    // The call with generic values in order; nothing is called when some are missing.
    static ZepAny CallByAny(I* target, std::vector<ZepAny>& arguments) {
        if (arguments.size() < kParams)
            return {};
        return CallWithAny(target, arguments, ParamIndexes{});
    }

    template <bool D, class... A>
    static auto CallIn(const ZepInterfacePair& pair, A&... arguments) {
        ScopeOf<D> scope;
        auto args = std::tie(arguments...);
        ArgumentsTo<D>(args, scope.values, ParamIndexes{});
        if constexpr (D)
            pzep::InvokeMethod(pair.object, Index, OneWay ? kZepOneWay : 0, scope.addresses,
                               CallerTableOf<true>(), kCount);
        else
            pair.vmt->methods[kSlot](pair.object, scope.addresses);
        pzep::RaisePending(3);
        ArgumentsFrom<D>(args, scope.values, ParamIndexes{});
        if constexpr (kHasResult) {
            auto result = ResultKind::MakeProgram();
            FormOf<D, ResultKind>::From(result, std::get<kParams>(scope.values));
            return result;
        }
    }

    // The proxy side. A pair whose table holds this method's marshal slot is a remote
    // object of the runtime: the call is sent directly, as that slot would send it, without
    // the component-model values.
    template <class... A>
    static auto Call(const ZepInterfacePair& pair, A&... arguments) {
        if constexpr (kHasDirect) {
            if (HoldsOwnSlot(*pair.vmt, InterfaceFunctions<I>::Marshals()))
                return CallIn<true>(pair, arguments...);
        }
        return CallIn<false>(pair, arguments...);
    }
};

template <class... Ms>
struct MethodList {
    static int Dispatch(ZepInterfacePair* pair, uint16_t index, ZepStream& stream) {
        switch (index) {
            case kZepMethodQueryInterface:
                return pzep::HandleQueryInterface(pair, stream);
            case kZepMethodAcquire:
                return pzep::HandleAcquire(pair, stream);
            case kZepMethodRelease:
                return pzep::HandleRelease(pair, stream);
        }
        bool handled = ((index == Ms::kIndex && (Ms::Unmarshal(pair, stream), true)) || ...);
        return handled ? 1 : 0;
    }

    // Method `index` of this list (counted from 0) with generic values.
    template <class T>
    static ZepAny CallByIndex(T* target, uint32_t index, std::vector<ZepAny>& arguments) {
        ZepAny answer;
        uint32_t i = 0;
        (void)((index == i++ && (answer = Ms::CallByAny(target, arguments), true)) || ...);
        return answer;
    }
};

template <class A, class B>
struct Concat;
template <class... As, class... Bs>
struct Concat<MethodList<As...>, MethodList<Bs...>> {
    using Type = MethodList<As..., Bs...>;
};

}  // namespace twbridge
