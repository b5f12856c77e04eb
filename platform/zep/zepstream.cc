/*
 * Packs values into little-endian bytes and reads them back by type code, from input that may
 * still be arriving. MarshalValues and UnmarshalValues walk a parameter table and hand each
 * selected entry to MarshalValue, which reaches nested values through MarshalSequence or a type's
 * own marshal function. Reads use the bytes known to be there and turn to AwaitBytes when those
 * run short. A failure sticks to the stream and makes later reads fail too, so callers can test
 * once at the end.
 */
#include "platform/zep/zepstream.h"

#include <algorithm>
#include <cstring>

namespace {

// Sequences other than byte sequences hold at most this many elements: the lists of the data
// model are 16-bit.
constexpr uint32_t kMaxSequenceElements = 0xFFFF;

}  // namespace

// Shifts make the byte order independent of the host: 0x1234 is sent as 34 12.
void ZepStream::WriteU16(uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    output_.insert(output_.end(), b, b + 2);
}

void ZepStream::WriteU32(uint32_t v) {
    uint8_t b[4];
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<uint8_t>(v >> (8 * i));
    output_.insert(output_.end(), b, b + 4);
}

void ZepStream::WriteU64(uint64_t v) {
    uint8_t b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<uint8_t>(v >> (8 * i));
    output_.insert(output_.end(), b, b + 8);
}

void ZepStream::WriteBytes(std::span<const uint8_t> bytes) {
    output_.insert(output_.end(), bytes.begin(), bytes.end());
}

// The count is in bytes, not characters, and no terminator follows.
void ZepStream::WriteString(std::string_view text) {
    WriteU32(static_cast<uint32_t>(text.size()));
    output_.insert(output_.end(), text.begin(), text.end());
}

ZepStream::ZepStream(ZepConnection* connection, std::span<const uint8_t> input, ZepArrival* arrival,
                     size_t offset)
    : input_(input), connection_(connection) {
    if (arrival) {
        arrival_ = arrival;
        arrivalOffset_ = offset;
        const size_t arrived = arrival->Ready();
        // Arrival is counted from the start of the body, input_ from the offset: 100 bytes arrived
        // with offset 40 make 60 ready, at most the input's size. If arrival has not reached the
        // offset, the result is 0 and the unsigned subtraction does not wrap.
        ready_ = std::min(arrived > offset ? arrived - offset : 0, input.size());
    } else {
        ready_ = input.size();
    }
}

std::span<const uint8_t> ZepStream::AwaitUnread(size_t count) {
    // Capped at what the input can ever hold, so the result may be shorter than asked for and
    // callers compare its size.
    count = std::min(count, Remaining());
    if (arrival_ && count > ready_ - position_) {
        // Await takes a position in the whole body: offset 40, position 10 and count 8 wait for
        // byte count 58.
        const size_t arrived = arrival_->Await(arrivalOffset_ + position_ + count);
        const size_t there = arrived > arrivalOffset_ ? arrived - arrivalOffset_ : 0;
        // The lower bound keeps ready_ from shrinking below position_, the upper one keeps it
        // inside this input.
        ready_ = std::clamp(there, ready_, input_.size());
        if (ready_ == input_.size())
            arrival_ = nullptr;  // all there: no more waiting
    }
    return Unread();
}

bool ZepStream::AwaitBytes(size_t count) {
    // The test against Remaining() comes before the wait, so a length the input cannot hold fails
    // at once instead of blocking for bytes.
    if (!failed_ && count <= Remaining() && AwaitUnread(count).size() >= count)
        return true;
    failed_ = true;
    return false;
}

bool ZepStream::AwaitWhole() {
    if (!failed_ && CameWhole())
        return true;
    failed_ = true;
    return false;
}

// The low half comes first, matching WriteU64. The output is written only when both halves were
// read.
bool ZepStream::ReadU64(uint64_t& v) {
    uint32_t low = 0, high = 0;
    if (!ReadU32(low) || !ReadU32(high))
        return false;
    v = uint64_t{high} << 32 | low;
    return true;
}

namespace pzep {

namespace {

void MarshalSequence(ZepStream& stream, ZepSequenceHandle* slot, int mode) {
    if (mode == kZepMarshal) {
        ZepSequenceHandle s = *slot;
        size_t length = SequenceLength(s);
        stream.WriteU32(static_cast<uint32_t>(length));
        // An empty sequence is only its count, so writing one needs no element type; reading needs
        // it even for a count of 0.
        if (length == 0)
            return;
        const ZepTypeRecord* element = SequenceElementType(s);
        if (element->typeCode == kZepTypeByte) {
            stream.WriteBytes(SequenceBytes(s));
            return;
        }
        for (size_t i = 0; i < length; ++i)
            MarshalValue(stream, SequenceElement(s, i), element->typeCode, element->marshal, mode);
        return;
    }
    uint32_t length = 0;
    if (!stream.ReadU32(length))
        return;
    // Every element takes at least one byte on the wire.
    ZepSequenceHandle s = *slot;
    const ZepTypeRecord* element = SequenceElementType(s);
    // The count comes from the wire and is checked before anything is resized: with 10 bytes
    // remaining, a count of 1000 fails here. Remaining() includes bytes still to arrive.
    if (!element || length > stream.Remaining() ||
        (element->typeCode != kZepTypeByte && length > kMaxSequenceElements)) {
        stream.Fail();
        return;
    }
    if (element->typeCode == kZepTypeByte) {
        std::span<const uint8_t> bytes;
        if (stream.ReadBytes(length, bytes))
            SequenceAssignBytes(*slot, bytes);
        return;
    }
    // Elements must exist before they are read in place. The loop ends at the first failure,
    // leaving the later elements as the resize made them.
    SequenceResize(s, length);
    for (uint32_t i = 0; i < length && !stream.Failed(); ++i)
        MarshalValue(stream, SequenceElement(s, i), element->typeCode, element->marshal, mode);
}

}  // namespace

void MarshalValue(ZepStream& stream, void* value, uint32_t typeCode, ZepMarshalFunction marshal,
                  int mode) {
    // Lets callers run through a list of values without testing after each one.
    if (stream.Failed())
        return;
    const bool write = mode == kZepMarshal;
    switch (typeCode) {
        case kZepTypeByte:
        case kZepTypeBool: {
            auto* v = static_cast<uint8_t*>(value);
            if (write) {
                // Any nonzero byte in memory is sent as 1, so 5 becomes 1; the reader accepts only
                // 0 and 1.
                stream.WriteU8(typeCode == kZepTypeBool ? (*v ? 1 : 0) : *v);
            } else if (stream.ReadU8(*v) && typeCode == kZepTypeBool && *v > 1) {
                stream.Fail();
            }
            return;
        }
        case kZepTypeInt16:
        // Signed and unsigned values share one path because only the bit pattern travels: -2 is
        // sent as FE FF.
        case kZepTypeUInt16: {
            auto* v = static_cast<uint16_t*>(value);
            if (write)
                stream.WriteU16(*v);
            else
                stream.ReadU16(*v);
            return;
        }
        case kZepTypeInt32: {
            auto* v = static_cast<uint32_t*>(value);
            if (write)
                stream.WriteU32(*v);
            else
                stream.ReadU32(*v);
            return;
        }
        case kZepTypeString: {
            auto* slot = static_cast<ZepStringHandle*>(value);
            if (write) {
                stream.WriteString(StringChars(*slot));
                return;
            }
            std::string_view text;
            // The text points into the input bytes, and the slot is assigned only after a complete
            // read, so a failed one leaves the old string.
            if (stream.ReadString(text))
                StringAssign(*slot, text);
            return;
        }
        case kZepTypeSequence:
            MarshalSequence(stream, static_cast<ZepSequenceHandle*>(value), mode);
            return;
        case kZepTypeObjectId: {
            auto* id = static_cast<ZepObjectId*>(value);
            for (uint32_t& word : id->words) {
                if (write)
                    stream.WriteU32(word);
                else
                    stream.ReadU32(word);
            }
            return;
        }
        case kZepTypeStruct:
        case kZepTypeInterface:
        case kZepTypeException:
            // These types have no built-in wire form and depend on the function of their type
            // record.
            if (!marshal) {
                stream.Fail();
                return;
            }
            marshal(value, stream, mode);
            return;
        // An unknown code fails writing as well; InvokeMethod then reports that the arguments
        // cannot be sent.
        default:
            stream.Fail();
            return;
    }
}

void MarshalValues(ZepStream& stream, void* const* values, const ZepParamDescriptor* table,
                   uint32_t count) {
    // Skipped entries leave no gap or marker in the bytes, so both sides must list the values in
    // the same order.
    for (uint32_t i = 0; i < count; ++i) {
        if (table[i].direction & kZepWrite)
            MarshalValue(stream, values[i], table[i].typeCode, table[i].marshal, kZepMarshal);
    }
}

bool UnmarshalValues(ZepStream& stream, void* const* values, const ZepParamDescriptor* table,
                     uint32_t count) {
    // A record's marshal function may come back here for its members. Only the outermost call
    // waits for the whole frame, since after an inner one more values may follow.
    const bool outermost = stream.EnterValues();
    for (uint32_t i = 0; i < count && !stream.Failed(); ++i) {
        if (table[i].direction & kZepRead)
            MarshalValue(stream, values[i], table[i].typeCode, table[i].marshal, kZepUnmarshal);
    }
    // Reached after a failure too, because the loop ends without returning; this keeps the nesting
    // depth balanced.
    stream.LeaveValues();
    // A call is served only from a frame that came whole, as when it was read before serving.
    if (outermost && !stream.Failed())
        stream.AwaitWhole();
    // Also false when every value was read but the rest of the frame never came. Bytes left over
    // behind the values are not treated as an error here.
    return !stream.Failed();
}

}  // namespace pzep
