/*
 * Announces the remote types to two runtimes in one pass driven by tables, with a mutex and a flag
 * deciding whether there is anything to do. The object runtime gets converter entries, in which a
 * type name is paired with untyped thunks that cast back to the real types and call the typed
 * converters. The component-model runtime then gets the type records and the interfaces with their
 * dispatch functions. Registration stores each interface's number in its static row, and the
 * unload pass reads it back from there.
 */
#include "remote/remoteregistration.h"

#include <mutex>

#include "objectmodel/recordregistration.h"
#include "platform/zep/zepconverters.h"
#include "platform/zep/zepruntime.h"
#include "remote/bridgecommon.h"
#include "remote/remoteexceptions.h"
#include "remote/remotestructs.h"
#include "remote/sequenceconverters.h"

namespace {

// The converter is a template argument, so each instantiation is an ordinary function with the
// untyped signature that an entry can store. The casts are unchecked: P and Z must be the types
// that the caller of the entry really passes.
template <class P, class Z, void (*To)(const P&, Z&)>
void ToThunk(const void* program, void* zep) {
    To(*static_cast<const P*>(program), *static_cast<Z*>(zep));
}
template <class P, class Z, void (*From)(P&, const Z&)>
void FromThunk(void* program, const void* zep) {
    From(*static_cast<P*>(program), *static_cast<const Z*>(zep));
}
// Lists of all element types share TwSequence and one handle type, so only the converter varies
// between instantiations.
template <void (*To)(const TwSequence&, ZepSequenceHandle&)>
void ListToThunk(const void* program, void* zep) {
    To(*static_cast<const TwSequence*>(program), *static_cast<ZepSequenceHandle*>(zep));
}
template <void (*From)(TwSequence&, ZepSequenceHandle)>
void ListFromThunk(void* program, const void* zep) {
    // This direction passes the handle itself, while the To side passes a reference to the
    // caller's slot so that the converter can write there.
    From(*static_cast<TwSequence*>(program), *static_cast<const ZepSequenceHandle*>(zep));
}

#define TW_VALUE_ENTRY(S, NAME)                                                          \
    ZepConverterEntry {                                                                  \
        0, NAME, ToThunk<S, Zep##S, S##ToZep>, FromThunk<S, Zep##S, S##FromZep>, nullptr \
    }
// The leading "[]" tells a list from its element: TwPropertyName gives
// "[]quendral.schedule.TwPropertyName" here and "quendral.schedule.TwPropertyName" in the
// structure table.
#define TW_LIST_ENTRY(R)                                                 \
    ZepConverterEntry {                                                  \
        0, "[]quendral.schedule." #R, ListToThunk<R##ListToPlatformAny>, \
            ListFromThunk<R##ListFromPlatformAny>, nullptr               \
    }

const ZepConverterEntry kStructureEntries[] = {
    TW_VALUE_ENTRY(TwAny, "quendral.schedule.TwAny"),
    TW_VALUE_ENTRY(TwPropertyName, "quendral.schedule.TwPropertyName"),
    TW_VALUE_ENTRY(TwPropertyValue, "quendral.schedule.TwPropertyValue"),
    TW_VALUE_ENTRY(TwPropertySetUpdate, "quendral.schedule.TwPropertySetUpdate"),
    TW_VALUE_ENTRY(TwPropertyInfo, "quendral.schedule.TwPropertyInfo"),
    TW_VALUE_ENTRY(TwPropertyQuery, "quendral.schedule.TwPropertyQuery"),
    TW_VALUE_ENTRY(TwPropertySetQuery, "quendral.schedule.TwPropertySetQuery"),
};

const ZepConverterEntry kListEntries[] = {
    TW_LIST_ENTRY(TwPropertyName),      TW_LIST_ENTRY(TwPropertyInfo),
    TW_LIST_ENTRY(TwPropertyQuery),     TW_LIST_ENTRY(TwPropertyValue),
    TW_LIST_ENTRY(TwPropertySetUpdate),
};

// The order must match kExceptionRecords, because registration walks both tables with one index
// that runs to the length of this one.
const ZepConverterEntry kExceptionEntries[] = {
    TW_VALUE_ENTRY(AccessDeniedException, "quendral.schedule.AccessDeniedException"),
    TW_VALUE_ENTRY(ContainerNotExistsException, "quendral.schedule.ContainerNotExistsException"),
};
#undef TW_VALUE_ENTRY
#undef TW_LIST_ENTRY

struct InterfaceRow {
    uint32_t (*number)();
    const ZepMethodTable* vmt;
    const ZepMethodTable* marshalVmt;
    ZepDispatchFunction dispatch;
    const ZepUik& (*uik)();
    const ZepTypeRecord* (*record)();
    // Not constant, because registration writes the interface number into it.
    ZepConverterEntry entry;
};

#define TW_INTERFACE_ROW(I)                                                                   \
    InterfaceRow {                                                                            \
        TwGet##I##Uik, &struct##I##Vmt, &struct##I##MarshalVmt, ZEP_Dispatch_##I, TwUikOf<I>, \
            ZEP_##I##_getTypeInfo,                                                            \
            ZepConverterEntry{0, "quendral.schedule." #I,                                     \
                              ToThunk<ZepRef<I>, ZepInterfacePair, I##ToZep>,                 \
                              FromThunk<ZepRef<I>, ZepInterfacePair, I##FromZep>,             \
                              twbridge::InterfaceFromPair<I>},                                \
    }

// In registration order.
InterfaceRow* InterfaceRows(size_t& count) {
    // Static storage gives registration and unregistration the same entry addresses and keeps the
    // interface numbers between the two calls. A new interface needs only a row here, since both
    // passes take their count from this array.
    static InterfaceRow rows[] = {
        TW_INTERFACE_ROW(XQueryListener),
        TW_INTERFACE_ROW(XRemoteScheduleDataView),
        TW_INTERFACE_ROW(XSynchronizeCallback),
        TW_INTERFACE_ROW(XScheduleDataView),
        TW_INTERFACE_ROW(XRemoteScheduleDataViewManager),
        TW_INTERFACE_ROW(XPilotConfigDialog),
        TW_INTERFACE_ROW(XAddressBookFields),
    };
    count = std::size(rows);
    return rows;
}
#undef TW_INTERFACE_ROW

// These are functions rather than records, so each record is fetched when registration runs and
// not during static initialisation.
const ZepTypeRecord* (*const kStructureRecords[])() = {ZEP_TwAny_getTypeInfo,
                                                       ZEP_TwPropertyName_getTypeInfo,
                                                       ZEP_TwPropertyValue_getTypeInfo,
                                                       ZEP_TwPropertySetUpdate_getTypeInfo,
                                                       ZEP_TwPropertyInfo_getTypeInfo,
                                                       ZEP_TwPropertyQuery_getTypeInfo,
                                                       ZEP_TwPropertySetQuery_getTypeInfo};
// Calling one of these also sets the element record of the sequence, so the record is complete
// when it reaches TypeRegister.
const ZepTypeRecord* (*const kSequenceRecords[])() = {
    ZEP_TwPropertyValueSequence_getTypeInfo, ZEP_TwPropertySetUpdateSequence_getTypeInfo,
    ZEP_TwPropertyInfoSequence_getTypeInfo, ZEP_TwPropertyQuerySequence_getTypeInfo,
    ZEP_TwPropertyNameSequence_getTypeInfo};
const ZepTypeRecord* (*const kExceptionRecords[])() = {ZEP_AccessDeniedException_getTypeInfo,
                                                       ZEP_ContainerNotExistsException_getTypeInfo};

std::mutex gRegistrationMutex;
bool gRegistered = false;

}  // namespace

void TwRegisterRemoteTypes() {
    // The lock is held to the end of the pass, so a second thread that calls meanwhile waits and
    // returns only once the first has finished.
    std::lock_guard lock(gRegistrationMutex);
    if (gRegistered)
        return;
    gRegistered = true;
    size_t interfaceCount = 0;
    InterfaceRow* interfaces = InterfaceRows(interfaceCount);
    // The remote records, so that values of them arriving in a TwAny find their class by name.
    TwRegisterRecordClasses();
    // The object runtime's converters.
    for (const auto& e : kListEntries)
        pobj::ConverterRegister(&e);
    for (const auto& e : kStructureEntries)
        pobj::ConverterRegister(&e);
    for (size_t i = 0; i < std::size(kExceptionEntries); ++i) {
        pobj::ConverterRegister(&kExceptionEntries[i]);
        pzep::ExceptionTypeRegister(kExceptionRecords[i], 3);
    }
    for (size_t i = 0; i < interfaceCount; ++i) {
        InterfaceRow& row = interfaces[i];
        // The number has to be stored first: the method table is registered under it, and the
        // converter entry carries it.
        row.entry.interfaceNumber = row.number();
        pobj::BridgeVtableRegister(row.entry.interfaceNumber, row.vmt);
        pobj::ConverterRegister(&row.entry);
    }
    // The component-model runtime's types and interfaces.
    for (auto record : kStructureRecords)
        pzep::TypeRegister(record());
    for (auto record : kSequenceRecords)
        pzep::TypeRegister(record());
    for (auto record : kExceptionRecords)
        pzep::TypeRegister(record());
    for (size_t i = 0; i < interfaceCount; ++i) {
        InterfaceRow& row = interfaces[i];
        pzep::TypeRegister(row.record());
        pzep::InterfaceRegister(row.uik(), row.marshalVmt, nullptr);
        pzep::InterfaceRegister(row.uik(), row.marshalVmt, row.dispatch);
    }
}

// Withdraws the converters and method tables from the object runtime; the type records and
// interfaces given to the component-model runtime are not touched. Clearing the flag lets a later
// registration run the whole pass again.
void TwUnregisterRemoteTypes() {
    std::lock_guard lock(gRegistrationMutex);
    if (!gRegistered)
        return;
    gRegistered = false;
    size_t interfaceCount = 0;
    InterfaceRow* interfaces = InterfaceRows(interfaceCount);
    for (const auto& e : kListEntries)
        pobj::ConverterUnregister(&e);
    for (const auto& e : kStructureEntries)
        pobj::ConverterUnregister(&e);
    for (const auto& e : kExceptionEntries)
        pobj::ConverterUnregister(&e);
    for (size_t i = 0; i < interfaceCount; ++i) {
        // The number was stored in the row by registration, and the flag test above ensures that a
        // registration came first.
        pobj::BridgeVtableUnregister(interfaces[i].entry.interfaceNumber);
        pobj::ConverterUnregister(&interfaces[i].entry);
    }
}
