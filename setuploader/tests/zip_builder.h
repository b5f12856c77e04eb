// Test helper: writes small ZIP archives of stored members with any names, flags and methods, for
// the cases the fixture archives do not cover (hostile names, encryption, unknown methods).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

namespace kickoff::testing {

// Method and flags go only into the headers: data is written as given, so a member marked as
// encrypted or compressed still holds its plain bytes.
struct ZipBuilderMember {
    std::string name;
    std::string data;
    uint16_t method = 0;
    uint16_t flags = 0;
};

inline void Put16(std::vector<uint8_t>& o, uint32_t v) {
    o.push_back(static_cast<uint8_t>(v));
    o.push_back(static_cast<uint8_t>(v >> 8));
}

// Low half first, so with Put16 the bytes come out little-endian: 0x04034b50 becomes 50 4B 03 04.
inline void Put32(std::vector<uint8_t>& o, uint32_t v) {
    Put16(o, v & 0xFFFF);
    Put16(o, v >> 16);
}

// Local headers with their data grow in out while the matching central entries grow in dir, which
// is appended at the end. One member "a" holding "hi" gives 33 local bytes, 47 directory bytes and
// a 22-byte end record, 102 in all; no members give the end record alone.
inline std::vector<uint8_t> BuildZip(const std::vector<ZipBuilderMember>& members) {
    std::vector<uint8_t> out, dir;
    for (const auto& m : members) {
        uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(m.data.data()),
                                                   static_cast<uInt>(m.data.size())));
        // Taken before the local header is appended, since the central entry must point at that
        // header's first byte.
        uint32_t offset = static_cast<uint32_t>(out.size());
        auto size = static_cast<uint32_t>(m.data.size());
        auto nameLength = static_cast<uint32_t>(m.name.size());
        Put32(out, 0x04034b50);
        for (uint32_t v : {10u, uint32_t{m.flags}, uint32_t{m.method}, 0u, 0x21u})
            Put16(out, v);
        Put32(out, crc);
        Put32(out, size);
        Put32(out, size);
        Put16(out, nameLength);
        Put16(out, 0);
        out.insert(out.end(), m.name.begin(), m.name.end());
        out.insert(out.end(), m.data.begin(), m.data.end());
        Put32(dir, 0x02014b50);
        // The central entry starts with one field more than the local header, the version that
        // made it.
        for (uint32_t v : {0x314u, 10u, uint32_t{m.flags}, uint32_t{m.method}, 0u, 0x21u})
            Put16(dir, v);
        Put32(dir, crc);
        Put32(dir, size);
        Put32(dir, size);
        for (uint32_t v : {nameLength, 0u, 0u, 0u, 0u})
            Put16(dir, v);
        Put32(dir, 0);
        Put32(dir, offset);
        dir.insert(dir.end(), m.name.begin(), m.name.end());
    }
    // Must be read before dir is appended, while the size of out is still the directory's start.
    uint32_t dirOffset = static_cast<uint32_t>(out.size());
    out.insert(out.end(), dir.begin(), dir.end());
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint32_t>(members.size()));
    Put16(out, static_cast<uint32_t>(members.size()));
    Put32(out, static_cast<uint32_t>(dir.size()));
    Put32(out, dirOffset);
    Put16(out, 0);
    return out;
}

}  // namespace kickoff::testing
