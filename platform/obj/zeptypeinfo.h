// ZepTypeInfo: the object runtime's named description of a value type. It says how big a
// value is and how to make, copy and destroy one in raw memory, so that the generic value
// (ZepAny) and the generic array (ZepSequence) can hold values of any described type.
//
// The runtime's own types are reached through the For...() getters; every description has a
// sequence description "[]" + its name, made on first request and owned by it. Descriptions of
// structures, exceptions and interfaces derive from this class.
//
//   const ZepTypeInfo& ints = ZepTypeInfo::ForInt32().SequenceType();   // "[]long"
//   ints.ElementType() == &ZepTypeInfo::ForInt32()                     // true
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>

#include "platform/obj/zepstring.h"

enum class ZepTypeKind : uint16_t {
    kInterface = 0,
    kSimple = 1,
    kStructure = 3,
    kException = 7,
    kSequence = 9,
};

class ZepTypeInfo {
  public:
    ZepTypeInfo(ZepTypeKind kind, ZepString name, size_t size, size_t alignment);
    ZepTypeInfo(const ZepTypeInfo&) = delete;
    ZepTypeInfo& operator=(const ZepTypeInfo&) = delete;
    virtual ~ZepTypeInfo();

    ZepTypeKind Kind() const { return kind_; }
    const ZepString& Name() const { return name_; }
    size_t Size() const { return size_; }
    size_t Alignment() const { return alignment_; }

    // Constructs a value at `place`: a copy of `source`, or the default value when it is null.
    // The default implementation copies the bytes or zero-fills.
    virtual void Construct(void* place, const void* source) const;
    // Destroys the value at `place`; nothing to do by default.
    virtual void Destruct(void* place) const;
    // Whether the values at `a` and `b` are equal; bytewise by default.
    virtual bool Equals(const void* a, const void* b) const;
    // For sequence descriptions, the description of the elements; null otherwise.
    virtual const ZepTypeInfo* ElementType() const { return nullptr; }

    // The description of sequences of this type ("[]" + name), made once.
    const ZepTypeInfo& SequenceType() const;

    // The runtime's own types.
    static const ZepTypeInfo& ForVoid();      // "void", no value
    static const ZepTypeInfo& ForBoolean();   // "boolean", 1 byte
    static const ZepTypeInfo& ForByte();      // "byte", 1 byte
    static const ZepTypeInfo& ForInt16();     // "short"
    static const ZepTypeInfo& ForUInt16();    // "unsigned short"
    static const ZepTypeInfo& ForInt32();     // "long"
    static const ZepTypeInfo& ForUInt32();    // "unsigned long"
    static const ZepTypeInfo& ForDouble();    // "double"
    static const ZepTypeInfo& ForString();    // "string", a ZepString
    static const ZepTypeInfo& ForDate();      // "Date", a packed yyyymmdd word
    static const ZepTypeInfo& ForTime();      // "Time", a packed hhmmsscc word
    static const ZepTypeInfo& ForDateTime();  // "DateTime", date word then time word
    static const ZepTypeInfo& ForDuration();  // "Duration", sign byte then 32-bit seconds

  private:
    ZepTypeKind kind_;
    ZepString name_;
    size_t size_;
    size_t alignment_;
    mutable std::once_flag sequenceOnce_;
    mutable std::unique_ptr<ZepTypeInfo> sequence_;
};

// The description of a structure whose values are C++ objects of type T (copyable and equality
// comparable): values are made, copied, destroyed and compared as T.
template <class T>
class ZepStructureType final : public ZepTypeInfo {
  public:
    explicit ZepStructureType(const char16_t* name)
        : ZepTypeInfo(ZepTypeKind::kStructure, ZepString(name), sizeof(T), alignof(T)) {}

    void Construct(void* place, const void* source) const override {
        if (source)
            new (place) T(*static_cast<const T*>(source));
        else
            new (place) T();
    }
    void Destruct(void* place) const override { static_cast<T*>(place)->~T(); }
    bool Equals(const void* a, const void* b) const override {
        return *static_cast<const T*>(a) == *static_cast<const T*>(b);
    }
};
