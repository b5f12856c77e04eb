// Property tables of the item record classes as plain rows: name, member offset, a getter of
// the member's type descriptor and flags. A class lists its rows in one array, in stream index
// order, and hands them to TwAddPropertyRows from its RegisterProperties (its base's rows
// first), so the table reads like the format it is.
//
//   const TwPropertyRow rows[] = {
//       {u"Name", TW_OFFSET_OF(TwLink, Name), TwTypeOf<TwUStringType>},
//       {u"URL", TW_OFFSET_OF(TwLink, URL), TwTypeOf<TwUStringType>},
//   };
//   TwAddPropertyRows(c, rows);
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

#include "objectmodel/twobjectclass.h"

struct TwPropertyRow {
    const char16_t* name;
    size_t offset;
    const TwType* (*type)();
    uint32_t flags = 0;
};

// The descriptor of a simple type (D::Instance) or a record class (D::StaticClass).
template <class D>
const TwType* TwTypeOf() {
    if constexpr (requires { D::StaticClass(); })
        return D::StaticClass();
    else
        return D::Instance();
}

// "[]" + element and "?" + element.
template <class D>
const TwType* TwSequenceOf() {
    return TwTypeOf<D>()->GetSequenceType();
}
template <class D>
const TwType* TwOptionalOf() {
    return TwTypeOf<D>()->GetOptionalType();
}

// Appends one property per row, in row order. Every row must name a known type: a missing one
// would shift the indexes of all later properties.
inline void TwAddPropertyRows(TwObjectClass& c, std::span<const TwPropertyRow> rows) {
    for (const TwPropertyRow& row : rows) {
        [[maybe_unused]] const int32_t index =
            c.AddProperty(ZepString(row.name), row.offset, row.type(), row.flags);
        assert(index >= 0 && "a property row without a type or a full table");
    }
}
