/*
 * Copies the loader, appends a directory of offsets, sizes and zero-terminated names, and patches
 * the directory's position into the marker. The data then follows, as much as the layout allows in
 * part 0 and the rest in numbered files. The length of the finished part 0 sets the length of the
 * later parts, so the directory and the first data bytes must be in place before the rest is cut
 * up.
 */
#include "setuploader/tests/container_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace kickoff::testing {
namespace {

const char kUnpatched[] = "BIGFILE:patchpatchpatch";

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

bool WriteAll(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

std::string PartFileName(const std::string& path, unsigned part) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%03u", part);
    // path must be at least four characters long; kickoff.exe with part 2 gives kickoff.002.
    return path.substr(0, path.size() - 4) + suffix;
}

unsigned WriteContainer(const std::vector<uint8_t>& loader,
                        const std::vector<ContainerEntry>& entries, const ContainerLayout& layout,
                        const std::string& path) {
    const size_t markerLength = std::strlen(kUnpatched);
    auto hit = std::search(loader.begin(), loader.end(), kUnpatched, kUnpatched + markerLength);
    // A loader that has been patched before fails here too, because the search includes the
    // placeholder text.
    if (hit == loader.end())
        return 0;
    std::vector<uint8_t> image = loader;
    const uint32_t directory = static_cast<uint32_t>(image.size());

    Put32(image, 0);
    Put32(image, static_cast<uint32_t>(entries.size()));
    std::vector<uint8_t> data;
    for (const ContainerEntry& e : entries) {
        // Offsets count from the start of the data, not of the file, so they do not depend on
        // where the parts are split.
        Put32(image, static_cast<uint32_t>(data.size()));
        Put32(image, static_cast<uint32_t>(e.data.size()));
        image.insert(image.end(), e.name.begin(), e.name.end());
        image.push_back(0);
        data.insert(data.end(), e.data.begin(), e.data.end());
    }
    char field[16];
    // Blanks pad the number to 15 characters, exactly the placeholder's length. The copy leaves
    // out the terminating zero, which would overwrite the byte after the field.
    std::snprintf(field, sizeof field, "%-15u", directory);
    std::memcpy(&image[static_cast<size_t>(hit - loader.begin()) + 8], field, 15);

    size_t inFirst = static_cast<size_t>(std::min<uint64_t>(layout.dataInFirstPart, data.size()));
    image.insert(image.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(inFirst));
    const size_t partSize = image.size();
    if (!WriteAll(path, image))
        return 0;
    unsigned parts = 1;
    // parts is both the number of the next file and, at the end, the count with part 0. When all
    // data fits in part 0 the loop does not run and the result is 1.
    for (size_t pos = inFirst; pos < data.size(); pos += partSize, ++parts) {
        size_t n = std::min(partSize, data.size() - pos);
        std::vector<uint8_t> chunk(data.begin() + static_cast<std::ptrdiff_t>(pos),
                                   data.begin() + static_cast<std::ptrdiff_t>(pos + n));
        if (!WriteAll(PartFileName(path, parts), chunk))
            return 0;
    }
    return parts;
}

}  // namespace kickoff::testing
