// TwVoidType ("TwVoid"): the type of no value, held by every empty TwAny. Values have no
// memory, are all equal, stream as nothing and have no platform type.
#pragma once

#include "objectmodel/twtype.h"

class TwVoidType final : public TwType {
  public:
    // Made by the first call; an empty TwAny asks for it.
    static TwVoidType* Instance();

    void Construct(void*) const override {}
    void Destruct(void*) const override {}
    void Copy(const void*, void*) const override {}
    size_t GetSize() const override { return 0; }
    bool Equals(const void*, const void*) const override { return true; }
    void Write(const void*, DataStream&) const override {}
    void Read(void*, DataStream&) const override {}
    bool Match(const void* value, uint16_t op, const TwAny& condition) const override;

  private:
    TwVoidType();
};
