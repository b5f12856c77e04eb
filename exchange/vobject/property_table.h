// The canonical property table: the spelling, field names and writing flags of every
// property name the library knows. Internal to the library.
#pragma once

namespace tide::vobject {

struct PropertyInfo {
    const char* name;
    const char* canonical;  // or null: the row's own spelling is canonical
    const char** fields;    // null-terminated, or null
    unsigned flags;
};

inline constexpr unsigned kPropIsObject = 1;    // written as a BEGIN/END block
inline constexpr unsigned kPropIsInternal = 2;  // never written as a parameter

// The first row whose name equals the given one without regard to ASCII case, or null.
const PropertyInfo* FindProperty(const char* name);

}  // namespace tide::vobject
