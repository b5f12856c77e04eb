// TwItemCast: dynamic_cast of an object the item layers read to TwEvent or one of its bases.
// Nearly every object read there is an event, which is told by its exact type alone; any other
// object is cast as dynamic_cast casts it, so the answer is always dynamic_cast's.
//
//   if (const auto* item = TwItemCast<TwScheduleItem>(object)) ...
#pragma once

#include <type_traits>
#include <typeinfo>

#include "objectmodel/items/event.h"

template <class T>
T* TwItemCast(TwObject* object) {
    static_assert(std::is_base_of_v<T, TwEvent>);
    if (object && typeid(*object) == typeid(TwEvent))
        return static_cast<TwEvent*>(object);
    return dynamic_cast<T*>(object);
}

template <class T>
const T* TwItemCast(const TwObject* object) {
    return TwItemCast<T>(const_cast<TwObject*>(object));
}
