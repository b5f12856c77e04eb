// Resources of a resource module: records keyed by (type, number). A ResourceId names one
// record, either by number in a module (`manager` and `number`) or directly, as a nested record
// inside another one (`record`). The record's type is its class field, or, when no class is
// given (kResourceNoClass), the type the id was made with.
//
// Every record starts with the resource header (ResourceHeader, 8 bytes, little-endian words):
// header length, type, total length counted from the start of the header, number.
//
//   ResourceId id(354, kResourceTypeDialog, &manager);
//   ResourceRecord record(id);            // open, read position at the data
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

class ResourceManager;

inline constexpr uint16_t kResourceNoClass = 256;

// Types of the records our resource modules hold besides the control records (whose types are
// the control classes' resource classes, 256 and up).
inline constexpr uint16_t kResourceTypeString = 1;
inline constexpr uint16_t kResourceTypeImage = 2;
inline constexpr uint16_t kResourceTypeMenu = 3;
inline constexpr uint16_t kResourceTypeMessageBox = 4;
inline constexpr uint16_t kResourceTypeDialog = 256;

// A record that is missing, or whose lengths or counts run past its end.
class ResourceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct ResourceHeader {
    static constexpr size_t kSize = 8;
    uint16_t headerLength = kSize;
    uint16_t type = 0;
    uint16_t totalLength = 0;
    uint16_t number = 0;

    // The header at the start of `bytes` when it is well formed and its total length fits in
    // `bytes`; nothing otherwise.
    static std::optional<ResourceHeader> Parse(std::span<const uint8_t> bytes);
};

struct ResourceId {
    ResourceId() = default;
    ResourceId(uint16_t number, uint16_t madeWithType, const ResourceManager* manager)
        : number(number), madeWithType(madeWithType), manager(manager) {}
    // A nested record: `bytes` starts at its header and bounds what it may use.
    static ResourceId Nested(std::span<const uint8_t> bytes, uint16_t resourceClass);

    std::span<const uint8_t> record;  // empty: look the record up by number in `manager`
    uint16_t number = 0;
    uint16_t madeWithType = kResourceNoClass;
    const ResourceManager* manager = nullptr;
    uint16_t resourceClass = kResourceNoClass;

    // The type a record is looked up and created by.
    uint16_t EffectiveType() const {
        return resourceClass == kResourceNoClass ? madeWithType : resourceClass;
    }
    // Sets the class to `defaultClass` when no class is given.
    void DefaultClass(uint16_t defaultClass) {
        if (resourceClass == kResourceNoClass)
            resourceClass = defaultClass;
    }
};
