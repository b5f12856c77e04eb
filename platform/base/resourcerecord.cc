/*
 * Opens a record and reads its fields with bounds checks. ResourceRecord finds the bytes through
 * Locate, validates the header and starts behind it. A ResourceReader built from it covers the
 * bytes from the position at that moment, so a later Advance does not move an existing reader.
 */
#include "platform/base/resourcerecord.h"

#include <cstring>
#include <string>

#include "platform/base/resourcemanager.h"

namespace {

std::span<const uint8_t> Locate(const ResourceId& id) {
    if (!id.record.empty())
        return id.record;
    if (!id.manager)
        throw ResourceError("resource id names no module");
    auto found = id.manager->Find(id.EffectiveType(), id.number);
    if (found.empty())
        throw ResourceError("no resource " + std::to_string(id.EffectiveType()) + "/" +
                            std::to_string(id.number) + " in " + id.manager->Name());
    return found;
}

}  // namespace

ResourceRecord::ResourceRecord(const ResourceId& id) : bytes_(Locate(id)) {
    auto header = ResourceHeader::Parse(bytes_);
    if (!header)
        throw ResourceError("malformed resource header");
    header_ = *header;
    // A nested id's span may run on past its record, so it is cut to the header's total length.
    // From here on position_ <= bytes_.size() holds, which Remaining and Advance rely on.
    bytes_ = bytes_.first(header_.totalLength);
    position_ = header_.headerLength;
}

std::span<const uint8_t> ResourceRecord::Remaining() const {
    if (!open_)
        return {};
    return bytes_.subspan(position_);
}

void ResourceRecord::Advance(size_t bytes) {
    if (!open_ || bytes > bytes_.size() - position_)
        throw ResourceError("resource read position past the end of the record");
    position_ += bytes;
}

void ResourceReader::Need(size_t offset, size_t count) const {
    // Compared by subtraction, because offset + count could wrap around for huge values.
    if (offset > bytes_.size() || count > bytes_.size() - offset)
        throw ResourceError("resource field runs past the end of the record");
}

uint8_t ResourceReader::Byte(size_t offset) const {
    Need(offset, 1);
    return bytes_[offset];
}

uint16_t ResourceReader::Word(size_t offset) const {
    Need(offset, 2);
    return static_cast<uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
}

uint32_t ResourceReader::Size32(size_t offset) const {
    return (static_cast<uint32_t>(Word(offset)) << 16) | Word(offset + 2);
}

ResourceReader::String ResourceReader::ReadString(size_t offset) const {
    Need(offset, 1);
    auto rest = bytes_.subspan(offset);
    const void* zero = std::memchr(rest.data(), 0, rest.size());
    if (!zero)
        throw ResourceError("resource string without its terminating zero");
    size_t length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - rest.data());
    // Counts the zero and rounds up to even: 3 characters take 4 bytes, 4 characters take 6.
    size_t padded = (length + 2) & ~size_t{1};
    Need(offset, padded);
    return {std::string_view(reinterpret_cast<const char*>(rest.data()), length), padded};
}

std::span<const uint8_t> ResourceReader::Nested(size_t offset) const {
    // Needed before subspan, whose offset must not exceed the span's size.
    Need(offset, ResourceHeader::kSize);
    auto header = ResourceHeader::Parse(bytes_.subspan(offset));
    if (!header)
        throw ResourceError("nested resource record runs past its parent");
    return bytes_.subspan(offset, header->totalLength);
}
