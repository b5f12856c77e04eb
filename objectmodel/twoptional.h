// TwOptional: the value of an optional type "?" + element name, a value of the element type
// that may be absent (a date that may be missing, an optional uid). The element is owned by
// the optional: a small one (a date, a time, a text) lives inside it, a larger one in memory
// of its own.
//
//   TwOptional due(TwDateType::Instance());   // absent
//   CalDate d(2000, 3, 15);
//   due.Set(&d);                              // present, a copy of d
//   due.Set(nullptr);                         // absent again
//
// TwOptionalType is its descriptor: GetOptionalType() of the element descriptor.
#pragma once

#include "objectmodel/twtype.h"

class TwOptional {
  public:
    explicit TwOptional(const TwType* elementType) : elementType_(elementType) {}
    TwOptional(const TwOptional& other);
    TwOptional& operator=(const TwOptional& other);
    ~TwOptional() { Set(nullptr); }

    const TwType* GetElementType() const { return elementType_; }
    bool HasValue() const { return element_ != nullptr; }
    // The element's memory; null when absent.
    void* Get() { return element_; }
    const void* Get() const { return element_; }
    // Copies `element` into the existing element or a new one; null makes the value absent.
    void Set(const void* element);
    // Makes the value present with an element read from the stream form of the element type,
    // read into the existing element when there is one.
    void ReadElement(DataStream& stream);
    // Both absent, or both present and equal.
    bool Equals(const TwOptional& other) const;

  private:
    // Memory for a new element: inside the optional when it fits.
    void* ElementPlace() const;
    void FreeElementPlace(void* place) const noexcept;

    const TwType* elementType_;
    void* element_ = nullptr;
    alignas(8) unsigned char inline_[8];  // elements of at most 8 bytes (none aligned wider)
};

class TwOptionalType : public TwType {
  public:
    // Named "?" + the element's name; registers itself unless the element is a generic
    // record class.
    explicit TwOptionalType(const TwType* elementType);

    const TwType* GetElementType() const { return elementType_; }
    // Sets the element of the optional value at `optional` (null `element`: absent).
    void SetValue(const void* element, void* optional) const {
        static_cast<TwOptional*>(optional)->Set(element);
    }

    // The element's platform type.
    const ZepTypeInfo* GetReflection() const override;
    // Present: the element's platform value; absent: the void value.
    void ToPlatformAny(ZepAny& out, const void* value) const override;
    // Void gives an absent optional, anything else what the element type makes of it.
    void FromPlatformAny(TwAny& out, const ZepAny& in) const override;
    // Void gives an absent optional, a value of the element type a present one; any other
    // input is shared unchanged.
    void ConvertAny(TwAny& out, const TwAny& input) const override;
    void Construct(void* place) const override;
    void Destruct(void* place) const override;
    void Copy(const void* source, void* destination) const override;
    size_t GetSize() const override { return sizeof(TwOptional); }
    bool Equals(const void* a, const void* b) const override;
    // A presence byte (1 or 0), then the element when present.
    void Write(const void* value, DataStream& stream) const override;
    // Any non-zero presence byte reads an element; 0 makes the value absent.
    void Read(void* value, DataStream& stream) const override;
    // Operator 4 tests presence; a condition of the element type matches the element (or an
    // absent value by the void rule); anything else by the common rule on the whole optional.
    bool Match(const void* value, uint16_t op, const TwAny& condition) const override;
    // Absent: one empty entry; present: the element's entries.
    void AppendAsAny(TwSequence& target, const void* value, bool expand) const override;

  private:
    const TwType* elementType_;
};
