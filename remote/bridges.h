// The bridges of the seven remote interfaces between program objects and the component
// model. For each interface I:
//
//   structIVmt          method table with which program objects are handed to the runtime
//   structIMarshalVmt   method table of the runtime's proxies of remote objects
//   ZEP_Dispatch_I      the called side: method index to the method's unmarshaller
//   IToZep / IFromZep   program reference <-> component-model pair; a proxy goes back as the
//                       pair it came from, a pair of a program object of this process comes
//                       back as the object itself, anything else becomes a new proxy
//   ZEP_marshalFunctionI, ZEP_initFunctionI, ZEP_I_getTypeInfo
//
// The proxies (TwZepProxy) are counted objects (ZepObject) that release their pair with the
// last reference.
//
//   ZepRef<XRemoteScheduleDataView> view;
//   XRemoteScheduleDataViewFromZep(view, bridge->Resolve("quendral.schedule.DataView",
//                                                        TwUikOf<XRemoteScheduleDataView>()));
#pragma once

#include "platform/zep/zepbridge.h"
#include "platform/zep/zepruntime.h"
#include "platform/zep/zepvalues.h"
#include "remote/interfaces.h"

// The 128-bit identifier of an interface.
template <class I>
const ZepUik& TwUikOf();

#define TW_REMOTE_INTERFACE(I)                                                             \
    extern const ZepMethodTable struct##I##Vmt;                                            \
    extern const ZepMethodTable struct##I##MarshalVmt;                                     \
    int ZEP_Dispatch_##I(ZepInterfacePair* pair, uint16_t methodIndex, ZepStream& stream); \
    void I##ToZep(const ZepRef<I>& program, ZepInterfacePair& out);                        \
    void I##FromZep(ZepRef<I>& program, const ZepInterfacePair& pair);                     \
    void ZEP_marshalFunction##I(void* value, ZepStream& stream, int mode);                 \
    void ZEP_initFunction##I(void* value, const void* source, int mode);                   \
    const ZepTypeRecord* ZEP_##I##_getTypeInfo();                                          \
    template <>                                                                            \
    const ZepUik& TwUikOf<I>();

TW_REMOTE_INTERFACE(XRemoteScheduleDataView)
TW_REMOTE_INTERFACE(XScheduleDataView)
TW_REMOTE_INTERFACE(XSynchronizeCallback)
TW_REMOTE_INTERFACE(XQueryListener)
TW_REMOTE_INTERFACE(XPilotConfigDialog)
TW_REMOTE_INTERFACE(XAddressBookFields)
TW_REMOTE_INTERFACE(XRemoteScheduleDataViewManager)
#undef TW_REMOTE_INTERFACE

// The methods of each interface in wire order (XScheduleDataView's own after the 18 of
// XRemoteScheduleDataView; XQueryListener's disposing is the event listener's), and for each
// method the three functions of its bridge: the calling side (a slot of structIMarshalVmt), the
// stub (a slot of structIVmt) and the called side.
// clang-format off
#define TW_METHODS_XRemoteScheduleDataView(X)                                             \
    X(XRemoteScheduleDataView, login) X(XRemoteScheduleDataView, loginByUid)              \
    X(XRemoteScheduleDataView, reflectType) X(XRemoteScheduleDataView, setTimeZone)       \
    X(XRemoteScheduleDataView, convertFromTimeZone)                                       \
    X(XRemoteScheduleDataView, convertToTimeZone) X(XRemoteScheduleDataView, tryToLock)   \
    X(XRemoteScheduleDataView, unlock) X(XRemoteScheduleDataView, tryToLockContainer)     \
    X(XRemoteScheduleDataView, unlockContainer)                                           \
    X(XRemoteScheduleDataView, getContainerAccessMode)                                    \
    X(XRemoteScheduleDataView, updateContainer)                                           \
    X(XRemoteScheduleDataView, createFromTemplate) X(XRemoteScheduleDataView, createQuery) \
    X(XRemoteScheduleDataView, releaseQuery) X(XRemoteScheduleDataView, query)            \
    X(XRemoteScheduleDataView, removeRecurrency) X(XRemoteScheduleDataView, clone)
// clang-format on
#define TW_METHODS_XScheduleDataView(X) \
    X(XScheduleDataView, goOnline) X(XScheduleDataView, goOffline) X(XScheduleDataView, isOnline)
#define TW_METHODS_XQueryListener(X) X(XQueryListener, disposing) X(XQueryListener, updateQuery)
#define TW_METHODS_XSynchronizeCallback(X) X(XSynchronizeCallback, querySynchronizeConflict)
#define TW_METHODS_XRemoteScheduleDataViewManager(X) X(XRemoteScheduleDataViewManager, getDataView)
#define TW_METHODS_XPilotConfigDialog(X) X(XPilotConfigDialog, execute)
#define TW_METHODS_XAddressBookFields(X) X(XAddressBookFields, getAddressBookInfo)

#define TW_DECLARE_METHOD(I, m)                                    \
    void ZEP_marshalMethod_##I##_##m(void* object, void** values); \
    void Zep2Smart_##I##_##m(void* object, void** values);         \
    void ZEP_unmarshalMethod_##I##_##m(ZepInterfacePair* pair, ZepStream& stream);
TW_METHODS_XRemoteScheduleDataView(TW_DECLARE_METHOD)
    TW_METHODS_XScheduleDataView(TW_DECLARE_METHOD) TW_METHODS_XQueryListener(TW_DECLARE_METHOD)
        TW_METHODS_XSynchronizeCallback(TW_DECLARE_METHOD)
            TW_METHODS_XRemoteScheduleDataViewManager(TW_DECLARE_METHOD)
                TW_METHODS_XPilotConfigDialog(TW_DECLARE_METHOD)
                    TW_METHODS_XAddressBookFields(TW_DECLARE_METHOD)
#undef TW_DECLARE_METHOD

                        namespace twbridge {

    // Ties an interface to its converters for the parameter kind below.
    template <class I>
    struct InterfaceFunctions;

#define TW_INTERFACE_FUNCTIONS(I)                                                          \
    template <>                                                                            \
    struct InterfaceFunctions<I> {                                                         \
        static void ToZep(const ZepRef<I>& p, ZepInterfacePair& z) { I##ToZep(p, z); }     \
        static void FromZep(ZepRef<I>& p, const ZepInterfacePair& z) { I##FromZep(p, z); } \
        static constexpr ZepMarshalFunction kMarshal = ZEP_marshalFunction##I;             \
        static const ZepMethodTable& Stubs() { return struct##I##Vmt; }                    \
        static const ZepMethodTable& Marshals() { return struct##I##MarshalVmt; }          \
    };
    TW_INTERFACE_FUNCTIONS(XRemoteScheduleDataView)
    TW_INTERFACE_FUNCTIONS(XScheduleDataView)
    TW_INTERFACE_FUNCTIONS(XSynchronizeCallback)
    TW_INTERFACE_FUNCTIONS(XQueryListener)
    TW_INTERFACE_FUNCTIONS(XPilotConfigDialog)
    TW_INTERFACE_FUNCTIONS(XAddressBookFields)
    TW_INTERFACE_FUNCTIONS(XRemoteScheduleDataViewManager)
#undef TW_INTERFACE_FUNCTIONS

}  // namespace twbridge
