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

using M_XRemoteScheduleDataView_login =
    Method<V, 4, false, &V::login, NoResult, In<KString>, In<KString>>;
using M_XRemoteScheduleDataView_loginByUid =
    Method<V, 5, false, &V::loginByUid, NoResult, In<KString>, In<KString>>;
using M_XRemoteScheduleDataView_reflectType =
    Method<V, 6, false, &V::reflectType, NoResult, In<KString>, In<KString>, Out<KInfos>>;
using M_XRemoteScheduleDataView_setTimeZone =
    Method<V, 7, false, &V::setTimeZone, NoResult, In<KString>>;
using M_XRemoteScheduleDataView_convertFromTimeZone =
    Method<V, 8, false, &V::convertFromTimeZone, Result<KDateTime>, In<KString>, In<KDateTime>>;
using M_XRemoteScheduleDataView_convertToTimeZone =
    Method<V, 9, false, &V::convertToTimeZone, Result<KDateTime>, In<KString>, In<KDateTime>>;
using M_XRemoteScheduleDataView_tryToLock =
    Method<V, 10, false, &V::tryToLock, Result<KBool>, In<KString>, In<KString>, In<KString>>;
using M_XRemoteScheduleDataView_unlock =
    Method<V, 11, false, &V::unlock, NoResult, In<KString>, In<KString>, In<KString>>;
using M_XRemoteScheduleDataView_tryToLockContainer =
    Method<V, 12, false, &V::tryToLockContainer, Result<KBool>, In<KString>, In<KString>>;
using M_XRemoteScheduleDataView_unlockContainer =
    Method<V, 13, false, &V::unlockContainer, NoResult, In<KString>, In<KString>>;
using M_XRemoteScheduleDataView_getContainerAccessMode =
    Method<V, 14, false, &V::getContainerAccessMode, Result<KUInt16>, In<KString>, In<KString>>;
using M_XRemoteScheduleDataView_updateContainer =
    Method<V, 15, false, &V::updateContainer, NoResult, In<KString>, In<KString>, In<KUpdates>>;
using M_XRemoteScheduleDataView_createFromTemplate =
    Method<V, 16, false, &V::createFromTemplate, NoResult, In<KString>, In<KString>, In<KString>,
           In<KString>, In<KString>, In<KValues>>;
using M_XRemoteScheduleDataView_createQuery =
    Method<V, 17, false, &V::createQuery, Result<KInt32>, In<KString>, In<KString>, In<KSetQuery>,
           In<KNames>, In<KListener>>;
using M_XRemoteScheduleDataView_releaseQuery =
    Method<V, 18, false, &V::releaseQuery, NoResult, In<KInt32>>;
using M_XRemoteScheduleDataView_query = Method<V, 19, false, &V::query, Result<KUpdates>,
                                               In<KString>, In<KString>, In<KSetQuery>, In<KNames>>;
using M_XRemoteScheduleDataView_removeRecurrency =
    Method<V, 20, false, &V::removeRecurrency, NoResult, In<KString>, In<KString>, In<KString>,
           In<KString>>;
using M_XRemoteScheduleDataView_clone = Method<V, 21, false, &V::clone, Result<KView>>;

using M_XScheduleDataView_goOnline = Method<S, 22, false, &S::goOnline, NoResult, In<KCallback>>;
using M_XScheduleDataView_goOffline = Method<S, 23, false, &S::goOffline, NoResult>;
using M_XScheduleDataView_isOnline = Method<S, 24, false, &S::isOnline, Result<KBool>>;

using ViewMethods = MethodList<
    M_XRemoteScheduleDataView_login, M_XRemoteScheduleDataView_loginByUid,
    M_XRemoteScheduleDataView_reflectType, M_XRemoteScheduleDataView_setTimeZone,
    M_XRemoteScheduleDataView_convertFromTimeZone, M_XRemoteScheduleDataView_convertToTimeZone,
    M_XRemoteScheduleDataView_tryToLock, M_XRemoteScheduleDataView_unlock,
    M_XRemoteScheduleDataView_tryToLockContainer, M_XRemoteScheduleDataView_unlockContainer,
    M_XRemoteScheduleDataView_getContainerAccessMode, M_XRemoteScheduleDataView_updateContainer,
    M_XRemoteScheduleDataView_createFromTemplate, M_XRemoteScheduleDataView_createQuery,
    M_XRemoteScheduleDataView_releaseQuery, M_XRemoteScheduleDataView_query,
    M_XRemoteScheduleDataView_removeRecurrency, M_XRemoteScheduleDataView_clone>;
using ScheduleViewMethods =
    Concat<ViewMethods, MethodList<M_XScheduleDataView_goOnline, M_XScheduleDataView_goOffline,
                                   M_XScheduleDataView_isOnline>>::Type;

// The methods of XRemoteScheduleDataView for a proxy whose pair is `this->pair_`.
template <class Base>
class ViewProxyMethods : public Base {
  public:
    using Base::Base;
    // The alias fixes the wire index (4 here), the kinds and their directions, so an override only
    // has to pass its arguments in the alias's order. The pair is written this->pair_ because Base
    // is a template parameter, and a plain pair_ would not be looked up in a dependent base.
    void login(const ZepString& a, const ZepString& b) override {
        M_XRemoteScheduleDataView_login::Call(this->pair_, a, b);
    }
    void loginByUid(const ZepString& a, const ZepString& b) override {
        M_XRemoteScheduleDataView_loginByUid::Call(this->pair_, a, b);
    }
    // infos is declared Out, which on the calling side has the read bit only: what the sequence
    // holds on entry is not an input. KInfos clears the sequence before it converts the received
    // records, so old entries are replaced and not added to.
    void reflectType(const ZepString& a, const ZepString& b, TwSequence& infos) override {
        M_XRemoteScheduleDataView_reflectType::Call(this->pair_, a, b, infos);
    }
    void setTimeZone(const ZepString& a) override {
        M_XRemoteScheduleDataView_setTimeZone::Call(this->pair_, a);
    }
    // The date travels as a ZepDateTime in both directions. A default made by KDateTime is the
    // current time and not an empty date, so a result cannot be tested for "nothing came back" by
    // comparing it with an empty value.
    DateTime convertFromTimeZone(const ZepString& a, const DateTime& d) override {
        return M_XRemoteScheduleDataView_convertFromTimeZone::Call(this->pair_, a, d);
    }
    // Same signature as convertFromTimeZone, so only the alias separates the two directions (index
    // 9 here, 8 there). Exchanging them would still compile.
    DateTime convertToTimeZone(const ZepString& a, const DateTime& d) override {
        return M_XRemoteScheduleDataView_convertToTimeZone::Call(this->pair_, a, d);
    }
    // The answer comes back as one byte, and KBool reads any nonzero value as true. A false result
    // is an ordinary answer that the caller has to look at before going on.
    bool tryToLock(const ZepString& a, const ZepString& b, const ZepString& c) override {
        return M_XRemoteScheduleDataView_tryToLock::Call(this->pair_, a, b, c);
    }
    // Takes the same three kinds as tryToLock but returns nothing, so the caller gets no word on
    // whether a lock was held. The strings share one type, which means the compiler cannot notice
    // a changed order.
    void unlock(const ZepString& a, const ZepString& b, const ZepString& c) override {
        M_XRemoteScheduleDataView_unlock::Call(this->pair_, a, b, c);
    }
    // The container form has two strings where tryToLock has three, and its own index, 12. It is a
    // separate remote method and not tryToLock with an empty argument.
    bool tryToLockContainer(const ZepString& a, const ZepString& b) override {
        return M_XRemoteScheduleDataView_tryToLockContainer::Call(this->pair_, a, b);
    }
    void unlockContainer(const ZepString& a, const ZepString& b) override {
        M_XRemoteScheduleDataView_unlockContainer::Call(this->pair_, a, b);
    }
    // The kind is KUInt16 and has to stay unsigned: a mode of 65535 would turn into -1 if the
    // alias used KInt16.
    uint16_t getContainerAccessMode(const ZepString& a, const ZepString& b) override {
        return M_XRemoteScheduleDataView_getContainerAccessMode::Call(this->pair_, a, b);
    }
    // KUpdates can hold just the address of u instead of a converted copy. The records must
    // therefore stay alive and unchanged until Call returns.
    void updateContainer(const ZepString& a, const ZepString& b, const TwSequence& u) override {
        M_XRemoteScheduleDataView_updateContainer::Call(this->pair_, a, b, u);
    }
    // Five strings in a row precede the values, and the alias lists five equal In<KString>
    // entries. Their order is checked by nothing but the reader, so a change here must be made in
    // the interface and the implementing side as well.
    void createFromTemplate(const ZepString& a, const ZepString& b, const ZepString& c,
                            const ZepString& d, const ZepString& e,
                            const TwSequence& values) override {
        M_XRemoteScheduleDataView_createFromTemplate::Call(this->pair_, a, b, c, d, e, values);
    }
    // The listener crosses as an interface reference, which lets the other side call back into
    // this process. A null listener becomes a null pair. The result is a KInt32, the same kind
    // that releaseQuery takes as its id.
    int32_t createQuery(const ZepString& a, const ZepString& b, const TwPropertySetQuery& q,
                        const TwSequence& names, const ZepRef<XQueryListener>& listener) override {
        return M_XRemoteScheduleDataView_createQuery::Call(this->pair_, a, b, q, names, listener);
    }
    void releaseQuery(int32_t id) override {
        M_XRemoteScheduleDataView_releaseQuery::Call(this->pair_, id);
    }
    // Takes the first four arguments of createQuery but no listener, and hands the records back as
    // the result. No id is returned, so this call leaves the caller nothing to pass to
    // releaseQuery.
    TwSequence query(const ZepString& a, const ZepString& b, const TwPropertySetQuery& q,
                     const TwSequence& names) override {
        return M_XRemoteScheduleDataView_query::Call(this->pair_, a, b, q, names);
    }
    void removeRecurrency(const ZepString& a, const ZepString& b, const ZepString& c,
                          const ZepString& d) override {
        M_XRemoteScheduleDataView_removeRecurrency::Call(this->pair_, a, b, c, d);
    }
    // The returned pair is converted by ReferenceFromZep, so the caller gets a new proxy, the
    // program object itself if it lives in this process, or null. The result is typed as
    // XRemoteScheduleDataView even when called on a ScheduleViewProxy; reaching goOnline from it
    // takes a QueryInterface first.
    ZepRef<XRemoteScheduleDataView> clone() override {
        return M_XRemoteScheduleDataView_clone::Call(this->pair_);
    }
};

// Adds only the inherited constructor, which passes the pair to TwZepProxy, where it is acquired.
// ReferenceFromZep creates this class for pairs whose object is not a program object of this
// process.
class ViewProxy final : public ViewProxyMethods<TwZepProxy<XRemoteScheduleDataView>> {
  public:
    using ViewProxyMethods::ViewProxyMethods;
};

// Reuses the overrides of ViewProxyMethods over a different base. With
// TwZepProxy<XScheduleDataView> beneath, QueryInterface checks the numbers that XScheduleDataView
// answers, and the three methods below complete the interface.
class ScheduleViewProxy final : public ViewProxyMethods<TwZepProxy<XScheduleDataView>> {
  public:
    using ViewProxyMethods::ViewProxyMethods;
    // The callback is passed as a reference the other side can call while this call is still
    // running, so the caller should not hold anything that querySynchronizeConflict needs.
    void goOnline(const ZepRef<XSynchronizeCallback>& callback) override {
        M_XScheduleDataView_goOnline::Call(this->pair_, callback);
    }
    void goOffline() override { M_XScheduleDataView_goOffline::Call(this->pair_); }
    bool isOnline() override { return M_XScheduleDataView_isOnline::Call(this->pair_); }
};

}  // namespace

// These expansions define functions with external names, so they stand outside the unnamed
// namespace. They must follow the M_ aliases, since TW_DEFINE_METHOD builds each body from the
// alias named after the interface and method.
TW_METHODS_XRemoteScheduleDataView(TW_DEFINE_METHOD) TW_METHODS_XScheduleDataView(TW_DEFINE_METHOD)

    namespace {
    // Slot arrays carry no indexes; position alone decides which function is reached. The macro
    // list therefore has to run in wire order, from login (4) to clone (21), which makes 21 - 4 +
    // 1 = 18 entries.
    const ZepMethodSlot kViewStubs[] = {TW_METHODS_XRemoteScheduleDataView(TW_STUB_ENTRY)};
    // The calling-side counterpart, in the same order as the stubs. A method placed differently in
    // the two arrays would be sent as one method and run as another.
    const ZepMethodSlot kViewMarshals[] = {TW_METHODS_XRemoteScheduleDataView(TW_MARSHAL_ENTRY)};
    // The 18 entries of XRemoteScheduleDataView again, then the three of its own.
    const ZepMethodSlot kScheduleViewStubs[] = {TW_METHODS_XRemoteScheduleDataView(TW_STUB_ENTRY)
                                                    TW_METHODS_XScheduleDataView(TW_STUB_ENTRY)};
    // goOnline has wire index 22 and so belongs at position 22 - 4 = 18, directly behind the 18
    // inherited entries. A method added to the inherited list would shift these three and change
    // their indexes.
    const ZepMethodSlot kScheduleViewMarshals[] = {TW_METHODS_XRemoteScheduleDataView(
        TW_MARSHAL_ENTRY) TW_METHODS_XScheduleDataView(TW_MARSHAL_ENTRY)};

}  // namespace

// The last argument is added to the first word of the interface's identifier, giving 0xe2280c00
// here and 0xe2280c01 for XScheduleDataView. It must differ between interfaces and be the same on
// both ends of a connection.
TW_DEFINE_BRIDGE(XRemoteScheduleDataView, ViewProxy, ViewMethods, kViewStubs, kViewMarshals, 0)
TW_DEFINE_BRIDGE(XScheduleDataView, ScheduleViewProxy, ScheduleViewMethods, kScheduleViewStubs,
                 kScheduleViewMarshals, 1)

namespace twbridge {

// Here the own methods and the wire methods are the same list, so ViewMethods serves both Dispatch
// and generic calls.
template <>
ZepAny CallOwnMethod<XRemoteScheduleDataView>(XRemoteScheduleDataView* target, uint32_t index,
                                              std::vector<ZepAny>& arguments) {
    return ViewMethods::CallByIndex(target, index, arguments);
}

template <>
ZepAny CallOwnMethod<XScheduleDataView>(XScheduleDataView* target, uint32_t index,
                                        std::vector<ZepAny>& arguments) {
    // Only the three added methods are listed, not ScheduleViewMethods: the inherited ones are own
    // methods of XRemoteScheduleDataView and are handled by the specialization above.
    return MethodList<M_XScheduleDataView_goOnline, M_XScheduleDataView_goOffline,
                      M_XScheduleDataView_isOnline>::CallByIndex(target, index, arguments);
}

}  // namespace twbridge
