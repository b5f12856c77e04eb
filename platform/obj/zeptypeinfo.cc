/*
 * Describes the built-in value types so that generic holders can handle them in raw memory. The
 * base class treats a value as plain bytes, which is enough for the numeric and date types made by
 * the macro. A text holds a counted reference, so it gets a subclass that goes through ZepString's
 * own members. Each getter builds its description on the first call and returns the same object
 * from then on.
 */
#include "platform/obj/zeptypeinfo.h"

#include <cstring>
#include <new>

namespace {

class StringTypeInfo final : public ZepTypeInfo {
  public:
    StringTypeInfo()
        : ZepTypeInfo(ZepTypeKind::kSimple, ZepString(u"string"), sizeof(ZepString),
                      alignof(ZepString)) {}
    void Construct(void* place, const void* source) const override {
        // The copy constructor takes a count on the text; copied bytes would add a holder that the
        // count does not know of, and Destruct would later release it.
        if (source)
            new (place) ZepString(*static_cast<const ZepString*>(source));
        else
            new (place) ZepString();
    }
    void Destruct(void* place) const override { static_cast<ZepString*>(place)->~ZepString(); }
    bool Equals(const void* a, const void* b) const override {
        return *static_cast<const ZepString*>(a) == *static_cast<const ZepString*>(b);
    }
};

}  // namespace

// An alignment of 0 is stored as 1, so Alignment() can be used as a divisor.
ZepTypeInfo::ZepTypeInfo(ZepTypeKind kind, ZepString name, size_t size, size_t alignment)
    : kind_(kind),
      name_(std::move(name)),
      size_(size),
      alignment_(alignment == 0 ? 1 : alignment) {}

ZepTypeInfo::~ZepTypeInfo() = default;

void ZepTypeInfo::Construct(void* place, const void* source) const {
    // A type without bytes, such as void, leaves `place` untouched, so it may even be null.
    if (size_ == 0)
        return;
    if (source)
        std::memcpy(place, source, size_);
    else
        std::memset(place, 0, size_);
}

void ZepTypeInfo::Destruct(void*) const {}

bool ZepTypeInfo::Equals(const void* a, const void* b) const {
    // For doubles this compares bits: 0.0 and -0.0 differ, while a NaN equals an identical NaN.
    return size_ == 0 || std::memcmp(a, b, size_) == 0;
}

#define TIDE_SIMPLE_TYPE(getter, name, size, align)                                        \
    const ZepTypeInfo& ZepTypeInfo::getter() {                                             \
        static const ZepTypeInfo info(ZepTypeKind::kSimple, ZepString(name), size, align); \
        return info;                                                                       \
    }

TIDE_SIMPLE_TYPE(ForVoid, u"void", 0, 1)
TIDE_SIMPLE_TYPE(ForBoolean, u"boolean", 1, 1)
TIDE_SIMPLE_TYPE(ForByte, u"byte", 1, 1)
TIDE_SIMPLE_TYPE(ForInt16, u"short", 2, 2)
TIDE_SIMPLE_TYPE(ForUInt16, u"unsigned short", 2, 2)
TIDE_SIMPLE_TYPE(ForInt32, u"long", 4, 4)
TIDE_SIMPLE_TYPE(ForUInt32, u"unsigned long", 4, 4)
TIDE_SIMPLE_TYPE(ForDouble, u"double", 8, 8)
TIDE_SIMPLE_TYPE(ForDate, u"Date", 4, 4)
TIDE_SIMPLE_TYPE(ForTime, u"Time", 4, 4)
TIDE_SIMPLE_TYPE(ForDateTime, u"DateTime", 8, 4)
TIDE_SIMPLE_TYPE(ForDuration, u"Duration", 8, 4)

#undef TIDE_SIMPLE_TYPE

const ZepTypeInfo& ZepTypeInfo::ForString() {
    static const StringTypeInfo info;
    return info;
}
