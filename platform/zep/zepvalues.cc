/*
 * Implements counted strings and sequences and the type records that describe their elements. A
 * new handle starts with one reference; acquire adds one, and the release that takes the last
 * frees the object. Sequences keep their elements as raw memory and make or destroy them through
 * the init function of the element's record, which for strings leads back to the counting here.
 * The assign functions change an object in place only while its count is one, so other holders
 * keep the old value.
 */
#include "platform/zep/zepvalues.h"

#include <atomic>
#include <cassert>
#include <cstring>
#include <string>
#include <vector>

#include "platform/zep/zepstream.h"

struct ZepRtString {
    std::atomic<uint32_t> count{1};
    std::string chars;
};

// Elements lie in storage at multiples of stride, and the first length of them are constructed.
// The vector knows only words, so elements must be destroyed through their record before it goes.
struct ZepRtSequence {
    std::atomic<uint32_t> count{1};
    const ZepTypeRecord* element = nullptr;
    size_t stride = 1;
    size_t length = 0;
    std::vector<uint64_t> storage;  // 8-byte aligned element memory
};

namespace {

// Rounds small values up to 1, 2 or 4 bytes and larger ones to a multiple of 8, which keeps
// elements aligned in the 8-byte storage: 3 gives 4, 12 gives 16.
size_t StrideOf(const ZepTypeRecord* element) {
    size_t size = element->valueSize;
    if (size <= 1)
        return 1;
    if (size <= 2)
        return 2;
    if (size <= 4)
        return 4;
    return (size + 7) & ~size_t{7};
}

template <class T>
void InitScalar(void* value, const void* source, int mode) {
    static constexpr T kZero{};
    if (mode == kZepConstruct)
        std::memcpy(value, source ? source : &kZero, sizeof(T));
}

// Constructing treats the slot as raw memory, so a live handle in it must be destroyed first.
// Copying shares the source's string by adding a reference. Destroying leaves null, so a second
// destroy does nothing.
void InitString(void* value, const void* source, int mode) {
    auto* slot = static_cast<ZepStringHandle*>(value);
    if (mode == kZepDestroy) {
        pzep::ValueRelease(*slot);
        *slot = nullptr;
    } else if (source) {
        *slot = *static_cast<const ZepStringHandle*>(source);
        pzep::StringAcquire(*slot);
    } else {
        *slot = pzep::StringNew();
    }
}

// In these records the first field must match the size of the init function's type: it sets the
// element spacing, and init copies that many bytes.
const ZepTypeRecord kByteRecord{1,       kZepTypeByte, "byte",  "", InitScalar<uint8_t>,
                                nullptr, nullptr,      nullptr, 0};
const ZepTypeRecord kStringRecord{sizeof(ZepStringHandle),
                                  kZepTypeString,
                                  "string",
                                  "",
                                  InitString,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  0};
const ZepTypeRecord kInt16Record{2,       kZepTypeInt16, "short", "", InitScalar<int16_t>,
                                 nullptr, nullptr,       nullptr, 0};
const ZepTypeRecord kUInt16Record{
    2, kZepTypeUInt16, "unsigned short", "", InitScalar<uint16_t>, nullptr, nullptr, nullptr, 0};
const ZepTypeRecord kInt32Record{4,       kZepTypeInt32, "long",  "", InitScalar<int32_t>,
                                 nullptr, nullptr,       nullptr, 0};
const ZepTypeRecord kBoolRecord{1,       kZepTypeBool, "boolean", "", InitScalar<uint8_t>,
                                nullptr, nullptr,      nullptr,   0};

}  // namespace

namespace pzep {

ZepStringHandle StringNew() {
    return new ZepRtString;
}

ZepStringHandle StringFromChars(const char* chars, size_t length) {
    auto* s = new ZepRtString;
    s->chars.assign(chars, length);
    return s;
}

std::string_view StringChars(ZepStringHandle string) {
    return string ? std::string_view(string->chars) : std::string_view();
}

void StringAcquire(ZepStringHandle string) {
    if (string)
        string->count.fetch_add(1, std::memory_order_relaxed);
}

void ValueRelease(ZepStringHandle string) {
    // fetch_sub returns the count before the drop, so 1 means this was the last holder.
    // Acquire-release order makes the other holders' earlier work visible before the delete.
    if (string && string->count.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete string;
}

ZepSequenceHandle SequenceNew(const ZepTypeRecord* element, size_t length) {
    assert(element && "a sequence needs an element type");
    auto* s = new ZepRtSequence;
    s->element = element;
    s->stride = StrideOf(element);
    SequenceResize(s, length);
    return s;
}

ZepSequenceHandle SequenceNewZeroed(const ZepTypeRecord* element, size_t length) {
    auto* s = new ZepRtSequence;
    s->element = element;
    s->stride = StrideOf(element);
    // No init runs, since zero bytes already form a null handle, which release ignores later.
    // Three elements of stride 4 take (12 + 7) / 8 = 2 words.
    s->storage.assign((length * s->stride + 7) / 8, 0);
    s->length = length;
    return s;
}

// The bytes must not view this same sequence, because its storage may be resized or released
// before the copy.
void SequenceAssignBytes(ZepSequenceHandle& sequence, std::span<const uint8_t> bytes) {
    if (sequence && sequence->element->typeCode == kZepTypeByte &&
        sequence->count.load(std::memory_order_acquire) == 1) {
        sequence->storage.resize((bytes.size() + 7) / 8);
        if (!bytes.empty())
            std::memcpy(sequence->storage.data(), bytes.data(), bytes.size());
        sequence->length = bytes.size();
        return;
    }
    SequenceRelease(sequence);
    sequence = SequenceFromBytes(bytes);
}

void StringAssign(ZepStringHandle& string, std::string_view chars) {
    if (string && string->count.load(std::memory_order_acquire) == 1) {
        string->chars.assign(chars);
        return;
    }
    ValueRelease(string);
    string = StringFromChars(chars);
}

ZepSequenceHandle SequenceFromBytes(std::span<const uint8_t> bytes) {
    ZepSequenceHandle s = SequenceNew(ByteTypeRecord(), 0);
    s->storage.resize((bytes.size() + 7) / 8);
    if (!bytes.empty())
        std::memcpy(s->storage.data(), bytes.data(), bytes.size());
    s->length = bytes.size();
    return s;
}

void SequenceAcquire(ZepSequenceHandle sequence) {
    if (sequence)
        sequence->count.fetch_add(1, std::memory_order_relaxed);
}

void SequenceRelease(ZepSequenceHandle sequence) {
    if (!sequence || sequence->count.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Deleting the storage alone would leak what the elements hold, so they are destroyed first.
    SequenceResize(sequence, 0);
    delete sequence;
}

size_t SequenceLength(ZepSequenceHandle sequence) {
    return sequence ? sequence->length : 0;
}

const ZepTypeRecord* SequenceElementType(ZepSequenceHandle sequence) {
    return sequence ? sequence->element : nullptr;
}

// The sequence must not be null, and the pointer holds only until the next resize, which may move
// the storage.
void* SequenceElement(ZepSequenceHandle sequence, size_t index) {
    assert(index < sequence->length && "sequence index out of range");
    return reinterpret_cast<uint8_t*>(sequence->storage.data()) + index * sequence->stride;
}

// The length counts constructed elements throughout: it drops before each destroy and rises after
// each construct. Going from 5 to 2 destroys elements 4, 3 and 2 in that order and keeps the
// storage.
void SequenceResize(ZepSequenceHandle sequence, size_t length) {
    ZepRtSequence& s = *sequence;
    while (s.length > length) {
        --s.length;
        s.element->init(reinterpret_cast<uint8_t*>(s.storage.data()) + s.length * s.stride, nullptr,
                        kZepDestroy);
    }
    if (length > s.length) {
        // Element values are plain member blocks of handles: moving their bytes is enough.
        s.storage.resize((length * s.stride + 7) / 8);
        for (; s.length < length; ++s.length)
            s.element->init(reinterpret_cast<uint8_t*>(s.storage.data()) + s.length * s.stride,
                            nullptr, kZepConstruct);
    }
}

std::span<const uint8_t> SequenceBytes(ZepSequenceHandle sequence) {
    if (!sequence || sequence->element->typeCode != kZepTypeByte)
        return {};
    return {reinterpret_cast<const uint8_t*>(sequence->storage.data()), sequence->length};
}

// The records are constants that live as long as the program, so sequences keep their addresses
// without counting.
const ZepTypeRecord* ByteTypeRecord() {
    return &kByteRecord;
}
const ZepTypeRecord* StringTypeRecord() {
    return &kStringRecord;
}
const ZepTypeRecord* Int16TypeRecord() {
    return &kInt16Record;
}
const ZepTypeRecord* UInt16TypeRecord() {
    return &kUInt16Record;
}
const ZepTypeRecord* Int32TypeRecord() {
    return &kInt32Record;
}
const ZepTypeRecord* BoolTypeRecord() {
    return &kBoolRecord;
}

}  // namespace pzep
