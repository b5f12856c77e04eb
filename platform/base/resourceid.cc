/*
 * Decodes and checks the eight-byte header that starts a resource record, and builds ids for
 * records nested in others.
 */
#include "platform/base/resourceid.h"

namespace {

uint16_t WordAt(std::span<const uint8_t> bytes, size_t offset) {
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

}  // namespace

std::optional<ResourceHeader> ResourceHeader::Parse(std::span<const uint8_t> bytes) {
    if (bytes.size() < kSize)
        return std::nullopt;
    ResourceHeader h;
    h.headerLength = WordAt(bytes, 0);
    h.type = WordAt(bytes, 2);
    h.totalLength = WordAt(bytes, 4);
    h.number = WordAt(bytes, 6);
    // An accepted header satisfies 8 <= headerLength <= totalLength <= bytes.size(), so callers
    // can cut out the data and step forward without checking again.
    if (h.headerLength < kSize || h.totalLength < h.headerLength || h.totalLength > bytes.size())
        return std::nullopt;
    return h;
}

ResourceId ResourceId::Nested(std::span<const uint8_t> bytes, uint16_t resourceClass) {
    ResourceId id;
    id.record = bytes;
    id.resourceClass = resourceClass;
    return id;
}
