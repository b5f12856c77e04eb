// Reads a ZIP archive's central directory and locates each member's data, as the ZIP
// application note lays them out (end record, central headers, local headers). Every offset and
// size is checked against the file, so a damaged or hostile archive gives an error, never a read
// outside it.
//
//   kickoff::ZipArchive zip;
//   if (zip.Open("setup.zip") == kickoff::kUnzipOk)
//       for (const auto& m : zip.Members()) { auto start = zip.DataOffset(m); ... }
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "setuploader/core/file_io.h"

namespace kickoff {

struct ZipMember {
    std::string name;  // as stored: '/'-separated, possibly with '\' from some writers
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t size = 0;
    uint32_t localHeaderOffset = 0;

    bool IsDirectory() const {
        return !name.empty() && (name.back() == '/' || name.back() == '\\');
    }
    bool IsEncrypted() const { return (flags & 1) != 0; }
    // General-purpose bit 11: the name (and comment) are UTF-8.
    bool IsUtf8() const { return (flags & 0x0800) != 0; }
};

class ZipArchive {
  public:
    // Opens the file and reads its directory; returns a UnzipResult code.
    int Open(const std::string& path);
    const std::vector<ZipMember>& Members() const { return members_; }
    // Start of the member's compressed data, or none when its local header is damaged.
    std::optional<uint64_t> DataOffset(const ZipMember& member);
    // Whether two members' stretches of the file (local header to the end of the data) share a
    // byte. Members with a damaged local header are left out; they fail on their own.
    bool HasOverlappingMembers();
    File& file() { return file_; }

  private:
    File file_;
    uint64_t fileSize_ = 0;
    uint64_t directoryStart_ = 0;
    std::vector<ZipMember> members_;
};

}  // namespace kickoff
