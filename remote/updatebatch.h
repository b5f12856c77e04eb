// Batches of update records (TwSequence of TwPropertySetUpdate) on the wire, written straight
// from the records and read straight into them. The bytes are exactly those of a
// component-model sequence of ZepTwPropertySetUpdate structures (remotestructs.h): a 32-bit
// count, then per record its Uid, Type and values, each value its PropertyName, its type's
// name and its stream form. No component-model structure is built on the way, the frame buffer
// is sized from the first record, each value's stream form is written straight into it (that of
// a text, a date, a time or a number by the writer itself, byte for byte as its type writes
// it), and every list is sized once from its count. Records of a batch mostly repeat their names,
// types and often values: the writer writes a name and type equal to the previous record's, and a
// plain value in the same box, from the bytes it made for them, and the reader shares the text
// of such a name and the box of a plain value equal in type and bytes to the previous record's
// (as copies of a value do), an entry equal in all its bytes being one copy. Received names are
// the permanent texts of their units while there is room (ZepString::PermanentIfRoom), so that
// copying them into every record changes no count. What each received record has of its own (its
// Uid, its list of values and its values' boxes, a text's with the text) is made in memory of the
// batch (ZepBatchArena), a few chunks for all of them (a record's Uid and its list's block of
// values in one part unless the Uid is empty or very long, each let go of apart), which copies and
// changes use as any other; a part kept after the batch keeps its chunk. Values are made straight
// from their bytes, never first by default (a date's default would read the clock).
//
// Reading checks what the structures' reader checks (every count against the bytes that
// remain, lists against the 16-bit limit) and fails the stream at the same bytes; values of an
// unknown type, or whose bytes their type cannot read, arrive empty.
//
//   ZepStream out;
//   TwWriteUpdateBatch(out, updates);
//   ZepStream in(out.Output());
//   TwSequence back(TwPropertySetUpdate::StaticClass());
//   if (!TwReadUpdateBatch(in, back)) ...   // malformed: the stream is failed
#pragma once

#include "objectmodel/propertyrecords.h"
#include "objectmodel/twsequence.h"
#include "platform/zep/zepstream.h"

void TwWriteUpdateBatch(ZepStream& stream, const TwSequence& updates);
// Replaces the records of `updates` with those read. False when the bytes do not hold a
// batch; `updates` then holds what was read so far.
bool TwReadUpdateBatch(ZepStream& stream, TwSequence& updates);

// A bridge parameter's value slot for a batch: while a call is sent, the caller's own records
// (borrowed, they outlive the call); otherwise records of its own, read or handed over.
struct TwUpdateBatchSlot {
    TwSequence own{TwPropertySetUpdate::StaticClass()};
    const TwSequence* borrowed = nullptr;

    const TwSequence& Records() const { return borrowed ? *borrowed : own; }
};

// The marshal function of a TwUpdateBatchSlot (a kZepTypeStruct entry of a parameter table).
void TwMarshalUpdateBatch(void* slot, ZepStream& stream, int mode);
