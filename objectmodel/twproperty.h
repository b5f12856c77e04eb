// TwProperty: one entry of a record class's property table: the member's name, its byte
// offset in the instance, its position in the table (the index used in streams and in
// property-value records), its flags and its type.
#pragma once

#include <cstddef>
#include <cstdint>

#include "objectmodel/twtype.h"
#include "platform/base/datastream.h"
#include "platform/obj/zepstring.h"

// Flags bit 0: the value is stored scrambled with the stream key (passwords).
inline constexpr uint32_t kTwPropertyScrambled = 0x1;

// How the record forms of the object stream (objectstream.cc) handle a property's value:
// through its type's operations, or straight for an unscrambled value of a plain type, with
// the same bytes and the same comparison as the type's.
enum class TwStreamForm : uint8_t {
    kGeneral,
    // Values whose memory is their stream form and whose equal values have equal bytes
    // (numbers but double, dates, times, date-times; on a little-endian machine).
    kBytes1,
    kBytes2,
    kBytes4,
    kBytes8,
    kDouble,    // eight bytes as in memory; a value that is not a number equals any other
    kDuration,  // the sign byte, then the 32-bit seconds
    kText,      // a ZepString in the string form (UString, TwSplitUString)
};

// How the record forms handle a value that is not put or taken in its plain form.
enum class TwStreamPath : uint8_t {
    kType,       // through its type's Write and Read
    kScrambled,  // sealed in a stream of its own
    kAny,        // a TwAny: the held type's name, then the value
    kSequence,
    kOptional,
    kRecord,  // a value of a record class (TwObjectClass)
    // A text that very many records repeat (a property's name): a read text equal in its bytes
    // to one read shortly before on the thread shares that one's allocation.
    kRepeatedText,
};

// A property as the record forms walk it: one of a class's stream table, which lies in one
// piece in property order (TwObjectClass::GetStreamTable), so that a record is streamed without
// a lookup per property.
struct TwStreamEntry {
    const TwType* type = nullptr;
    uint32_t offset = 0;
    TwStreamForm form = TwStreamForm::kGeneral;
    TwStreamPath path = TwStreamPath::kType;
    // Compared with the reference in the changes form: not for a member whose initial value
    // comes from the clock, which is always written.
    bool compared = true;
};

struct TwProperty {
    ZepString name;
    size_t offset = 0;
    int32_t index = -1;
    uint32_t flags = 0;
    const TwType* type = nullptr;
    // The member's initial value comes from the clock (today, now), so it must always be
    // written in the changes form: a reference object made later would hold another value.
    bool clockDefault = false;
    // A text that very many records repeat (TwObjectClass::SetRepeatedText).
    bool repeatedText = false;
    TwStreamForm form = TwStreamForm::kGeneral;

    bool IsScrambled() const { return (flags & kTwPropertyScrambled) != 0; }

    // The value's stream form; a scrambled property as a 32-bit byte count followed by the
    // sealed bytes of its form.
    void WriteValue(const void* value, DataStream& stream) const {
        if (IsScrambled())
            WriteScrambled(value, stream);
        else
            type->Write(value, stream);
    }
    // Reads what WriteValue wrote. A scrambled value whose bytes do not open with the stream
    // key (another key, altered bytes) leaves the member unchanged; its byte count still
    // carries the reader past it.
    void ReadValue(void* value, DataStream& stream) const { ReadValueAs(flags, value, stream); }
    // As ReadValue, with the given flags deciding the scrambling (stored descriptions).
    void ReadValueAs(uint32_t readFlags, void* value, DataStream& stream) const {
        if (readFlags & kTwPropertyScrambled)
            ReadScrambled(value, stream);
        else
            type->Read(value, stream);
    }

  private:
    void WriteScrambled(const void* value, DataStream& stream) const;
    void ReadScrambled(void* value, DataStream& stream) const;
};

// Writes and reads a value of `type`, scrambled when `scrambled` is set.
void TwWritePropertyValue(const TwType* type, bool scrambled, const void* value,
                          DataStream& stream);
void TwReadPropertyValue(const TwType* type, bool scrambled, void* value, DataStream& stream);

// Whether a value of `type` made by Construct takes something from the clock: a Date, Time or
// DateTime, or a record holding one.
bool TwTypeTakesClockDefault(const TwType* type);

// The length of every value's stream form of `type` when it never varies (numbers, dates,
// times, date-times: 1, 2, 4 or 8 bytes); 0 otherwise.
size_t TwFixedFormSize(const TwType* type);

// The form the record streams use for a property of `type` with `flags`.
TwStreamForm TwStreamFormOf(const TwType* type, uint32_t flags);

// The stream table's entry of `property` (objectstream.cc).
TwStreamEntry TwStreamEntryOf(const TwProperty& property);
