// Small descriptors for the object model's tests: a plain 32-bit type under any name, and a
// record-like type keyed by its text.
#pragma once

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "objectmodel/anytype.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/registration.h"
#include "objectmodel/twany.h"
#include "objectmodel/twgenericclass.h"
#include "objectmodel/twsequence.h"
#include "platform/base/clock.h"

namespace testtypes {

// A maker for a list's fill of texts: `text` in each place until the `at`-th, where it stops
// (or, with `thenThrow`, throws), so that a fill can be cut short at any element.
inline auto TextsUntil(size_t at, const char16_t* text, bool thenThrow = false) {
    return [at, text, thenThrow, k = size_t{0}](void* place) mutable {
        if (k++ == at) {
            if (thenThrow)
                throw std::runtime_error("no more");
            return false;
        }
        new (place) ZepString(text);
        return true;
    };
}

class Int32Like : public TwType {
  public:
    explicit Int32Like(const char16_t* name, uint16_t kind = kTwKindSimple)
        : TwType(ZepString(name), kind) {}
    void Construct(void* p) const override { new (p) int32_t(0); }
    void Destruct(void*) const override {}
    void Copy(const void* s, void* d) const override { std::memcpy(d, s, 4); }
    size_t GetSize() const override { return 4; }
    bool Equals(const void* a, const void* b) const override {
        ++equalsCalls;
        return std::memcmp(a, b, 4) == 0;
    }
    void Write(const void* v, DataStream& s) const override {
        s.WriteInt32(*static_cast<const int32_t*>(v));
    }
    void Read(void* v, DataStream& s) const override { *static_cast<int32_t*>(v) = s.ReadInt32(); }

    mutable int equalsCalls = 0;
};

// Values are a ZepString; the key text is the value itself.
class KeyedRecord : public TwType {
  public:
    explicit KeyedRecord(const char16_t* name) : TwType(ZepString(name), kTwKindRecordClass) {}
    void Construct(void* p) const override { new (p) ZepString(); }
    void Destruct(void* p) const override { static_cast<ZepString*>(p)->~ZepString(); }
    void Copy(const void* s, void* d) const override {
        *static_cast<ZepString*>(d) = *static_cast<const ZepString*>(s);
    }
    size_t GetSize() const override { return sizeof(ZepString); }
    bool Equals(const void* a, const void* b) const override {
        return *static_cast<const ZepString*>(a) == *static_cast<const ZepString*>(b);
    }
    void Write(const void*, DataStream&) const override {}
    void Read(void*, DataStream&) const override {}
    bool KeyTextOf(const void* v, ZepString& out) const override {
        out = *static_cast<const ZepString*>(v);
        return true;
    }
};

// Registers the base types and fixes the clock for every test.
class ObjectModelTest : public ::testing::Test {
  protected:
    ObjectModelTest() { TwRegisterBaseTypes(); }

    ManualClock clock_{DateTime{CalDate(2000, 3, 15), ClockTime(9, 30)}};
    ScopedClock useClock_{clock_};
};

// A generic record of 9,000 doubles, too large for a list's 16-bit slot size; its last member
// marks an element.
struct BigRecord {
    explicit BigRecord(const char16_t* name) : type(ZepString(name)) {
        for (int i = 0; i < 9000; ++i)
            type.AddProperty(ZepString::FromUtf8("p" + std::to_string(i)),
                             TwDoubleType::Instance());
        last = static_cast<int32_t>(type.GetPropertyCount()) - 1;
    }
    void Mark(void* element, double value) const {
        *static_cast<double*>(static_cast<TwObject*>(element)->GetPropertyAddressAt(last)) = value;
    }
    double Marked(const void* element) const {
        return *static_cast<const double*>(
            static_cast<const TwObject*>(element)->GetPropertyAddressAt(last));
    }

    TwGenericObjectClass type;
    int32_t last;
};

}  // namespace testtypes
