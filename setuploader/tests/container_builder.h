// Test helper: appends a container to a loader image the way the container tool does (directory
// at the end of the loader bytes, data after it, the marker field patched with the directory
// offset) and writes part 0 and the numbered parts. Used by the unit tests and the Wine driver.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kickoff::testing {

struct ContainerEntry {
    std::string name;
    std::vector<uint8_t> data;
};

struct ContainerLayout {
    // Data bytes kept in part 0 after the directory; the rest continues in parts of S bytes.
    uint64_t dataInFirstPart = 0;
};

// Writes part 0 to path and parts path-with-".001", ... beside it. Returns the number of parts
// (including part 0), or 0 when the loader carries no unpatched marker or writing fails.
unsigned WriteContainer(const std::vector<uint8_t>& loader,
                        const std::vector<ContainerEntry>& entries, const ContainerLayout& layout,
                        const std::string& path);

// The part file name the loader looks for: path's last four characters replaced by ".%03u".
std::string PartFileName(const std::string& path, unsigned part);

std::vector<uint8_t> ReadAll(const std::string& path);
bool WriteAll(const std::string& path, const std::vector<uint8_t>& data);

}  // namespace kickoff::testing
