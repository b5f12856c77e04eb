// Bridges of the single-method interfaces: XQueryListener (disposing 4, updateQuery 5,
// one-way), XSynchronizeCallback, XRemoteScheduleDataViewManager, XPilotConfigDialog and
// XAddressBookFields (each method 4).
#include "remote/bridgecommon.h"

namespace {

using namespace twbridge;
using L = XQueryListener;
using C = XSynchronizeCallback;
using M = XRemoteScheduleDataViewManager;
using P = XPilotConfigDialog;
using A = XAddressBookFields;

using Disposing = Method<L, 4, false, &L::disposing, NoResult, In<KEvent>>;
using UpdateQuery = Method<L, 5, true, &L::updateQuery, NoResult, In<KUpdates>>;
using ListenerMethods = MethodList<Disposing, UpdateQuery>;

using QueryConflict = Method<C, 4, false, &C::querySynchronizeConflict, Result<KInt16>, In<KString>,
                             In<KString>, In<KString>, In<KInt16>>;
using CallbackMethods = MethodList<QueryConflict>;

using GetDataView =
    Method<M, 4, false, &M::getDataView, Result<KInterface<XRemoteScheduleDataView>>, In<KString>>;
using ManagerMethods = MethodList<GetDataView>;

using Execute = Method<P, 4, false, &P::execute, Result<KBool>, InOut<KValues>, In<KAny>>;
using DialogMethods = MethodList<Execute>;

using GetAddressBookInfo = Method<A, 4, false, &A::getAddressBookInfo, NoResult, Out<KString>,
                                  Out<KStringList>, Out<KStringList>>;
using FieldsMethods = MethodList<GetAddressBookInfo>;

class ListenerProxy final : public ProxyBase<XQueryListener> {
  public:
    using ProxyBase::ProxyBase;
    void disposing(const ZepEventObject& source) override { Disposing::Call(pair_, source); }
    void updateQuery(const TwSequence& updates) override { UpdateQuery::Call(pair_, updates); }
};

class CallbackProxy final : public ProxyBase<XSynchronizeCallback> {
  public:
    using ProxyBase::ProxyBase;
    int16_t querySynchronizeConflict(const ZepString& a, const ZepString& b, const ZepString& c,
                                     int16_t code) override {
        return QueryConflict::Call(pair_, a, b, c, code);
    }
};

class ManagerProxy final : public ProxyBase<XRemoteScheduleDataViewManager> {
  public:
    using ProxyBase::ProxyBase;
    ZepRef<XRemoteScheduleDataView> getDataView(const ZepString& serverUid) override {
        return GetDataView::Call(pair_, serverUid);
    }
};

class DialogProxy final : public ProxyBase<XPilotConfigDialog> {
  public:
    using ProxyBase::ProxyBase;
    bool execute(TwSequence& settings, const TwAny& context) override {
        return Execute::Call(pair_, settings, context);
    }
};

class FieldsProxy final : public ProxyBase<XAddressBookFields> {
  public:
    using ProxyBase::ProxyBase;
    void getAddressBookInfo(ZepString& dataSource, ZepSequence& fieldNames,
                            ZepSequence& columnNames) override {
        GetAddressBookInfo::Call(pair_, dataSource, fieldNames, columnNames);
    }
};

}  // namespace

TW_DEFINE_BRIDGE(XQueryListener, ListenerProxy, ListenerMethods, 3)
TW_DEFINE_BRIDGE(XSynchronizeCallback, CallbackProxy, CallbackMethods, 2)
TW_DEFINE_BRIDGE(XRemoteScheduleDataViewManager, ManagerProxy, ManagerMethods, 6)
TW_DEFINE_BRIDGE(XPilotConfigDialog, DialogProxy, DialogMethods, 4)
TW_DEFINE_BRIDGE(XAddressBookFields, FieldsProxy, FieldsMethods, 5)

namespace twbridge {

template <>
ZepAny CallOwnMethod<XQueryListener>(XQueryListener* target, uint32_t index,
                                     std::vector<ZepAny>& arguments) {
    return MethodList<UpdateQuery>::CallByIndex(target, index, arguments);
}

#define TW_CALL_OWN(I, LIST)                                                               \
    template <>                                                                            \
    ZepAny CallOwnMethod<I>(I * target, uint32_t index, std::vector<ZepAny> & arguments) { \
        return LIST::CallByIndex(target, index, arguments);                                \
    }
TW_CALL_OWN(XSynchronizeCallback, CallbackMethods)
TW_CALL_OWN(XRemoteScheduleDataViewManager, ManagerMethods)
TW_CALL_OWN(XPilotConfigDialog, DialogMethods)
TW_CALL_OWN(XAddressBookFields, FieldsMethods)
#undef TW_CALL_OWN

}  // namespace twbridge
