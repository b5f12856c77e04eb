// Feeds arbitrary bytes to the text object reader: the calendar import into a data view that
// keeps nothing, the object import into a new user, and the tokenizer in chunks of three bytes,
// which must give the same values as one chunk.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "exchange/textobject/textobjects.h"
#include "objectmodel/items/registration.h"
#include "objectmodel/items/resource.h"
#include "objectmodel/recordregistration.h"
#include "objectmodel/recurrence/registration.h"
#include "objectmodel/registration.h"
#include "platform/base/memorystream.h"

namespace {

class DiscardingView : public TwTextObjectDataView {
  public:
    void updateContainer(const ZepString&, const ZepString&, const TwSequence&) override {}
};

class Collector : public TwTextObjectReceiver {
  public:
    void AddParsedObject(const std::string& key, const TwTextObjectParameters& parameters,
                         std::string_view value, bool endsItem) override {
        text += key;
        text += '\0';
        for (const TwTextObjectParameter& p : parameters) {
            text += p.name;
            for (const std::string& v : p.values)
                text += '\1' + v;
            text += '\2';
        }
        text.append(value);
        text += endsItem ? '\3' : '\4';
    }
    std::string text;
};

std::string Values(const uint8_t* data, size_t size, size_t chunk) {
    Collector collector;
    TwTextObjectParser parser(collector);
    for (size_t at = 0; at < size; at += chunk)
        parser.Parse(data + at, std::min(chunk, size - at));
    parser.Parse();
    return collector.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        TwRegisterBaseTypes();
        TwRegisterRecordClasses();
        TwRegisterRecurrenceClasses();
        TwRegisterItemClasses();
        TwRegisterTextObjectClasses();
        return true;
    }();
    (void)registered;
    const std::span<const uint8_t> bytes(data, size);
    {
        MemoryStream stream(bytes);
        DiscardingView view;
        TwImportTextObjects(stream, view);
    }
    {
        MemoryStream stream(bytes);
        TwResource user = TwResource::NewUser();
        TwImportTextObjectsForUser(stream, user);
    }
    if (Values(data, size, size + 1) != Values(data, size, 3))
        __builtin_trap();
    return 0;
}
