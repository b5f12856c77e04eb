// TwType: the descriptor of one value type of the data model. Generic code (values of any
// type, records, the object stream, query matching, the component-model bridge) handles
// values only through raw pointers and the operations of their descriptor.
//
// Descriptors are named and, except generic record classes (kind 4), registered in one
// process-wide registry under that name when they are constructed; the first descriptor of a
// name keeps it. Sequence ("[]" + name) and optional ("?" + name) descriptors are made on
// demand and owned by their element descriptor.
//
//   TwType* ints = TwType::FindByName(u"[]INT32");   // made and registered on first use
//   ints == TwInt32Type::Instance()->GetSequenceType();   // true
//   TwType::FindByName(u"?[]UString");                // null until "[]UString" exists
//
// The simple types register when TwRegisterBaseTypes() (registration.h) is called.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/base/datastream.h"
#include "platform/obj/zepany.h"
#include "platform/obj/zepstring.h"
#include "platform/obj/zeptypeinfo.h"

class TwAny;
class TwSequence;

// TwType::GetKind() values.
inline constexpr uint16_t kTwKindSimple = 0;
inline constexpr uint16_t kTwKindRecordClass = 1;
inline constexpr uint16_t kTwKindOptional = 2;
inline constexpr uint16_t kTwKindSequence = 3;
inline constexpr uint16_t kTwKindGenericClass = 4;

class TwType {
  public:
    // Registers the descriptor under `name` unless `kind` is kTwKindGenericClass.
    TwType(const ZepString& name, uint16_t kind);
    TwType(const TwType&) = delete;
    TwType& operator=(const TwType&) = delete;
    // Removes the registry entry of the name when it is this descriptor, then deletes the
    // sequence and optional descriptors this one made.
    virtual ~TwType();

    const ZepString& GetName() const { return name_; }
    uint16_t GetKind() const { return kind_; }

    // The component-model type of this type's values; none by default.
    virtual const ZepTypeInfo* GetReflection() const;
    // The value as a platform value; the void value by default.
    virtual void ToPlatformAny(ZepAny& out, const void* value) const;
    // A new value of this type made from a platform value; empty by default.
    virtual void FromPlatformAny(TwAny& out, const ZepAny& in) const;
    // The input converted to this type where this type converts it. Common rule: a held
    // optional becomes a copy of its element (empty when absent); anything else is shared
    // unchanged. Callers check the type of the result.
    virtual void ConvertAny(TwAny& out, const TwAny& input) const;

    virtual void Construct(void* place) const = 0;
    virtual void Destruct(void* place) const = 0;
    // Destroys the values at `places[0]` to `places[count - 1]`, the last first, `count` stepping
    // down before each one goes (a sequence's length, as its elements' destructors see it).
    virtual void DestructFromLast(void* const* places, uint16_t& count) const {
        while (count != 0)
            Destruct(places[--count]);
    }
    virtual void Copy(const void* source, void* destination) const = 0;
    // Makes a copy of `source` at `place`: by default Construct then Copy; types whose
    // default takes something (the clock) that the copy overwrites make it straight.
    virtual void CopyConstruct(const void* source, void* place) const {
        Construct(place);
        Copy(source, place);
    }
    virtual size_t GetSize() const = 0;
    virtual bool Equals(const void* a, const void* b) const = 0;
    // The object stream form of a value.
    virtual void Write(const void* value, DataStream& stream) const = 0;
    virtual void Read(void* value, DataStream& stream) const = 0;
    // Makes a value at `place` from its stream form, as Construct then Read would: by default
    // exactly that; types whose default takes something (the clock) that the read overwrites
    // make it straight from the bytes.
    virtual void ReadConstruct(void* place, DataStream& stream) const;

    // Whether the value satisfies a query condition (operator word and condition value).
    // Common rule: operators 1 and 16 hold against an empty condition, operator 2 compares
    // values of the same type; the negation bit applies to those outcomes only.
    virtual bool Match(const void* value, uint16_t op, const TwAny& condition) const;
    // Appends the value to `target` (a sequence of TwAny) as one or more entries; by default
    // one entry holding a copy.
    virtual void AppendAsAny(TwSequence& target, const void* value, bool expand) const;
    virtual const TwType* Self() const { return this; }

    // Record classes whose key property is a text answer true and give the key text of a
    // value; the key text of a sequence of records is built from these.
    virtual bool KeyTextOf(const void* value, ZepString& out) const;

    // The descriptor of "[]" + name / "?" + name: cached, else the registered one, else a new
    // one that registers itself. Thread-safe.
    TwType* GetSequenceType() const;
    TwType* GetOptionalType() const;

    // The registered descriptor with exactly this name, or null.
    static TwType* FindRegistered(const ZepString& name);
    // FindRegistered, else for "[]" + T or "?" + T the sequence or optional descriptor of the
    // registered T (made on demand), else null.
    static TwType* FindByName(const ZepString& name);
    static TwType* FindByName(std::u16string_view name);
    static TwType* FindByName(const char16_t* name) {
        return FindByName(std::u16string_view(name));
    }
    // The registered descriptor whose GetReflection is `type`, with one sequence level for
    // each "[]" in the platform type's name; optional descriptors never answer. When several
    // share a platform type the first registered wins (so texts come back as UString).
    static TwType* FindByReflection(const ZepTypeInfo* type);

    // A new value in its own memory: a copy of `source` when given, else default-constructed.
    void* CreateValue(const void* source = nullptr) const;
    void CreateValue(const void* source, void** out) const { *out = CreateValue(source); }
    // Destroys and frees a value made by CreateValue; null does nothing.
    void DestroyValue(void* value) const;

  protected:
    // For descriptors that must stay out of the registry whatever their kind (the sequence and
    // optional types of generic record classes).
    TwType(const ZepString& name, uint16_t kind, bool registered);

  private:
    ZepString name_;
    uint16_t kind_;
    bool registered_;
    mutable std::atomic<TwType*> sequenceType_{nullptr};
    mutable std::atomic<TwType*> optionalType_{nullptr};
    // The derived descriptors this one made (and deletes); a cached descriptor found in the
    // registry belongs to whoever made it.
    mutable std::unique_ptr<TwType> ownedSequence_;
    mutable std::unique_ptr<TwType> ownedOptional_;
};

// The query operator word.
inline constexpr uint16_t kTwOpGreater = 1;
inline constexpr uint16_t kTwOpEqual = 2;
inline constexpr uint16_t kTwOpPresent = 4;
inline constexpr uint16_t kTwOpContains = 8;
inline constexpr uint16_t kTwOpGreaterOrEqual = 16;
inline constexpr uint16_t kTwOpMask = 0x0FFF;
inline constexpr uint16_t kTwOpRegex = 0x1000;
inline constexpr uint16_t kTwOpIgnoreCase = 0x2000;
inline constexpr uint16_t kTwOpNegate = 0x4000;
