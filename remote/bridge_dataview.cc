// Bridges of XRemoteScheduleDataView (wire indexes 4-21) and XScheduleDataView (the same,
// then 22-24).
#include "remote/bridgecommon.h"

namespace {

using namespace twbridge;
using V = XRemoteScheduleDataView;
using S = XScheduleDataView;
using KView = KInterface<XRemoteScheduleDataView>;
using KListener = KInterface<XQueryListener>;
using KCallback = KInterface<XSynchronizeCallback>;

using Login = Method<V, 4, false, &V::login, NoResult, In<KString>, In<KString>>;
using LoginByUid = Method<V, 5, false, &V::loginByUid, NoResult, In<KString>, In<KString>>;
using ReflectType =
    Method<V, 6, false, &V::reflectType, NoResult, In<KString>, In<KString>, Out<KInfos>>;
using SetTimeZone = Method<V, 7, false, &V::setTimeZone, NoResult, In<KString>>;
using ConvertFrom =
    Method<V, 8, false, &V::convertFromTimeZone, Result<KDateTime>, In<KString>, In<KDateTime>>;
using ConvertTo =
    Method<V, 9, false, &V::convertToTimeZone, Result<KDateTime>, In<KString>, In<KDateTime>>;
using TryToLock =
    Method<V, 10, false, &V::tryToLock, Result<KBool>, In<KString>, In<KString>, In<KString>>;
using Unlock = Method<V, 11, false, &V::unlock, NoResult, In<KString>, In<KString>, In<KString>>;
using TryToLockContainer =
    Method<V, 12, false, &V::tryToLockContainer, Result<KBool>, In<KString>, In<KString>>;
using UnlockContainer =
    Method<V, 13, false, &V::unlockContainer, NoResult, In<KString>, In<KString>>;
using GetAccessMode =
    Method<V, 14, false, &V::getContainerAccessMode, Result<KUInt16>, In<KString>, In<KString>>;
using UpdateContainer =
    Method<V, 15, false, &V::updateContainer, NoResult, In<KString>, In<KString>, In<KUpdates>>;
using CreateFromTemplate = Method<V, 16, false, &V::createFromTemplate, NoResult, In<KString>,
                                  In<KString>, In<KString>, In<KString>, In<KString>, In<KValues>>;
using CreateQuery = Method<V, 17, false, &V::createQuery, Result<KInt32>, In<KString>, In<KString>,
                           In<KSetQuery>, In<KNames>, In<KListener>>;
using ReleaseQuery = Method<V, 18, false, &V::releaseQuery, NoResult, In<KInt32>>;
using Query = Method<V, 19, false, &V::query, Result<KUpdates>, In<KString>, In<KString>,
                     In<KSetQuery>, In<KNames>>;
using RemoveRecurrency = Method<V, 20, false, &V::removeRecurrency, NoResult, In<KString>,
                                In<KString>, In<KString>, In<KString>>;
using Clone = Method<V, 21, false, &V::clone, Result<KView>>;

using GoOnline = Method<S, 22, false, &S::goOnline, NoResult, In<KCallback>>;
using GoOffline = Method<S, 23, false, &S::goOffline, NoResult>;
using IsOnline = Method<S, 24, false, &S::isOnline, Result<KBool>>;

using ViewMethods =
    MethodList<Login, LoginByUid, ReflectType, SetTimeZone, ConvertFrom, ConvertTo, TryToLock,
               Unlock, TryToLockContainer, UnlockContainer, GetAccessMode, UpdateContainer,
               CreateFromTemplate, CreateQuery, ReleaseQuery, Query, RemoveRecurrency, Clone>;
using ScheduleViewMethods = Concat<ViewMethods, MethodList<GoOnline, GoOffline, IsOnline>>::Type;

// The methods of XRemoteScheduleDataView for a proxy whose pair is `this->pair_`.
template <class Base>
class ViewProxyMethods : public Base {
  public:
    using Base::Base;
    void login(const ZepString& a, const ZepString& b) override { Login::Call(this->pair_, a, b); }
    void loginByUid(const ZepString& a, const ZepString& b) override {
        LoginByUid::Call(this->pair_, a, b);
    }
    void reflectType(const ZepString& a, const ZepString& b, TwSequence& infos) override {
        ReflectType::Call(this->pair_, a, b, infos);
    }
    void setTimeZone(const ZepString& a) override { SetTimeZone::Call(this->pair_, a); }
    DateTime convertFromTimeZone(const ZepString& a, const DateTime& d) override {
        return ConvertFrom::Call(this->pair_, a, d);
    }
    DateTime convertToTimeZone(const ZepString& a, const DateTime& d) override {
        return ConvertTo::Call(this->pair_, a, d);
    }
    bool tryToLock(const ZepString& a, const ZepString& b, const ZepString& c) override {
        return TryToLock::Call(this->pair_, a, b, c);
    }
    void unlock(const ZepString& a, const ZepString& b, const ZepString& c) override {
        Unlock::Call(this->pair_, a, b, c);
    }
    bool tryToLockContainer(const ZepString& a, const ZepString& b) override {
        return TryToLockContainer::Call(this->pair_, a, b);
    }
    void unlockContainer(const ZepString& a, const ZepString& b) override {
        UnlockContainer::Call(this->pair_, a, b);
    }
    uint16_t getContainerAccessMode(const ZepString& a, const ZepString& b) override {
        return GetAccessMode::Call(this->pair_, a, b);
    }
    void updateContainer(const ZepString& a, const ZepString& b, const TwSequence& u) override {
        UpdateContainer::Call(this->pair_, a, b, u);
    }
    void createFromTemplate(const ZepString& a, const ZepString& b, const ZepString& c,
                            const ZepString& d, const ZepString& e,
                            const TwSequence& values) override {
        CreateFromTemplate::Call(this->pair_, a, b, c, d, e, values);
    }
    int32_t createQuery(const ZepString& a, const ZepString& b, const TwPropertySetQuery& q,
                        const TwSequence& names, const ZepRef<XQueryListener>& listener) override {
        return CreateQuery::Call(this->pair_, a, b, q, names, listener);
    }
    void releaseQuery(int32_t id) override { ReleaseQuery::Call(this->pair_, id); }
    TwSequence query(const ZepString& a, const ZepString& b, const TwPropertySetQuery& q,
                     const TwSequence& names) override {
        return Query::Call(this->pair_, a, b, q, names);
    }
    void removeRecurrency(const ZepString& a, const ZepString& b, const ZepString& c,
                          const ZepString& d) override {
        RemoveRecurrency::Call(this->pair_, a, b, c, d);
    }
    ZepRef<XRemoteScheduleDataView> clone() override { return Clone::Call(this->pair_); }
};

class ViewProxy final : public ViewProxyMethods<ProxyBase<XRemoteScheduleDataView>> {
  public:
    using ViewProxyMethods::ViewProxyMethods;
};

class ScheduleViewProxy final : public ViewProxyMethods<ProxyBase<XScheduleDataView>> {
  public:
    using ViewProxyMethods::ViewProxyMethods;
    void goOnline(const ZepRef<XSynchronizeCallback>& callback) override {
        GoOnline::Call(this->pair_, callback);
    }
    void goOffline() override { GoOffline::Call(this->pair_); }
    bool isOnline() override { return IsOnline::Call(this->pair_); }
};

}  // namespace

TW_DEFINE_BRIDGE(XRemoteScheduleDataView, ViewProxy, ViewMethods, 0)
TW_DEFINE_BRIDGE(XScheduleDataView, ScheduleViewProxy, ScheduleViewMethods, 1)

namespace twbridge {

template <>
ZepAny CallOwnMethod<XRemoteScheduleDataView>(XRemoteScheduleDataView* target, uint32_t index,
                                              std::vector<ZepAny>& arguments) {
    return ViewMethods::CallByIndex(target, index, arguments);
}

template <>
ZepAny CallOwnMethod<XScheduleDataView>(XScheduleDataView* target, uint32_t index,
                                        std::vector<ZepAny>& arguments) {
    return MethodList<GoOnline, GoOffline, IsOnline>::CallByIndex(target, index, arguments);
}

}  // namespace twbridge
