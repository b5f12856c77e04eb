/*
 * Decodes the whole record once, during construction, so later lookups need only the converted
 * strings.
 */
#include "dialogkit/kelstringlist.h"

#include "platform/base/resourcerecord.h"

KelStringListResource::KelStringListResource(ResourceId id) {
    id.DefaultClass(kKelStringListClass);
    ResourceRecord record(id);
    ResourceReader in(record);
    if (!(in.Word(0) & 1))
        return;
    uint16_t count = in.Word(2);
    // The flags and count words fill the first four bytes.
    size_t offset = 4;
    for (uint16_t i = 0; i < count; ++i) {
        auto s = in.ReadString(offset);
        strings_.push_back(ZepString(s.text, kTextEncodingUtf8));
        offset += s.size;
    }
}
