// Feeds arbitrary bytes to the vObject reader, from memory and through a file stream: both must
// give the same objects. What the reader accepts is written out and read again, and that must
// give back the same text: every value the reader gives is written so that it reads back equal.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "exchange/vobject/vobject_mime.h"

namespace {

std::string Text(VObject* list) {
    unsigned long length = 0;
    char* text = writeMemVObjects(nullptr, &length, list);
    std::string result = text ? std::string(text, length) : std::string("<write failed>");
    std::free(text);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VObject* list = Parse_MIME(reinterpret_cast<const char*>(data), size);
    const bool accepted = list != nullptr;
    const std::string written = accepted ? Text(list) : std::string();
    // Freed before the next reading: interned spellings match without regard to case, so what
    // is still interned may decide the case of a name.
    cleanVObjects(list);
    if (accepted) {
        VObject* again = Parse_MIME(written.data(), written.size());
        if (again == nullptr || Text(again) != written) {
            std::fprintf(stderr, "what the writer made does not read back the same\n");
            std::abort();
        }
        cleanVObjects(again);
    }

    if (size > 0) {
        FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "r");
        if (file) {
            VObject* fromFile = Parse_MIME_FromFile(file);
            std::fclose(file);
            if ((fromFile != nullptr) != accepted || (accepted && Text(fromFile) != written)) {
                std::fprintf(stderr, "reading from a file differs from reading from memory\n");
                std::abort();
            }
            cleanVObjects(fromFile);
        }
    }
    return 0;
}
