// ZepAny: the object runtime's generic value: a type description and one value of that type,
// owned by the ZepAny. An empty ZepAny holds the void type. Copies are deep.
//
//   int32_t n = 42;
//   ZepAny v(ZepTypeInfo::ForInt32(), &n);
//   v.Type().Name();                   // "long"
//   *static_cast<const int32_t*>(v.Data())   // 42
#pragma once

#include <cstddef>
#include <memory>

#include "platform/obj/zeptypeinfo.h"

class ZepAny {
  public:
    ZepAny();
    // A copy of `value` (the default value when null) of `type`.
    ZepAny(const ZepTypeInfo& type, const void* value);
    explicit ZepAny(const ZepString& text) : ZepAny(ZepTypeInfo::ForString(), &text) {}
    ZepAny(const ZepAny& other);
    ZepAny(ZepAny&& other) noexcept;
    ZepAny& operator=(const ZepAny& other);
    ZepAny& operator=(ZepAny&& other) noexcept;
    ~ZepAny();

    const ZepTypeInfo& Type() const { return *type_; }
    // Whether a value of a type other than void is held.
    bool HasValue() const { return type_ != &ZepTypeInfo::ForVoid(); }
    // The value memory; null for void.
    const void* Data() const { return storage_.get(); }
    void* Data() { return storage_.get(); }

    void Set(const ZepTypeInfo& type, const void* value);
    void Clear();

    // Same type and equal values.
    friend bool operator==(const ZepAny& a, const ZepAny& b);

  private:
    const ZepTypeInfo* type_;
    std::unique_ptr<std::max_align_t[]> storage_;
};
