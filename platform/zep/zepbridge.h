// The object runtime's side of the component-model bridge: process-wide interface numbers
// made from interface identifiers, the method tables with which program objects are handed to
// the runtime, and ZepImplementation<I...>, the counted object (ZepObject) of program objects
// implementing remote interfaces. Every interface derives from ZepInterface (zepobject.h).
//
// A program object handed to the runtime travels as the pair {object, its interface's method
// table}; the slots of that table for program objects are pobj::ObjectQueryInterface,
// ObjectAcquire and ObjectRelease.
//
//   class Listener : public ZepImplementation<XListener> { ... };
//   ZepRef<XListener> l = ZepRef<Listener>::Make();
#pragma once

#include <cstdint>

#include "platform/obj/zepobject.h"
#include "platform/zep/zepvalues.h"

namespace pobj {

void UikInit(ZepUik& out, uint32_t a, uint16_t b, uint16_t c, uint32_t d, uint32_t e);
// The process-wide number of an interface identifier (the same identifier, the same number).
uint32_t InterfaceIdInit(const ZepUik& uik);
// The identifier of a number made by InterfaceIdInit; false when unknown.
bool InterfaceIdLookup(uint32_t number, ZepUik& out);

// The method table with which program objects of an interface are handed to the runtime.
void BridgeVtableRegister(uint32_t number, const ZepMethodTable* vmt);
void BridgeVtableUnregister(uint32_t number);
const ZepMethodTable* BridgeVtableFind(uint32_t number);

// Slots 0-2 of the method tables of program objects (object = ZepInterface*).
void ObjectQueryInterface(void* object, const ZepUik& uik, ZepInterfacePair* out);
void ObjectAcquire(void* object);
void ObjectRelease(void* object);

// Queries the object behind a pair for another interface and answers its program reference
// (acquired), or null. Transport failures throw ZepSystemException.
ZepInterface* BridgeQueryInterface(const ZepInterfacePair& pair, uint32_t number);

}  // namespace pobj

// The number of an interface class: every interface class declares
// `static uint32_t InterfaceNumber();`.
template <class I>
uint32_t ZepInterfaceNumber() {
    return I::InterfaceNumber();
}

// The counted object of program objects implementing one or more interfaces. QueryInterface
// answers every listed interface and its bases, and nothing else.
template <class First, class... Rest>
class ZepImplementation : public ZepObject, public First, public Rest... {
  public:
    ZEP_OBJECT_FACES
    ZepInterface* QueryInterface(uint32_t number) override {
        ZepInterface* found = nullptr;
        (Find<First>(number, found) || ... || Find<Rest>(number, found));
        if (found)
            found->Acquire();
        return found;
    }

  private:
    template <class I>
    bool Find(uint32_t number, ZepInterface*& found) {
        if (I::Answers(number)) {
            found = static_cast<I*>(this);
            return true;
        }
        return false;
    }
};
