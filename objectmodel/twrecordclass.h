// TwRecordClass<T>: the descriptor of a static record class T (a C++ class derived from
// TwObject). Values are T objects constructed, copied and destroyed as such.
//
// A record class declares its descriptor getter with TW_RECORD_CLASS and lists its members
// in a static RegisterProperties, its base's first:
//
//   class TwPropertyValue : public TwPropertyName {
//       TW_RECORD_CLASS(TwPropertyValue)
//   public:
//       static void RegisterProperties(TwObjectClass& c) {
//           TwPropertyName::RegisterProperties(c);
//           c.AddProperty(u"Value", TW_OFFSET_OF(TwPropertyValue, Value), TwAnyType::Instance());
//       }
//       TwAny Value;
//   };
//   TW_DEFINE_RECORD_CLASS(TwPropertyValue, u"TwPropertyValue", 0)   // in the .cc
#pragma once

#include <cstddef>
#include <new>

#include "objectmodel/twobject.h"
#include "objectmodel/twobjectclass.h"

template <class T>
class TwRecordClass final : public TwObjectClass {
  public:
    TwRecordClass(const char16_t* name, uint32_t version)
        : TwObjectClass(ZepString(name), version) {}
    // The default object is destroyed as a T, so it must go while this is still a T's class.
    ~TwRecordClass() override { ResetDefaultObject(); }

    // The filled descriptor (the table is filled on the first call). The names of a built-in
    // class are permanent texts: they are copied into very many values.
    TwRecordClass* Registered() {
        EnsureRegistered([this] {
            T::RegisterProperties(*this);
            MakeNamesPermanent();
        });
        return this;
    }

    void Construct(void* place) const override { new (place) T(); }
    // Values of this class are T objects exactly (made by this class), so the destructor is
    // called directly rather than through the table of virtual functions.
    void Destruct(void* place) const override { static_cast<T*>(place)->T::~T(); }
    // The elements' storage goes right after (TwSequence::Clear): each is ended by
    // TwEndInList. A T with a static PrefetchForEnd(const T&) has the memory its ending reads
    // asked for a few elements ahead: a long list's elements and their parts are rarely in the
    // cache. An element may reach into the next cache line, which is asked for too.
    void DestructFromLast(void* const* places, uint16_t& count) const override {
        constexpr uint32_t kRecordAhead = 16;
        constexpr uint32_t kPartsAhead = 8;
        while (count != 0) {
            --count;
            if constexpr (requires(const T& t) { T::PrefetchForEnd(t); }) {
                if (count >= kRecordAhead) {
                    const char* record = static_cast<const char*>(places[count - kRecordAhead]);
                    __builtin_prefetch(record);
                    __builtin_prefetch(record + sizeof(T) - 1);
                }
                if (count >= kPartsAhead)
                    T::PrefetchForEnd(*static_cast<const T*>(places[count - kPartsAhead]));
            }
            TwEndInList(static_cast<T*>(places[count]));
        }
    }
    void Copy(const void* source, void* destination) const override {
        *static_cast<T*>(destination) = *static_cast<const T*>(source);
    }
    // Straight from the source: a record's clock defaults (LastModified) are not read first.
    void CopyConstruct(const void* source, void* place) const override {
        new (place) T(*static_cast<const T*>(source));
    }
    size_t GetSize() const override { return sizeof(T); }
};

// Members of records are found by offset; records derive TwObject singly, so the offset from
// the object's address is the offset of the member in T. (offsetof on a class with virtual
// functions is supported by the compilers this builds with.)
#define TW_OFFSET_OF(Class, member)                                                          \
    ([]() constexpr {                                                                        \
        _Pragma("GCC diagnostic push") _Pragma(                                              \
            "GCC diagnostic ignored \"-Winvalid-offsetof\"") return offsetof(Class, member); \
        _Pragma("GCC diagnostic pop")                                                        \
    }())

#define TW_RECORD_CLASS(Class)                       \
  public:                                            \
    static const TwObjectClass* StaticClass();       \
    const TwObjectClass* GetClass() const override { \
        return StaticClass();                        \
    }

#define TW_DEFINE_RECORD_CLASS(Class, name, version)           \
    const TwObjectClass* Class::StaticClass() {                \
        static TwRecordClass<Class> descriptor(name, version); \
        return descriptor.Registered();                        \
    }
