// TwAny: one value of any registered type together with its descriptor. Handles share one
// counted box; copying a handle costs one counter update, and any change first gives the
// changing handle a private box (copy on write), so other handles keep the old value.
//
// Every empty handle refers to one process-wide void box, which is never counted nor freed.
// A box is shared by at most 65,535 handles; a further copy gets a box of its own.
//
// Handles that share a box are used on one thread at a time (box counts are not atomic);
// empty handles and WriteBytes/ReadBytes are safe on any thread.
//
//   int32_t five = 5;
//   TwAny a(&five, TwInt32Type::Instance());
//   TwAny b = a;                  // shares the box
//   b.SetValue(&six, TwInt32Type::Instance());   // a still holds 5
//   a.As<int32_t>(TwInt32Type::Instance());      // pointer to 5, or null for another type
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "objectmodel/twtype.h"
#include "platform/base/datetime.h"
#include "platform/obj/zepany.h"

class DataStream;
struct TwAnyPackedValue;
class ZepBatchArena;

class TwAny {
  public:
    // Empty: holds the void type.
    // Inline: every value made empty first (a record's members) passes here.
    TwAny() noexcept : box_(VoidBox()) {}
    // A copy of `value` of `type`.
    TwAny(const void* value, const TwType* type);
    // A default value of `type`.
    explicit TwAny(const TwType* type);
    TwAny(const TwAny& other);
    TwAny(TwAny&& other) noexcept;
    TwAny& operator=(const TwAny& other);
    TwAny& operator=(TwAny&& other) noexcept;
    ~TwAny();

    // The held descriptor (the void descriptor when empty) and value (null when empty).
    const TwType* GetType() const;
    const void* GetValue() const;
    // The value as T when the held type is `type`; null otherwise.
    template <class T>
    const T* As(const TwType* type) const {
        return GetType() == type ? static_cast<const T*>(GetValue()) : nullptr;
    }

    // Gives this handle a private box and returns its value for changing.
    void* MakeUnique();
    // Holds a copy of `value` of `type` (copied in place when the type stays).
    void SetValue(const void* value, const TwType* type);
    // Holds a default value of the named type; an unknown name leaves the handle empty.
    void SetTypeByName(const ZepString& name);
    // Holds a value of `type` (not null) made straight from its stream form.
    void ReadValue(const TwType* type, DataStream& stream);

    // For a held optional whether it holds an element, otherwise whether the type is not void.
    bool HasValue() const;
    // A held optional becomes a handle holding a copy of its element (empty when absent); any
    // other handle is returned shared.
    TwAny UnwrapOptional() const;
    // The held descriptor with every optional level replaced by its element type.
    const TwType* GetBaseType() const;
    // Same held descriptor and equal values under it.
    bool Equals(const TwAny& other) const;

    void ToPlatformAny(ZepAny& out) const;
    // The registered type of the platform value's type makes the value; empty when none.
    static TwAny FromPlatformAny(const ZepAny& in);

    // The value's object stream form (stream version 5050), without the type.
    std::vector<uint8_t> WriteBytes() const;
    // The same form written at the position of `stream` (its version set for it), for a caller
    // that reuses one stream for many values.
    void WriteBytes(DataStream& stream) const;
    // Reads the stream form into the held value; set the type first (SetTypeByName). False when
    // the bytes do not hold a whole value; the held value is then left as the reader left it.
    bool ReadBytes(std::span<const uint8_t> bytes);
    // A value of `type` (not null) read from its stream form as ReadBytes reads it, `ok` telling
    // whether the bytes held a whole value. A text and its box come in one allocation.
    // With an `arena`, a text and its box are made in its memory instead.
    static TwAny FromBytes(const TwType* type, std::span<const uint8_t> bytes, bool& ok,
                           ZepBatchArena* arena = nullptr);

    // Number of handles sharing this handle's box (0 for the void box, which is not counted).
    uint16_t ShareCount() const;

    // Asks for the memory of the box and a small value in it ahead of reading many values that
    // are not in the cache; changes nothing.
    void Prefetch() const;

  private:
    friend void TwAnyPairFromDateTimes(TwAny&, const DateTime&, TwAny&, const DateTime&);
    friend void TwAnyFillPacked(std::span<const TwAnyPackedValue> values);
    friend size_t TwAnyPairBytes();
    friend void TwAnyPairFromDateTimesIn(TwAny&, const DateTime&, TwAny&, const DateTime&, void*,
                                         const ZepString&);
    friend void TwAnyPairFromDateTimesIn(TwAny&, const DateTime&, TwAny&, const DateTime&,
                                         ZepBatchArena&);
    struct Box;
    struct BoxPair;
    struct BoxBlock;
    // Inline: every handle made, emptied or dropped asks for it.
    static Box* VoidBox() {
        static Box* const box = MakeVoidBox();
        return box;
    }
    static Box* MakeVoidBox();
    void Release() noexcept;
    void ShareFrom(Box* box);

    Box* box_;
};

// Holds a copy of the date-time as a value of the type DateTime.
void TwAnyFromDateTime(TwAny& out, const DateTime& value);
// As TwAnyFromDateTime for both, with the two boxes made in one allocation (freed with the later
// of them): for answers that give very many entries a start and an end.
void TwAnyPairFromDateTimes(TwAny& first, const DateTime& a, TwAny& second, const DateTime& b);

// One value for TwAnyFillPacked: the handle, the value it is to hold a copy of, and its type.
struct TwAnyPackedValue {
    TwAny* out = nullptr;
    const void* value = nullptr;
    const TwType* type = nullptr;
};
// Each handle holds a copy of its value, as SetValue would give it; the boxes of them all are
// made in one allocation, which goes with the last of them. For a list of values dropped whole
// soon after it is made (a record's values on their way into an update): one box kept long
// keeps the whole allocation. The handles are distinct, and no value lives in their boxes.
void TwAnyFillPacked(std::span<const TwAnyPackedValue> values);
// The bytes a pair takes in TwAnyPairFromDateTimesIn.
size_t TwAnyPairBytes();
// As TwAnyPairFromDateTimes, the pair made in `room` (TwAnyPairBytes() bytes, aligned for any
// object) inside the allocation of the text `keep` (a tail of ZepString::BuildWithTail): the
// pair holds a copy of `keep`, so the allocation stays until both boxes are gone, and no
// allocation of its own is made.
void TwAnyPairFromDateTimesIn(TwAny& first, const DateTime& a, TwAny& second, const DateTime& b,
                              void* room, const ZepString& keep);
// As TwAnyPairFromDateTimes, the pair made in memory of `arena`: each box holds a part of its
// chunk (ZepBatchArena), so that the boxes go apart, on any threads, without a count of their
// own.
void TwAnyPairFromDateTimesIn(TwAny& first, const DateTime& a, TwAny& second, const DateTime& b,
                              ZepBatchArena& arena);
