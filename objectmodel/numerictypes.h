// The flag and number types: BOOL (one byte, 0 false, 1 true), INT16, UINT16, UINT32, INT32
// and double. Each orders by its own signedness for the operators greater (1) and greater or
// equal (16); a comparison that involves a double that is not a number holds for equality,
// greater and greater or equal alike. Values are 0 when constructed without a record.
//
//   int32_t five = 5, three = 3;
//   TwInt32Type::Instance()->Match(&five, kTwOpGreater, TwAny(&three, TwInt32Type::Instance()));
#pragma once

#include <cstdint>

#include "objectmodel/flattype.h"

// The memory of a BOOL value.
using TwBool = uint8_t;

template <class T>
class TwNumericType : public TwFlatType<T> {
  public:
    bool Equals(const void* a, const void* b) const override;
    void Write(const void* value, DataStream& stream) const override;
    void Read(void* value, DataStream& stream) const override;
    // Made straight from the bytes, in one call.
    void ReadConstruct(void* place, DataStream& stream) const override;
    bool Match(const void* value, uint16_t op, const TwAny& condition) const override;

  protected:
    using TwFlatType<T>::TwFlatType;
};

#define TIDE_DECLARE_NUMERIC_TYPE(Class, T)       \
    class Class final : public TwNumericType<T> { \
      public:                                     \
        static Class* Instance();                 \
                                                  \
      private:                                    \
        Class();                                  \
    };

TIDE_DECLARE_NUMERIC_TYPE(TwBoolType, TwBool)
TIDE_DECLARE_NUMERIC_TYPE(TwInt16Type, int16_t)
TIDE_DECLARE_NUMERIC_TYPE(TwUInt16Type, uint16_t)
TIDE_DECLARE_NUMERIC_TYPE(TwUInt32Type, uint32_t)
TIDE_DECLARE_NUMERIC_TYPE(TwInt32Type, int32_t)
TIDE_DECLARE_NUMERIC_TYPE(TwDoubleType, double)

#undef TIDE_DECLARE_NUMERIC_TYPE
