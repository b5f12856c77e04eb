// Feeds arbitrary bytes to the vObject reader; what it accepts is written out and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "exchange/vobject/vobject_mime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VObject* list = Parse_MIME(reinterpret_cast<const char*>(data), size);
    if (list == nullptr)
        return 0;
    unsigned long length = 0;
    char* text = writeMemVObjects(nullptr, &length, list);
    if (text) {
        cleanVObjects(Parse_MIME(text, length));
        std::free(text);
    }
    cleanVObjects(list);
    return 0;
}
