// The simple types that carry the printer's paper values through the object model:
// "PaperOrientation" and "PaperFormat" (one 32-bit code each) and "Size" (width, then height).
// Their reflections are the platform's own descriptions, so a platform orientation, paper or
// size value converts to and from these types and a printer descriptor's property set reads
// and writes the platform's values.
#pragma once

#include <cstdint>

#include "objectmodel/flattype.h"
#include "platform/win/uiprinter.h"

// The platform's descriptions of its paper orientation and paper format enumerations and of
// its size structure.
const ZepTypeInfo& TwPaperOrientationReflection();
const ZepTypeInfo& TwPaperFormatReflection();
const ZepTypeInfo& TwSizeReflection();

// A 32-bit code compared, written and read as one number.
class TwPaperCodeType : public TwFlatType<uint32_t> {
  public:
    bool Equals(const void* a, const void* b) const override;
    void Write(const void* value, DataStream& stream) const override;
    void Read(void* value, DataStream& stream) const override;

  protected:
    using TwFlatType::TwFlatType;
};

class TwPaperOrientationType final : public TwPaperCodeType {
  public:
    static TwPaperOrientationType* Instance();

  private:
    TwPaperOrientationType();
};

class TwPaperFormatType final : public TwPaperCodeType {
  public:
    static TwPaperFormatType* Instance();

  private:
    TwPaperFormatType();
};

class TwSizeType final : public TwFlatType<UiSize> {
  public:
    static TwSizeType* Instance();

    bool Equals(const void* a, const void* b) const override;
    void Write(const void* value, DataStream& stream) const override;
    void Read(void* value, DataStream& stream) const override;

  private:
    TwSizeType();
};
