// TwAnyType ("TwAny"): the type whose value is one TwAny handle, for properties and list
// elements that hold a value of any type. Copying a value shares the handle's box. The
// stream form is the held type's registered name in the string form, then the held value.
#pragma once

#include "objectmodel/twtype.h"

class TwAnyType final : public TwType {
  public:
    static TwAnyType* Instance();

    void Construct(void* place) const override;
    void Destruct(void* place) const override;
    void Copy(const void* source, void* destination) const override;
    size_t GetSize() const override;
    // Same held descriptor and equal values under it.
    bool Equals(const void* a, const void* b) const override;
    void Write(const void* value, DataStream& stream) const override;
    // A type name that is not registered cannot be skipped (the form has no length): the
    // handle is left empty and the stream's status becomes kInvalidData. So it is for values
    // nested more than 64 deep (a TwAny holding a TwAny holding ...).
    void Read(void* value, DataStream& stream) const override;
    // The held value as a platform value of its own type; the void value when empty.
    void ToPlatformAny(ZepAny& out, const void* value) const override;
    // A handle holding the handle that TwAny::FromPlatformAny makes.
    void FromPlatformAny(TwAny& out, const ZepAny& in) const override;

  private:
    TwAnyType();
};
