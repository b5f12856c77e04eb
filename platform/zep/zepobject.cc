// The object runtime's side of the bridge: converter registry, interface numbers, the method
// tables of program objects, and the base exception.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/zep/zepbridge.h"
#include "platform/zep/zepconverters.h"
#include "platform/zep/zepexception.h"
#include "platform/zep/zepruntime.h"
#include "platform/zep/zepstream.h"

namespace {

// One mutex guards all four containers. The functions below lock it for their own lookup or change
// only and never call one another while holding it, since std::mutex is not recursive. Entries and
// method tables are kept as bare pointers, so they must stay alive while registered.
struct ObjectRegistries {
    std::mutex mutex;
    // The transparent comparison lets ConverterFind search with a string_view without building a
    // std::string.
    std::map<std::string, const ZepConverterEntry*, std::less<>> converters;
    std::map<uint32_t, const ZepConverterEntry*> interfaceConverters;
    // Entries are appended and never removed, so a number once handed out keeps its meaning, and 0
    // is never a number.
    std::vector<ZepUik> uiks;  // number n is uiks[n - 1]
    std::map<uint32_t, const ZepMethodTable*> vtables;
};

// Built on first use, so a registration made from another file's static initializer finds it ready
// whatever the initialization order.
ObjectRegistries& TheRegistries() {
    static ObjectRegistries registries;
    return registries;
}

// The cast adjusts nothing: `object` must have been stored as a ZepInterface*, not as a pointer to
// the derived class.
ZepInterface* AsInterface(void* object) {
    return static_cast<ZepInterface*>(object);
}

}  // namespace

ZepException::ZepException(ZepString message) {
    SetMessage(message);
}

// Both members hold the same text, what_ as UTF-8, so they change together here.
void ZepException::SetMessage(const ZepString& message) {
    message_ = message;
    what_ = message.ToUtf8();
}

namespace pobj {

void ConverterRegister(const ZepConverterEntry* entry) {
    auto& r = TheRegistries();
    std::lock_guard lock(r.mutex);
    // A later entry of the same name replaces the earlier one.
    r.converters[entry->name] = entry;
    if (entry->interfaceNumber)
        r.interfaceConverters[entry->interfaceNumber] = entry;
}

void ConverterUnregister(const ZepConverterEntry* entry) {
    auto& r = TheRegistries();
    std::lock_guard lock(r.mutex);
    auto it = r.converters.find(entry->name);
    // Erases only what still belongs to this entry: if A was replaced by B under the same name,
    // unregistering A leaves B in place.
    if (it != r.converters.end() && it->second == entry)
        r.converters.erase(it);
    // An entry without an interface has number 0, which ConverterRegister never stores, so nothing
    // is found for it.
    auto jt = r.interfaceConverters.find(entry->interfaceNumber);
    if (jt != r.interfaceConverters.end() && jt->second == entry)
        r.interfaceConverters.erase(jt);
}

const ZepConverterEntry* ConverterFind(std::string_view name) {
    auto& r = TheRegistries();
    std::lock_guard lock(r.mutex);
    auto it = r.converters.find(name);
    return it == r.converters.end() ? nullptr : it->second;
}

const ZepConverterEntry* ConverterFindInterface(uint32_t interfaceNumber) {
    auto& r = TheRegistries();
    std::lock_guard lock(r.mutex);
    auto it = r.interfaceConverters.find(interfaceNumber);
    return it == r.interfaceConverters.end() ? nullptr : it->second;
}

namespace {

enum class ElementForm { kBytes, kStrings, kStructures, kNone };

// Bytes and strings are recognized by the address of their type info and leave `converter` and
// `record` untouched. Any other element type is looked up by name and needs both: the record to
// create the runtime's sequence, the converter to copy each element.
ElementForm FormOf(const ZepTypeInfo& element, const ZepConverterEntry*& converter,
                   const ZepTypeRecord*& record) {
    if (&element == &ZepTypeInfo::ForByte())
        return ElementForm::kBytes;
    if (&element == &ZepTypeInfo::ForString())
        return ElementForm::kStrings;
    std::string name = element.Name().ToUtf8();
    converter = ConverterFind(name);
    record = pzep::FindType(name);
    return converter && record ? ElementForm::kStructures : ElementForm::kNone;
}

}  // namespace

bool SequenceToZep(const ZepSequence& in, ZepSequenceHandle& out) {
    const ZepConverterEntry* converter = nullptr;
    const ZepTypeRecord* record = nullptr;
    ZepSequenceHandle result = nullptr;
    switch (FormOf(in.ElementType(), converter, record)) {
        case ElementForm::kBytes: {
            std::vector<uint8_t> bytes(in.Length());
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = in.At<uint8_t>(i);
            result = pzep::SequenceFromBytes(bytes);
            break;
        }
        case ElementForm::kStrings:
            result = pzep::SequenceNew(pzep::StringTypeRecord(), in.Length());
            for (size_t i = 0; i < in.Length(); ++i) {
                // The new sequence's slot already holds a handle; it is released before being
                // overwritten, or its reference would be lost.
                auto& slot = *static_cast<ZepStringHandle*>(pzep::SequenceElement(result, i));
                pzep::ValueRelease(slot);
                slot = pzep::StringFromChars(in.At<ZepString>(i).ToUtf8());
            }
            break;
        case ElementForm::kStructures:
            result = pzep::SequenceNew(record, in.Length());
            for (size_t i = 0; i < in.Length(); ++i)
                converter->to(in.ElementData(i), pzep::SequenceElement(result, i));
            break;
        case ElementForm::kNone:
            return false;
    }
    // The old sequence is let go only once the new one is complete, so an unsupported element type
    // leaves `out` as it was.
    pzep::SequenceRelease(out);
    out = result;
    return true;
}

// The element type is taken from `out`, so it must be set even when `out` is empty, and `in` must
// hold elements of that type. `out` is replaced only after every element was converted.
bool SequenceFromZep(ZepSequence& out, ZepSequenceHandle in) {
    const ZepConverterEntry* converter = nullptr;
    const ZepTypeRecord* record = nullptr;
    ElementForm form = FormOf(out.ElementType(), converter, record);
    if (form == ElementForm::kNone)
        return false;
    size_t length = pzep::SequenceLength(in);
    ZepSequence result(out.ElementType(), length);
    for (size_t i = 0; i < length; ++i) {
        const void* element = pzep::SequenceElement(in, i);
        if (form == ElementForm::kBytes)
            result.At<uint8_t>(i) = *static_cast<const uint8_t*>(element);
        else if (form == ElementForm::kStrings)
            result.At<ZepString>(i) = ZepString::FromUtf8(
                pzep::StringChars(*static_cast<const ZepStringHandle*>(element)));
        else
            converter->from(result.ElementData(i), element);
    }
    out = std::move(result);
    return true;
}

// Fills the 16 bytes (4 + 2 + 2 + 4 + 4) lowest byte first, whatever the host's byte order: a =
// 0x01020304 is stored as 04 03 02 01.
void UikInit(ZepUik& out, uint32_t a, uint16_t b, uint16_t c, uint32_t d, uint32_t e) {
    uint8_t* p = out.bytes;
    // `p` is captured by reference, so each call goes on where the last one stopped.
    auto put = [&p](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            *p++ = static_cast<uint8_t>(v >> (8 * i));
    };
    put(a, 4);
    put(b, 2);
    put(c, 2);
    put(d, 4);
    put(e, 4);
}

// Search and append happen under one lock, so two threads asking for the same new identifier get
// the same number. The third distinct identifier is appended at index 2 and answers 3, and later
// calls find it there and answer 3 again.
uint32_t InterfaceIdInit(const ZepUik& uik) {
    auto& r = TheRegistries();
    std::lock_guard lock(r.mutex);
    for (size_t i = 0; i < r.uiks.size(); ++i) {
        if (r.uiks[i] == uik)
            return static_cast<uint32_t>(i + 1);
    }
    r.uiks.push_back(uik);
    return static_cast<uint32_t>(r.uiks.size());
}

bool InterfaceIdLookup(uint32_t number, ZepUik& out) {
    auto& r = TheRegistries();
    std::lock_guard lock(r.mutex);
    // Zero is refused before the subtraction below could wrap. With three identifiers known, 3
    // reads uiks[2] and 4 is unknown.
    if (number == 0 || number > r.uiks.size())
        return false;
    out = r.uiks[number - 1];
    return true;
}

void BridgeVtableRegister(uint32_t number, const ZepMethodTable* vmt) {
    auto& r = TheRegistries();
    std::lock_guard lock(r.mutex);
    r.vtables[number] = vmt;
}

void BridgeVtableUnregister(uint32_t number) {
    auto& r = TheRegistries();
    std::lock_guard lock(r.mutex);
    r.vtables.erase(number);
}

const ZepMethodTable* BridgeVtableFind(uint32_t number) {
    auto& r = TheRegistries();
    std::lock_guard lock(r.mutex);
    auto it = r.vtables.find(number);
    return it == r.vtables.end() ? nullptr : it->second;
}

void ObjectQueryInterface(void* object, const ZepUik& uik, ZepInterfacePair* out) {
    *out = {};
    // An identifier not seen before gets a number just by being asked for.
    uint32_t number = InterfaceIdInit(uik);
    // The table is looked up before the object is asked: a reference acquired without a table to
    // pair it with would have to be released again.
    const ZepMethodTable* vmt = BridgeVtableFind(number);
    if (!vmt)
        return;
    ZepInterface* found = AsInterface(object)->QueryInterface(number);
    if (found)
        *out = {found, vmt};  // the query acquired it
}

void ObjectAcquire(void* object) {
    AsInterface(object)->Acquire();
}
void ObjectRelease(void* object) {
    AsInterface(object)->Release();
}

ZepInterface* BridgeQueryInterface(const ZepInterfacePair& pair, uint32_t number) {
    ZepUik uik;
    const ZepConverterEntry* converter = ConverterFindInterface(number);
    // InterfaceIdLookup also fills `uik`, which the query below needs.
    if (pair.IsNull() || !converter || !converter->fromPair || !InterfaceIdLookup(number, uik))
        return nullptr;
    ZepInterfacePair found;
    pair.vmt->queryInterface(pair.object, uik, &found);
    // Comes before the null test, or a failed transport would pass for an interface that is not
    // implemented.
    pzep::RaisePending(3);
    if (found.IsNull())
        return nullptr;
    ZepInterface* result = converter->fromPair(found);
    // Drops the reference the query acquired, only after fromPair has used the pair.
    found.vmt->release(found.object);
    return result;
}

// Destroys, copies from `source`, or constructs with a new string, in that order of tests. Copying
// and constructing treat `value` as raw memory and release nothing in it.
void ExceptionBaseInit(void* value, const void* source, int mode) {
    auto* v = static_cast<ZepExceptionValue*>(value);
    if (mode == kZepDestroy) {
        pzep::ValueRelease(v->Message);
        v->Message = nullptr;
    } else if (source) {
        v->Message = static_cast<const ZepExceptionValue*>(source)->Message;
        // The copy shares the source's string, so it counts a reference of its own.
        pzep::StringAcquire(v->Message);
    } else {
        v->Message = pzep::StringNew();
    }
}

void ExceptionBaseMarshal(void* value, ZepStream& stream, int mode) {
    pzep::MarshalValue(stream, &static_cast<ZepExceptionValue*>(value)->Message, kZepTypeString,
                       nullptr, mode);
}

// `zepValue` must already be constructed, because its present message is released first.
void ExceptionBaseToZep(const ZepException& exception, void* zepValue) {
    auto* v = static_cast<ZepExceptionValue*>(zepValue);
    pzep::ValueRelease(v->Message);
    v->Message = pzep::StringFromChars(exception.Message().ToNarrow(kTextEncodingUtf8));
}

void ExceptionBaseFromZep(ZepException& exception, const void* zepValue) {
    const auto* v = static_cast<const ZepExceptionValue*>(zepValue);
    exception.SetMessage(ZepString::FromUtf8(pzep::StringChars(v->Message)));
}

// Finds converter and record by the exception's own type name. When either is missing, only the
// message text travels, as a plain runtime error.
void ExceptionToZep(const ZepException& exception) {
    std::string name = exception.GetTypeName().ToUtf8();
    const ZepConverterEntry* converter = ConverterFind(name);
    const ZepTypeRecord* record = pzep::FindExceptionType(name);
    if (!converter || !record) {
        pzep::RuntimeErrorText(exception.Message().ToUtf8());
        pzep::RuntimeErrorRaise();
        return;
    }
    // Words of 64 bits keep the value 8-byte aligned. The size is rounded up plus one spare word,
    // so 20 bytes take 4 words and even an empty value has storage.
    std::vector<uint64_t> value((record->valueSize + 7) / 8 + 1, 0);
    // Must precede the conversion, which replaces handles that init put there.
    record->init(value.data(), nullptr, kZepConstruct);
    converter->to(&exception, value.data());
    // The vector frees only its bytes afterwards; destroying the value here as well would release
    // its handles twice.
    pzep::ExceptionRaise(record, value.data());  // the runtime owns the value now
}

}  // namespace pobj
