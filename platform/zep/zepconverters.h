// The object runtime's converter registry: for each remote type, by its dotted name (and, for
// interfaces, its interface number), the functions that turn a program value into its
// component-model form and back. Entries are static and registered at start-up.
//
//   static const ZepConverterEntry kEntry{0, "quendral.schedule.TwAny", ToFn, FromFn, nullptr};
//   pobj::ConverterRegister(&kEntry);
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/obj/zepsequence.h"
#include "platform/zep/zepvalues.h"

class ZepInterface;

using ZepToConverter = void (*)(const void* program, void* zep);
using ZepFromConverter = void (*)(void* program, const void* zep);
// Interfaces: the program reference (acquired) for a pair, or null.
using ZepInterfaceFromPair = ZepInterface* (*)(const ZepInterfacePair& pair);

struct ZepConverterEntry {
    uint32_t interfaceNumber;  // 0 for structures, sequences and exceptions
    const char* name;
    ZepToConverter to;
    ZepFromConverter from;
    ZepInterfaceFromPair fromPair;  // interfaces only
};

namespace pobj {

void ConverterRegister(const ZepConverterEntry* entry);
void ConverterUnregister(const ZepConverterEntry* entry);
const ZepConverterEntry* ConverterFind(std::string_view name);
const ZepConverterEntry* ConverterFindInterface(uint32_t interfaceNumber);

// A runtime sequence as a component-model sequence (replacing `out`) and back (filling `out`,
// whose element type says what to make), element by element: bytes and strings directly,
// structures through the converter and the component-model type registered under the element
// type's name. False, and nothing changed, when the element type has neither.
bool SequenceToZep(const ZepSequence& in, ZepSequenceHandle& out);
bool SequenceFromZep(ZepSequence& out, ZepSequenceHandle in);

}  // namespace pobj
