/*
 * Loads a resource module into memory and answers lookups from an index of its records. Open reads
 * the file and passes its bytes through FromBytes to the constructor, which walks the records once
 * and keys each by type and number. The index holds spans into bytes_, so that buffer must stay
 * unchanged while the manager lives, and spans handed out by Find and GetImage last no longer than
 * it.
 */
#include "platform/base/resourcemanager.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/base/resourcerecord.h"

#ifndef TIDE_RESOURCE_OUTPUT_DIR
#define TIDE_RESOURCE_OUTPUT_DIR "."
#endif

namespace {

constexpr char kMagic[4] = {'T', 'R', 'M', '1'};
constexpr size_t kFileHeaderSize = 8;

}  // namespace

ResourceManager::ResourceManager(std::string name, std::vector<uint8_t> bytes)
    : name_(std::move(name)), bytes_(std::move(bytes)) {
    std::span<const uint8_t> all(bytes_);
    if (all.size() < kFileHeaderSize || !std::equal(kMagic, kMagic + 4, all.begin()))
        throw ResourceError("not a resource module: " + name_);
    ResourceReader file(all);
    uint16_t count = file.Word(4);
    size_t offset = kFileHeaderSize;
    for (uint16_t i = 0; i < count; ++i) {
        // The offset never passes the end, since Parse accepts only a total length that fits in
        // what is left. A count larger than the records present meets an empty span here and
        // throws.
        auto header = ResourceHeader::Parse(all.subspan(offset));
        if (!header)
            throw ResourceError("damaged record in resource module " + name_);
        auto key = std::make_pair(header->type, header->number);
        if (!records_.emplace(key, all.subspan(offset, header->totalLength)).second)
            throw ResourceError("repeated resource in module " + name_);
        offset += header->totalLength;
    }
    if (offset != all.size())
        throw ResourceError("trailing bytes in resource module " + name_);
}

std::unique_ptr<ResourceManager> ResourceManager::FromBytes(std::string name,
                                                            std::vector<uint8_t> bytes) {
    return std::unique_ptr<ResourceManager>(new ResourceManager(std::move(name), std::move(bytes)));
}

std::unique_ptr<ResourceManager> ResourceManager::Open(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return nullptr;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    try {
        // The module is named by its file name without folder and extension: "x/tw505.res" gives
        // "tw505".
        return FromBytes(path.stem().string(), std::move(bytes));
    } catch (const ResourceError&) {
        return nullptr;
    }
}

std::filesystem::path ResourceManager::ResourceFolder() {
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("TIDE_RESOURCES"); env && *env)
        return env;
    return TIDE_RESOURCE_OUTPUT_DIR;
}

std::unique_ptr<ResourceManager> ResourceManager::OpenModule(std::string_view name) {
    return Open(ResourceFolder() / (std::string(name) + ".res"));
}

std::span<const uint8_t> ResourceManager::Find(uint16_t type, uint16_t number) const {
    auto it = records_.find({type, number});
    return it == records_.end() ? std::span<const uint8_t>() : it->second;
}

ZepString ResourceManager::GetString(uint16_t number) const {
    auto record = Find(kResourceTypeString, number);
    if (record.empty())
        return ZepString(kResourceNotFound);
    try {
        ResourceRecord r(ResourceId::Nested(record, kResourceTypeString));
        // The text views the module's own bytes, so it outlasts the temporary reader.
        return ZepString(ResourceReader(r).ReadString(0).text, kTextEncodingUtf8);
    } catch (const ResourceError&) {
        return ZepString(kResourceNotFound);
    }
}

std::span<const uint8_t> ResourceManager::GetImage(uint16_t number) const {
    auto record = Find(kResourceTypeImage, number);
    if (record.empty())
        return {};
    // Parse cannot fail here: the constructor indexed only records it accepted, each cut to its
    // total length.
    return record.subspan(ResourceHeader::Parse(record)->headerLength);
}
