// ResourceManager: one resource module (tw505, tc505), a file of records compiled from our text
// sources by platform/resources, looked up by (type, number).
//
// Module file: the four bytes "TRM1", a 16-bit record count, a 16-bit reserved word, then the
// records back to back, each starting with its ResourceHeader. A file whose records run past
// its end, overlap or repeat a key is refused as a whole.
//
//   auto tw = ResourceManager::OpenModule("tw505");
//   tw->GetString(1000);      // the text, or "Not found"
//   ResourceId dialog(354, kResourceTypeDialog, tw.get());
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/resourceid.h"
#include "platform/obj/zepstring.h"

class ResourceManager {
  public:
    // Throws ResourceError when `bytes` is not a well-formed module.
    static std::unique_ptr<ResourceManager> FromBytes(std::string name, std::vector<uint8_t> bytes);
    // Null when the file is missing or malformed.
    static std::unique_ptr<ResourceManager> Open(const std::filesystem::path& path);
    // The module `name` + ".res" in the resource folder: $TIDE_RESOURCES when set, else the
    // folder the build wrote the modules to.
    static std::unique_ptr<ResourceManager> OpenModule(std::string_view name);
    static std::filesystem::path ResourceFolder();

    const std::string& Name() const { return name_; }
    // The whole record, header included; empty when there is none.
    std::span<const uint8_t> Find(uint16_t type, uint16_t number) const;
    bool Has(uint16_t type, uint16_t number) const { return !Find(type, number).empty(); }

    // A string resource converted with text encoding 9; "Not found" when missing or damaged.
    ZepString GetString(uint16_t number) const;
    // The image file bytes (PNG) of an image resource; empty when missing.
    std::span<const uint8_t> GetImage(uint16_t number) const;

  private:
    ResourceManager(std::string name, std::vector<uint8_t> bytes);

    std::string name_;
    std::vector<uint8_t> bytes_;
    std::map<std::pair<uint16_t, uint16_t>, std::span<const uint8_t>> records_;
};

// The text failed label lookups answer.
inline constexpr char16_t kResourceNotFound[] = u"Not found";
