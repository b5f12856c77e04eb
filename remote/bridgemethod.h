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

template <class I, uint16_t Index, bool OneWay, auto Member, class R, class... P>
struct Method {
    static constexpr uint16_t kIndex = Index;
    static constexpr bool kHasResult = !std::is_same_v<R, NoResult>;
    static constexpr size_t kParams = sizeof...(P);
    static constexpr uint32_t kCount = kParams + (kHasResult ? 1 : 0);

    using Dirs = std::tuple<P..., typename ResultOf<R>::Dir>;
    template <size_t N>
    using DirAt = std::tuple_element_t<N, Dirs>;
    template <size_t N>
    using KindAt = typename DirAt<N>::Kind;
    using ResultKind = KindAt<kParams>;
    using Values = std::tuple<typename P::Kind::Zep..., typename ResultKind::Zep>;
    using Indexes = std::make_index_sequence<kParams + 1>;
    using ParamIndexes = std::make_index_sequence<kParams>;

    static const ZepParamDescriptor* CallerTable() {
        static const ZepParamDescriptor table[] = {
            {P::Kind::kCode, P::kCaller, MarshalOf<typename P::Kind>()}...,
            {ResultKind::kCode, kZepRead, MarshalOf<ResultKind>()}};
        return kCount ? table : nullptr;
    }
    static const ZepParamDescriptor* CalleeTable() {
        static const ZepParamDescriptor table[] = {
            {P::Kind::kCode, P::kCallee, MarshalOf<typename P::Kind>()}...,
            {ResultKind::kCode, kZepWrite, MarshalOf<ResultKind>()}};
        return kCount ? table : nullptr;
    }

    template <size_t... Is>
    static void InitAll(Values& v, std::index_sequence<Is...>) {
        (KindAt<Is>::Init(std::get<Is>(v)), ...);
    }
    template <size_t... Is>
    static void DestroyAll(Values& v, std::index_sequence<Is...>) {
        (KindAt<Is>::Destroy(std::get<Is>(v)), ...);
    }
    template <size_t... Is>
    static void Addresses(Values& v, void** out, std::index_sequence<Is...>) {
        ((out[Is] = &std::get<Is>(v)), ...);
    }

    // Component-model values of one call, destroyed with the scope.
    struct Scope {
        Values values;
        void* addresses[kParams + 1];
        Scope() {
            InitAll(values, Indexes{});
            Addresses(values, addresses, Indexes{});
        }
        ~Scope() { DestroyAll(values, Indexes{}); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    static void MarshalSlot(void* object, void** values) {
        pzep::InvokeMethod(object, Index, OneWay ? kZepOneWay : 0, values, CallerTable(), kCount);
    }

    template <size_t... Is>
    static void Stub(I* target, void** values, std::index_sequence<Is...>) {
        std::tuple<typename P::Kind::Program...> args{P::Kind::MakeProgram()...};
        (
            [&] {
                if constexpr (DirAt<Is>::kCallee & kZepRead)
                    KindAt<Is>::FromZep(std::get<Is>(args),
                                        *static_cast<typename KindAt<Is>::Zep*>(values[Is]));
            }(),
            ...);
        if constexpr (kHasResult) {
            auto result = (target->*Member)(std::get<Is>(args)...);
            ResultKind::ToZep(result, *static_cast<typename ResultKind::Zep*>(values[kParams]));
        } else {
            (target->*Member)(std::get<Is>(args)...);
        }
        (
            [&] {
                if constexpr (DirAt<Is>::kCallee & kZepWrite)
                    KindAt<Is>::ToZep(std::get<Is>(args),
                                      *static_cast<typename KindAt<Is>::Zep*>(values[Is]));
            }(),
            ...);
    }

    static void StubSlot(void* object, void** values) {
        I* target = static_cast<I*>(static_cast<ZepInterface*>(object));
        try {
            Stub(target, values, ParamIndexes{});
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

    static void Unmarshal(ZepInterfacePair* pair, ZepStream& stream) {
        Scope scope;
        if (!pzep::UnmarshalValues(stream, scope.addresses, CalleeTable(), kCount))
            return;  // malformed: the runtime closes the connection
        if (pair->vmt->methodCount > static_cast<uint32_t>(Index - 4))
            pair->vmt->methods[Index - 4](pair->object, scope.addresses);
        if constexpr (!OneWay) {
            if (kCount)
                pzep::MarshalValues(stream, scope.addresses, CalleeTable(), kCount);
            pzep::ReplyEnd(stream);
        }
    }

    template <class Args, size_t... Is>
    static void ArgumentsToZep(Args& args, Values& v, std::index_sequence<Is...>) {
        (
            [&] {
                if constexpr (DirAt<Is>::kCaller & kZepWrite)
                    KindAt<Is>::ToZep(std::get<Is>(args), std::get<Is>(v));
            }(),
            ...);
    }
    template <class Args, size_t... Is>
    static void ArgumentsFromZep(Args& args, Values& v, std::index_sequence<Is...>) {
        (
            [&] {
                if constexpr (DirAt<Is>::kCaller & kZepRead)
                    KindAt<Is>::FromZep(std::get<Is>(args), std::get<Is>(v));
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

    template <class... A>
    static auto Call(const ZepInterfacePair& pair, A&... arguments) {
        Scope scope;
        auto args = std::tie(arguments...);
        ArgumentsToZep(args, scope.values, ParamIndexes{});
        pair.vmt->methods[Index - 4](pair.object, scope.addresses);
        pzep::RaisePending(3);
        ArgumentsFromZep(args, scope.values, ParamIndexes{});
        if constexpr (kHasResult) {
            auto result = ResultKind::MakeProgram();
            ResultKind::FromZep(result, std::get<kParams>(scope.values));
            return result;
        }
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
