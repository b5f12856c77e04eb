// The text types: UString (Unicode text, one ZepString) and TwSplitUString (a ZepString that
// holds a comma-separated list, whose elements are collected one by one when a property is
// expanded). Both stream in the object stream's string form and are the platform string.
//
//   TwSplitUString::Count(u" a , b,c");       // 3
//   TwSplitUString::Element(u" a , b,c", 1);  // "b"
#pragma once

#include <cstdint>

#include "objectmodel/twtype.h"

class TwTextType : public TwType {
  public:
    void Construct(void* place) const override;
    void Destruct(void* place) const override;
    void Copy(const void* source, void* destination) const override;
    size_t GetSize() const override { return sizeof(ZepString); }
    bool Equals(const void* a, const void* b) const override;
    void Write(const void* value, DataStream& stream) const override;
    void Read(void* value, DataStream& stream) const override;
    // Made straight from the bytes, in one call.
    void ReadConstruct(void* place, DataStream& stream) const override;
    const ZepTypeInfo* GetReflection() const override;
    void ToPlatformAny(ZepAny& out, const void* value) const override;
    void FromPlatformAny(TwAny& out, const ZepAny& in) const override;
    // The text rules of query matching (textmatch.cc).
    bool Match(const void* value, uint16_t op, const TwAny& condition) const override;

  protected:
    explicit TwTextType(const char16_t* name);
};

class TwUStringType final : public TwTextType {
  public:
    static TwUStringType* Instance();

  private:
    TwUStringType();
};

class TwSplitUStringType final : public TwTextType {
  public:
    static TwSplitUStringType* Instance();

    // A UString value becomes a TwSplitUString of the same text; otherwise the common rule.
    void ConvertAny(TwAny& out, const TwAny& input) const override;
    // With expand one UString entry per list element, the last first (one empty entry for an
    // empty list); without, one entry holding the whole text.
    void AppendAsAny(TwSequence& target, const void* value, bool expand) const override;

  private:
    TwSplitUStringType();
};

// Helpers on comma-separated list texts.
struct TwSplitUString {
    // Number of comma-separated elements; 0 for the empty text.
    static uint16_t Count(const ZepString& text);
    // Element n (0-based) without blanks at both ends; empty past the last.
    static ZepString Element(const ZepString& text, uint16_t n);
};
