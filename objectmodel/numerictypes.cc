/*
 * Gives each number type its equality, stream form and query matching through one template, with
 * overloads that pick the DataStream call by the C++ type. Equality and ordering share one rule
 * for doubles that are not a number. Each type exists as a single instance, and the matching rules
 * compare types by that address.
 */
#include "objectmodel/numerictypes.h"

#include <cmath>
#include <new>

#include "objectmodel/matchrules.h"

namespace {

void WriteNumber(DataStream& s, uint8_t v) {
    s.WriteUInt8(v);
}
void WriteNumber(DataStream& s, int16_t v) {
    s.WriteInt16(v);
}
void WriteNumber(DataStream& s, uint16_t v) {
    s.WriteUInt16(v);
}
void WriteNumber(DataStream& s, int32_t v) {
    s.WriteInt32(v);
}
void WriteNumber(DataStream& s, uint32_t v) {
    s.WriteUInt32(v);
}
void WriteNumber(DataStream& s, double v) {
    s.WriteDouble(v);
}

// The reference binds only to its exact type, so a T without its own overload does not compile
// here, whereas WriteNumber would convert the value and could write another width.
void ReadNumber(DataStream& s, uint8_t& v) {
    v = s.ReadUInt8();
}
void ReadNumber(DataStream& s, int16_t& v) {
    v = s.ReadInt16();
}
void ReadNumber(DataStream& s, uint16_t& v) {
    v = s.ReadUInt16();
}
void ReadNumber(DataStream& s, int32_t& v) {
    v = s.ReadInt32();
}
void ReadNumber(DataStream& s, uint32_t& v) {
    v = s.ReadUInt32();
}
void ReadNumber(DataStream& s, double& v) {
    v = s.ReadDouble();
}

// Comparisons as the data model defines them: plain for integers; for doubles an operand that
// is not a number makes equality, greater and greater or equal hold.
template <class T>
bool Unordered(T a, T b) {
    if constexpr (std::is_floating_point_v<T>)
        return std::isnan(a) || std::isnan(b);
    else
        return false;
}
// Not transitive for doubles: 1.0 equals NaN and NaN equals 2.0, yet 1.0 does not equal 2.0.
// PutChange in the object stream applies the same rule to doubles, so the two must change
// together.
template <class T>
bool EqualValues(T a, T b) {
    return Unordered(a, b) || a == b;
}
template <class T>
bool Greater(T a, T b) {
    return Unordered(a, b) || a > b;
}
template <class T>
bool GreaterOrEqual(T a, T b) {
    return Unordered(a, b) || a >= b;
}

}  // namespace

template <class T>
bool TwNumericType<T>::Equals(const void* a, const void* b) const {
    return EqualValues(*static_cast<const T*>(a), *static_cast<const T*>(b));
}

template <class T>
void TwNumericType<T>::Write(const void* value, DataStream& stream) const {
    WriteNumber(stream, *static_cast<const T*>(value));
}

template <class T>
void TwNumericType<T>::Read(void* value, DataStream& stream) const {
    ReadNumber(stream, *static_cast<T*>(value));
}

template <class T>
void TwNumericType<T>::ReadConstruct(void* place, DataStream& stream) const {
    ReadNumber(stream, *new (place) T());
}

template <class T>
bool TwNumericType<T>::Match(const void* value, uint16_t op, const TwAny& condition) const {
    // Numbers of different types are not converted: INT32 5 greater than a condition of INT16 3 is
    // false, negated or not.
    return TwMatchOrdered<T>(this, value, op, condition, Greater<T>, GreaterOrEqual<T>);
}

template class TwNumericType<TwBool>;
template class TwNumericType<int16_t>;
template class TwNumericType<uint16_t>;
template class TwNumericType<uint32_t>;
template class TwNumericType<int32_t>;
template class TwNumericType<double>;

#define TIDE_DEFINE_NUMERIC_TYPE(Class, name, reflection)              \
    Class::Class() : TwNumericType(name, ZepTypeInfo::reflection()) {} \
    Class* Class::Instance() {                                         \
        static Class type;                                             \
        return &type;                                                  \
    }

// The names are data: they are written ahead of TwAny values and compared with the type names of
// stored properties, so changing one breaks the reading of records already written.
TIDE_DEFINE_NUMERIC_TYPE(TwBoolType, u"BOOL", ForBoolean)
TIDE_DEFINE_NUMERIC_TYPE(TwInt16Type, u"INT16", ForInt16)
TIDE_DEFINE_NUMERIC_TYPE(TwUInt16Type, u"UINT16", ForUInt16)
TIDE_DEFINE_NUMERIC_TYPE(TwUInt32Type, u"UINT32", ForUInt32)
TIDE_DEFINE_NUMERIC_TYPE(TwInt32Type, u"INT32", ForInt32)
TIDE_DEFINE_NUMERIC_TYPE(TwDoubleType, u"double", ForDouble)

#undef TIDE_DEFINE_NUMERIC_TYPE
