#include "objectmodel/twproperty.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "objectmodel/datetypes.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/streamkey.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twduration.h"
#include "objectmodel/twobjectclass.h"
#include "platform/base/keyedstream.h"

namespace {

// Scrambled values are read in slices, so that a forged byte count costs no more memory than
// the bytes that are really there.
constexpr size_t kReadSlice = 64 * 1024;

bool ReadCounted(DataStream& stream, uint32_t count, std::vector<uint8_t>& out) {
    out.clear();
    while (out.size() < count) {
        const size_t slice = std::min<size_t>(kReadSlice, count - out.size());
        const size_t at = out.size();
        out.resize(at + slice);
        if (stream.Read(out.data() + at, slice) < slice)
            return false;
    }
    return true;
}

}  // namespace

void TwWritePropertyValue(const TwType* type, bool scrambled, const void* value,
                          DataStream& stream) {
    if (!scrambled) {
        type->Write(value, stream);
        return;
    }
    // A stream of its own per value: a scrambled value may hold records with scrambled
    // values, and writers may run on several threads.
    KeyedMemoryStream keyed(TwStreamKey::Get(), 512, 64);
    keyed.SetVersion(stream.Version());
    type->Write(value, keyed);
    if (!keyed.IsOk()) {
        stream.SetError(keyed.Status());
        return;
    }
    const std::vector<uint8_t> stored = keyed.StoredBytes();
    stream.WriteUInt32(static_cast<uint32_t>(stored.size()));
    stream.Write(stored.data(), stored.size());
}

void TwReadPropertyValue(const TwType* type, bool scrambled, void* value, DataStream& stream) {
    if (!scrambled) {
        type->Read(value, stream);
        return;
    }
    const uint32_t count = stream.ReadUInt32();
    std::vector<uint8_t> stored;
    if (!stream.IsOk() || !ReadCounted(stream, count, stored))
        return;  // the stream's status tells
    KeyedMemoryStream keyed(stored, TwStreamKey::Get());
    if (!keyed.IsOk())
        return;  // sealed with another key: the member keeps its value, the record reads on

    keyed.SetVersion(stream.Version());
    // Read into a scratch value first: a value that does not open whole leaves the member as
    // it was.
    void* scratch = type->CreateValue();
    type->Read(scratch, keyed);
    if (keyed.IsOk())
        type->Copy(scratch, value);
    else
        stream.SetError(keyed.Status());
    type->DestroyValue(scratch);
}

void TwProperty::WriteScrambled(const void* value, DataStream& stream) const {
    TwWritePropertyValue(type, true, value, stream);
}

void TwProperty::ReadScrambled(void* value, DataStream& stream) const {
    TwReadPropertyValue(type, true, value, stream);
}

bool TwTypeTakesClockDefault(const TwType* type) {
    if (type == TwDateType::Instance() || type == TwTimeType::Instance() ||
        type == TwDateTimeType::Instance())
        return true;
    if (type->GetKind() == kTwKindRecordClass || type->GetKind() == kTwKindGenericClass) {
        const auto* c = static_cast<const TwObjectClass*>(type);
        for (size_t i = 0; i < c->GetPropertyCount(); ++i) {
            if (c->GetPropertyAt(i).clockDefault)
                return true;
        }
    }
    return false;
}

size_t TwFixedFormSize(const TwType* type) {
    if (type == TwBoolType::Instance())
        return 1;
    if (type == TwInt16Type::Instance() || type == TwUInt16Type::Instance())
        return 2;
    if (type == TwInt32Type::Instance() || type == TwUInt32Type::Instance() ||
        type == TwDateType::Instance() || type == TwTimeType::Instance())
        return 4;
    if (type == TwDoubleType::Instance() || type == TwDateTimeType::Instance())
        return 8;
    return 0;
}

TwStreamForm TwStreamFormOf(const TwType* type, uint32_t flags) {
    // Scrambled values go through a stream of their own; on a big-endian machine no memory is
    // its stream form.
    if ((flags & kTwPropertyScrambled) || std::endian::native != std::endian::little)
        return TwStreamForm::kGeneral;
    // A double's equal values need not have equal bytes.
    if (type == TwDoubleType::Instance())
        return TwStreamForm::kDouble;
    switch (TwFixedFormSize(type)) {
        case 1:
            return TwStreamForm::kBytes1;
        case 2:
            return TwStreamForm::kBytes2;
        case 4:
            return TwStreamForm::kBytes4;
        case 8:
            return TwStreamForm::kBytes8;
        default:
            break;
    }
    if (type == TwDurationType::Instance())
        return TwStreamForm::kDuration;
    if (type == TwUStringType::Instance() || type == TwSplitUStringType::Instance())
        return TwStreamForm::kText;
    return TwStreamForm::kGeneral;
}
