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

using M_XQueryListener_disposing = Method<L, 4, false, &L::disposing, NoResult, In<KEvent>>;
using M_XQueryListener_updateQuery = Method<L, 5, true, &L::updateQuery, NoResult, In<KUpdates>>;
using ListenerMethods = MethodList<M_XQueryListener_disposing, M_XQueryListener_updateQuery>;

using M_XSynchronizeCallback_querySynchronizeConflict =
    Method<C, 4, false, &C::querySynchronizeConflict, Result<KInt16>, In<KString>, In<KString>,
           In<KString>, In<KInt16>>;
using CallbackMethods = MethodList<M_XSynchronizeCallback_querySynchronizeConflict>;

using M_XRemoteScheduleDataViewManager_getDataView =
    Method<M, 4, false, &M::getDataView, Result<KInterface<XRemoteScheduleDataView>>, In<KString>>;
using ManagerMethods = MethodList<M_XRemoteScheduleDataViewManager_getDataView>;

using M_XPilotConfigDialog_execute =
    Method<P, 4, false, &P::execute, Result<KBool>, InOut<KValues>, In<KAny>>;
using DialogMethods = MethodList<M_XPilotConfigDialog_execute>;

using M_XAddressBookFields_getAddressBookInfo =
    Method<A, 4, false, &A::getAddressBookInfo, NoResult, Out<KString>, Out<KStringList>,
           Out<KStringList>>;
using FieldsMethods = MethodList<M_XAddressBookFields_getAddressBookInfo>;

// Stands in for a listener whose object is not a program object of this process. Both calls go
// through the pair that the base class acquired, so the listener stays referenced as long as this
// proxy does.
class ListenerProxy final : public TwZepProxy<XQueryListener> {
  public:
    using TwZepProxy::TwZepProxy;
    // KEvent converts and marshals nothing, so source is dropped on the way. The receiver learns
    // that disposing was called, but cannot tell from the argument which object it came from.
    void disposing(const ZepEventObject& source) override {
        M_XQueryListener_disposing::Call(pair_, source);
    }
    // The alias sets the one-way flag, so there is no reply to wait for. That is only possible
    // because the method has no result and no Out parameter; adding either would require an
    // ordinary call.
    void updateQuery(const TwSequence& updates) override {
        M_XQueryListener_updateQuery::Call(pair_, updates);
    }
};

class CallbackProxy final : public TwZepProxy<XSynchronizeCallback> {
  public:
    using TwZepProxy::TwZepProxy;
    // Both code and the result are KInt16, so negative values keep their sign. The call is not
    // one-way: the side that is synchronizing waits here until the answer arrives.
    int16_t querySynchronizeConflict(const ZepString& a, const ZepString& b, const ZepString& c,
                                     int16_t code) override {
        return M_XSynchronizeCallback_querySynchronizeConflict::Call(pair_, a, b, c, code);
    }
};

class ManagerProxy final : public TwZepProxy<XRemoteScheduleDataViewManager> {
  public:
    using TwZepProxy::TwZepProxy;
    // A null pair in the reply becomes a null reference, so the caller has to test the result
    // before using it. Otherwise it is a ViewProxy, or the object itself when it lives in this
    // process.
    ZepRef<XRemoteScheduleDataView> getDataView(const ZepString& serverUid) override {
        return M_XRemoteScheduleDataViewManager_getDataView::Call(pair_, serverUid);
    }
};

class DialogProxy final : public TwZepProxy<XPilotConfigDialog> {
  public:
    using TwZepProxy::TwZepProxy;
    // settings is InOut and travels both ways. On the way back KValues clears the sequence before
    // filling it, so the reply replaces the caller's entries: three values sent and two returned
    // leave two, not five.
    bool execute(TwSequence& settings, const TwAny& context) override {
        return M_XPilotConfigDialog_execute::Call(pair_, settings, context);
    }
};

class FieldsProxy final : public TwZepProxy<XAddressBookFields> {
  public:
    using TwZepProxy::TwZepProxy;
    // All three parameters are Out, so their contents on entry are not sent. Each string list is
    // replaced by a new sequence of the received length. The two lists have the same type, so
    // exchanging them would compile and silently mix up fields and columns.
    void getAddressBookInfo(ZepString& dataSource, ZepSequence& fieldNames,
                            ZepSequence& columnNames) override {
        M_XAddressBookFields_getAddressBookInfo::Call(pair_, dataSource, fieldNames, columnNames);
    }
};

}  // namespace

// The nested indentation has no meaning; these are separate expansions at file scope. Each needs
// the M_ aliases of its interface to be declared above.
TW_METHODS_XQueryListener(TW_DEFINE_METHOD) TW_METHODS_XSynchronizeCallback(TW_DEFINE_METHOD)
    TW_METHODS_XRemoteScheduleDataViewManager(TW_DEFINE_METHOD)
        TW_METHODS_XPilotConfigDialog(TW_DEFINE_METHOD)
            TW_METHODS_XAddressBookFields(TW_DEFINE_METHOD)

                namespace {
// Pastes the interface name into both array names, so XQueryListener yields kXQueryListenerStubs
// and kXQueryListenerMarshals, the names passed to TW_DEFINE_BRIDGE below. Both arrays come from
// one method list, which keeps their order equal.
#define TW_SLOT_ARRAYS(I)                                                \
    const ZepMethodSlot k##I##Stubs[] = {TW_METHODS_##I(TW_STUB_ENTRY)}; \
    const ZepMethodSlot k##I##Marshals[] = {TW_METHODS_##I(TW_MARSHAL_ENTRY)};
    TW_SLOT_ARRAYS(XQueryListener)
    TW_SLOT_ARRAYS(XSynchronizeCallback)
    TW_SLOT_ARRAYS(XRemoteScheduleDataViewManager)
    TW_SLOT_ARRAYS(XPilotConfigDialog)
    TW_SLOT_ARRAYS(XAddressBookFields)
#undef TW_SLOT_ARRAYS

}  // namespace

// The closing numbers, 2 to 6 in this file, continue the 0 and 1 of bridge_dataview.cc but do not
// follow the order of the definitions. They are part of the interface identifiers, so reordering
// these lines must not renumber them.
TW_DEFINE_BRIDGE(XQueryListener, ListenerProxy, ListenerMethods, kXQueryListenerStubs,
                 kXQueryListenerMarshals, 3)
TW_DEFINE_BRIDGE(XSynchronizeCallback, CallbackProxy, CallbackMethods, kXSynchronizeCallbackStubs,
                 kXSynchronizeCallbackMarshals, 2)
TW_DEFINE_BRIDGE(XRemoteScheduleDataViewManager, ManagerProxy, ManagerMethods,
                 kXRemoteScheduleDataViewManagerStubs, kXRemoteScheduleDataViewManagerMarshals, 6)
TW_DEFINE_BRIDGE(XPilotConfigDialog, DialogProxy, DialogMethods, kXPilotConfigDialogStubs,
                 kXPilotConfigDialogMarshals, 4)
TW_DEFINE_BRIDGE(XAddressBookFields, FieldsProxy, FieldsMethods, kXAddressBookFieldsStubs,
                 kXAddressBookFieldsMarshals, 5)

namespace twbridge {

template <>
ZepAny CallOwnMethod<XQueryListener>(XQueryListener* target, uint32_t index,
                                     std::vector<ZepAny>& arguments) {
    // disposing is missing here on purpose of the split between lists: Dispatch reaches it through
    // ListenerMethods, while a generic call by index covers updateQuery alone.
    return MethodList<M_XQueryListener_updateQuery>::CallByIndex(target, index, arguments);
}

// Usable only where the wire list and the list of own methods are the same, as for the four
// interfaces below. XQueryListener differs in this and so has its specialization written out.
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
