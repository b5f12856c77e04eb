// The data of a resource record read as an item property list and as a property descriptor
// table: reading ends in a table or an empty one, never a crash or a read past the record, and
// every lookup over what was read answers.
#include <cstddef>
#include <cstdint>
#include <span>

#include "objectmodel/registration.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twsequence.h"
#include "options/propertydescriptors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TwRegisterBaseTypes();
    const std::span<const uint8_t> bytes(data, size);

    const TwItemPropertyList list(bytes);
    for (const auto& entry : list.Entries()) {
        list.GetLabel(entry.propertyName);
        list.GetPropertyName(entry.label);
    }

    const TwPropertyDescriptorTable table(bytes);
    for (const TwPropertyDescriptor& d : table.Descriptors()) {
        TwSequence labels(TwUStringType::Instance());
        d.GetLabels(labels);
        for (uint16_t key : d.keys)
            d.GetLabel(key);
        for (const ZepString& label : d.labels)
            d.GetKey(label);
        table.Find(ZepString::FromUtf8(d.itemTypes), ZepString::FromUtf8(d.pattern));
        table.Find(ZepString(), ZepString::FromUtf8("!" + d.pattern + "x"));
    }
    return 0;
}
