#include "platform/zep/zepstream.h"

#include <cstring>

namespace {

// Sequences other than byte sequences hold at most this many elements: the lists of the data
// model are 16-bit.
constexpr uint32_t kMaxSequenceElements = 0xFFFF;

}  // namespace

void ZepStream::WriteU16(uint16_t v) {
    output_.push_back(static_cast<uint8_t>(v));
    output_.push_back(static_cast<uint8_t>(v >> 8));
}

void ZepStream::WriteU32(uint32_t v) {
    for (int i = 0; i < 4; ++i)
        output_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void ZepStream::WriteU64(uint64_t v) {
    for (int i = 0; i < 8; ++i)
        output_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void ZepStream::WriteBytes(std::span<const uint8_t> bytes) {
    output_.insert(output_.end(), bytes.begin(), bytes.end());
}

void ZepStream::WriteString(std::string_view text) {
    WriteU32(static_cast<uint32_t>(text.size()));
    output_.insert(output_.end(), text.begin(), text.end());
}

bool ZepStream::ReadBytes(size_t count, std::span<const uint8_t>& out) {
    if (failed_ || count > Remaining()) {
        failed_ = true;
        return false;
    }
    out = input_.subspan(position_, count);
    position_ += count;
    return true;
}

bool ZepStream::ReadU8(uint8_t& v) {
    std::span<const uint8_t> b;
    if (!ReadBytes(1, b))
        return false;
    v = b[0];
    return true;
}

bool ZepStream::ReadU16(uint16_t& v) {
    std::span<const uint8_t> b;
    if (!ReadBytes(2, b))
        return false;
    v = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return true;
}

bool ZepStream::ReadU32(uint32_t& v) {
    std::span<const uint8_t> b;
    if (!ReadBytes(4, b))
        return false;
    v = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    return true;
}

bool ZepStream::ReadU64(uint64_t& v) {
    uint32_t low = 0, high = 0;
    if (!ReadU32(low) || !ReadU32(high))
        return false;
    v = uint64_t{high} << 32 | low;
    return true;
}

bool ZepStream::ReadString(std::string_view& out) {
    uint32_t length = 0;
    std::span<const uint8_t> b;
    if (!ReadU32(length) || !ReadBytes(length, b))
        return false;
    out = std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
    return true;
}

namespace pzep {

namespace {

void MarshalSequence(ZepStream& stream, ZepSequenceHandle* slot, int mode) {
    if (mode == kZepMarshal) {
        ZepSequenceHandle s = *slot;
        size_t length = SequenceLength(s);
        stream.WriteU32(static_cast<uint32_t>(length));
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
    SequenceResize(s, length);
    for (uint32_t i = 0; i < length && !stream.Failed(); ++i)
        MarshalValue(stream, SequenceElement(s, i), element->typeCode, element->marshal, mode);
}

}  // namespace

void MarshalValue(ZepStream& stream, void* value, uint32_t typeCode, ZepMarshalFunction marshal,
                  int mode) {
    if (stream.Failed())
        return;
    const bool write = mode == kZepMarshal;
    switch (typeCode) {
        case kZepTypeByte:
        case kZepTypeBool: {
            auto* v = static_cast<uint8_t*>(value);
            if (write) {
                stream.WriteU8(typeCode == kZepTypeBool ? (*v ? 1 : 0) : *v);
            } else if (stream.ReadU8(*v) && typeCode == kZepTypeBool && *v > 1) {
                stream.Fail();
            }
            return;
        }
        case kZepTypeInt16:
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
            if (!marshal) {
                stream.Fail();
                return;
            }
            marshal(value, stream, mode);
            return;
        default:
            stream.Fail();
            return;
    }
}

void MarshalValues(ZepStream& stream, void* const* values, const ZepParamDescriptor* table,
                   uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (table[i].direction & kZepWrite)
            MarshalValue(stream, values[i], table[i].typeCode, table[i].marshal, kZepMarshal);
    }
}

bool UnmarshalValues(ZepStream& stream, void* const* values, const ZepParamDescriptor* table,
                     uint32_t count) {
    for (uint32_t i = 0; i < count && !stream.Failed(); ++i) {
        if (table[i].direction & kZepRead)
            MarshalValue(stream, values[i], table[i].typeCode, table[i].marshal, kZepUnmarshal);
    }
    return !stream.Failed();
}

}  // namespace pzep
