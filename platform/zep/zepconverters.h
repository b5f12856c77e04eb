// The object runtime's converter registry: for each remote type, by its dotted name (and, for
// interfaces, its interface number), the functions that turn a program value into its
// component-model form and back. Entries are static and registered at start-up.
//
//   static const ZepConverterEntry kEntry{0, "quendral.schedule.TwAny", ToFn, FromFn, nullptr};
//   pobj::ConverterRegister(&kEntry);
#pragma once

#include <cstdint>
#include <string_view>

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

}  // namespace pobj
