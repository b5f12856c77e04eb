// Records in the object stream, as they come from calendar files and remote peers. The first
// byte chooses the reader: 0 the full form (ReadFrom), 1 the changes form (ReadChanges), 2 the
// bytes of a TwAny holding the record (TwAny::ReadBytes), 3 the full form read into a generic
// copy of the record's class (as the client side of a remote calendar holds records); the
// rest is the stream. The record
// has a property of every kind, and an older Version of its class is known through a stored
// description, so old-version reading is reached too. Reading must end in a record or a
// reported failure, never a crash or a hang; a record that was read whole must write back
// and read again to an equal record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>

#include "objectmodel/classdescriptions.h"
#include "objectmodel/tests/samplerecord.h"
#include "objectmodel/twgenericclass.h"
#include "platform/base/memorystream.h"

namespace {

// Version 1998042100 of the sample record: fewer properties, one retyped, one renamed.
class OldDescriptions : public TwClassDescriptions {
  public:
    OldDescriptions() : list_(TwStoredPropertyInfo::StaticClass()) {
        const struct {
            const char16_t* name;
            const char16_t* type;
            uint16_t flags;
        } entries[] = {
            {u"Uid", u"UString", 0},
            {u"LastModified", u"DateTime", 0},
            {u"Flag", u"INT32", 0},
            {u"Heading", u"UString", 0},
            {u"Days", u"[]INT16", 0},
            {u"Due", u"?Date", 0},
            {u"Values", u"[]TwPropertyValue", 0},
            {u"Password", u"UString", 1},
        };
        for (const auto& e : entries) {
            auto* p = static_cast<TwStoredPropertyInfo*>(list_.InsertNew(list_.GetLength()));
            p->PropertyName = e.name;
            p->TypeName = e.type;
            p->Flags = e.flags;
        }
    }
    void StoreClass(const TwObjectClass&) override {}
    const TwSequence* FindStoredProperties(const ZepString& name, uint32_t version) override {
        return name == ZepString(u"SampleRecord") && version == sample::kVersion - 1 ? &list_
                                                                                     : nullptr;
    }

  private:
    TwSequence list_;
};

bool ReadRecord(uint8_t mode, std::span<const uint8_t> bytes, sample::SampleRecord& out) {
    if (mode == 2) {
        TwAny any;
        any.SetTypeByName(u"SampleRecord");
        if (!any.ReadBytes(bytes))
            return false;
        out = *any.As<sample::SampleRecord>(sample::SampleRecord::StaticClass());
        return true;
    }
    MemoryStream in(bytes);
    in.SetVersion(5050);
    return mode == 1 ? out.ReadChanges(in) : out.ReadFrom(in);
}

// A generic copy of the class reads the same bytes as the class itself.
int ReadGeneric(std::span<const uint8_t> bytes) {
    static const TwGenericObjectClass generic(*sample::SampleRecord::StaticClass());
    std::unique_ptr<void, std::function<void(void*)>> value(
        generic.CreateValue(), [](void* v) { generic.DestroyValue(v); });
    MemoryStream in(bytes);
    in.SetVersion(5050);
    const bool genericOk = generic.ToObject(value.get())->ReadFrom(in);
    MemoryStream same(bytes);
    same.SetVersion(5050);
    sample::SampleRecord record;
    if (genericOk != record.ReadFrom(same))
        std::abort();
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    TwRegisterBaseTypes();
    static OldDescriptions descriptions;
    TwClassDescriptions::Install(&descriptions);
    TwPropertyValue::StaticClass()->GetSequenceType();

    const uint8_t mode = data[0] % 4;
    if (mode == 3)
        return ReadGeneric(std::span<const uint8_t>(data + 1, size - 1));
    sample::SampleRecord record;
    if (!ReadRecord(mode, std::span<const uint8_t>(data + 1, size - 1), record))
        return 0;

    MemoryStream out;
    out.SetVersion(5050);
    if (mode == 1)
        record.WriteChanges(sample::SampleRecord(), out);
    else
        record.WriteTo(out);
    if (!out.IsOk())
        return 0;  // a text that grew past the 16-bit count when written back
    MemoryStream again(out.Bytes());
    again.SetVersion(5050);
    sample::SampleRecord copy;
    const bool ok = mode == 1 ? copy.ReadChanges(again) : copy.ReadFrom(again);
    if (!ok || !copy.Equals(record))
        std::abort();
    return 0;
}
