// Typed access to the properties of a cursor row by name, for the exchange converters. A row
// of an exchange cursor carries only the fields it was opened with, each with the type the
// container reflects; a property the row lacks, or one of another type, reads as absent and
// ignores writes.
//
//   if (uint16_t* priority = TwRowMember<uint16_t>(row, u"Priority", TwUInt16Type::Instance()))
//       *priority = 3;
#pragma once

#include "objectmodel/datetypes.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twduration.h"
#include "objectmodel/twobject.h"
#include "objectmodel/twobjectclass.h"
#include "objectmodel/twoptional.h"
#include "objectmodel/twsequence.h"

// The member of that name when its type is `type`; null otherwise.
template <class T>
T* TwRowMember(TwObject& row, const ZepString& name, const TwType* type) {
    const TwObjectClass* cls = row.GetClass();
    const int32_t index = cls ? cls->FindProperty(name) : -1;
    if (index < 0 || cls->GetPropertyAt(static_cast<size_t>(index)).type != type)
        return nullptr;
    return static_cast<T*>(row.GetPropertyAddressAt(index));
}

// The sequence member of that name, whatever its element type; null when the row lacks it.
TwSequence* TwRowSequence(TwObject& row, const ZepString& name);
// The optional member of that name, whatever its element type; null when the row lacks it.
TwOptional* TwRowOptional(TwObject& row, const ZepString& name);

// Text-valued members hold a ZepString under either string type (UString, TwSplitUString).
ZepString* TwRowText(TwObject& row, const ZepString& name);
