/*
 * Finds the end record by scanning the file's tail backwards, loads the central directory it
 * points to into one buffer and turns each header into a ZipMember. DataOffset later reads a
 * member's local header to find where its data begins, and HasOverlappingMembers calls it for each
 * member. Both rely on directoryStart_ as the upper bound, so Open must have succeeded first. When
 * Open fails midway, members_ keeps the entries read up to then.
 */
#include "setuploader/core/zip_archive.h"

#include <algorithm>

#include "setuploader/core/zip_result.h"

namespace kickoff {
namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr size_t kMaxComment = 0xFFFF;

uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Each byte is widened before its shift; as an int, a top byte of 0x80 or more would overflow when
// shifted by 24.
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

int ZipArchive::Open(const std::string& path) {
    members_.clear();
    file_ = File::OpenRead(path);
    if (!file_)
        return kUnzipNotZip;
    auto size = file_.Size();
    if (!size || *size < kEndSize)
        return kUnzipNotZip;
    fileSize_ = *size;

    // The end record sits in the last 22 + 65535 bytes; take the last one whose comment fits.
    uint64_t tailSize = std::min<uint64_t>(fileSize_, kEndSize + kMaxComment);
    std::vector<uint8_t> tail(tailSize);
    if (!file_.ReadAt(fileSize_ - tailSize, tail.data(), tail.size()))
        return kUnzipNotZip;
    const uint8_t* end = nullptr;
    // Runs from size - 22 down to 0; the decrement inside the test lets index 0 be tried without
    // the unsigned counter wrapping. A 22-byte file gives one pass, at 0.
    for (size_t i = tail.size() - kEndSize + 1; i-- > 0;) {
        if (Get32(&tail[i]) == kEndSignature &&
            i + kEndSize + Get16(&tail[i + 20]) <= tail.size()) {
            end = &tail[i];
            break;
        }
    }
    if (!end)
        return kUnzipNotZip;
    // Turns the position in tail into one in the file: in a file of 100000 bytes the tail starts
    // at 34443.
    uint64_t endPos = fileSize_ - tailSize + static_cast<uint64_t>(end - tail.data());
    uint16_t disk = Get16(end + 4);
    uint16_t directoryDisk = Get16(end + 6);
    uint16_t count = Get16(end + 10);
    uint32_t directorySize = Get32(end + 12);
    uint32_t directoryOffset = Get32(end + 16);
    if (count == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF)
        return kUnzipUnsupported;  // ZIP64
    if (disk != 0 || directoryDisk != 0)
        return kUnzipUnsupported;  // multi-volume
    // Added in 64 bits so the sum cannot wrap. It also caps the buffer allocated below at less
    // than the file's size.
    if (static_cast<uint64_t>(directoryOffset) + directorySize > endPos)
        return kUnzipBadArchive;
    directoryStart_ = directoryOffset;

    std::vector<uint8_t> directory(directorySize);
    if (!file_.ReadAt(directoryOffset, directory.data(), directory.size()))
        return kUnzipBadArchive;
    size_t pos = 0;
    for (unsigned i = 0; i < count; ++i) {
        // pos stays within the directory, so this subtraction cannot wrap, and passing this test
        // keeps the one for the variable part from wrapping too.
        if (directory.size() - pos < kCentralSize)
            return kUnzipBadArchive;
        const uint8_t* h = &directory[pos];
        if (Get32(h) != kCentralSignature)
            return kUnzipBadArchive;
        size_t nameLength = Get16(h + 28);
        size_t variable = nameLength + Get16(h + 30) + Get16(h + 32);
        if (directory.size() - pos - kCentralSize < variable)
            return kUnzipBadArchive;
        ZipMember m;
        m.flags = Get16(h + 8);
        m.method = Get16(h + 10);
        m.crc = Get32(h + 16);
        m.compressedSize = Get32(h + 20);
        m.size = Get32(h + 24);
        m.localHeaderOffset = Get32(h + 42);
        m.name.assign(reinterpret_cast<const char*>(h + kCentralSize), nameLength);
        if (m.compressedSize == 0xFFFFFFFF || m.size == 0xFFFFFFFF ||
            m.localHeaderOffset == 0xFFFFFFFF)
            return kUnzipUnsupported;
        members_.push_back(std::move(m));
        pos += kCentralSize + variable;
    }
    return kUnzipOk;
}

std::optional<uint64_t> ZipArchive::DataOffset(const ZipMember& member) {
    uint8_t h[kLocalSize];
    uint64_t at = member.localHeaderOffset;
    if (at + kLocalSize > directoryStart_ || !file_.ReadAt(at, h, sizeof h))
        return std::nullopt;
    if (Get32(h) != kLocalSignature)
        return std::nullopt;
    // The local header has its own name and extra lengths, which may differ from the central ones,
    // so the data start has to be computed from these.
    uint64_t data = at + kLocalSize + Get16(h + 26) + Get16(h + 28);
    if (data + member.compressedSize > directoryStart_)
        return std::nullopt;
    return data;
}

bool ZipArchive::HasOverlappingMembers() {
    std::vector<std::pair<uint64_t, uint64_t>> spans;  // [start, end)
    spans.reserve(members_.size());
    for (const ZipMember& m : members_)
        if (auto data = DataOffset(m))
            spans.emplace_back(m.localHeaderOffset, *data + m.compressedSize);
    // Once sorted by start, comparing neighbours is enough: if each span ends by the next one's
    // start, no two can meet. Ends are exclusive, so a span ending at 100 and one starting at 100
    // do not overlap, while two entries naming the same local header do.
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second)
            return true;
    return false;
}

}  // namespace kickoff
