/*
 * Finds the container directory through the marker in the loader file, loads the entry list, and
 * copies single entries out across the numbered parts. open must succeed before findEntry or
 * extract can give anything, since it sets the part size, data base and entries they work from.
 * Positions are 64-bit and run on from one part to the next; dividing by the part size tells which
 * file holds a byte.
 */
#include "setuploader/core/bigfile_reader.h"

#include <algorithm>
#include <cstring>

#include "setuploader/core/file_io.h"
#include "setuploader/core/member_path.h"

namespace kickoff {
namespace {

constexpr size_t kChunk = 32000;

// Folds ASCII letters only and does not depend on the locale; other bytes must match exactly.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// Offset of the marker tag in the file, with the bytes of the field after it.
bool FindMarker(File& file, uint64_t size, std::string& field) {
    // The tag is taken from the marker itself, so no second literal puts another copy of the text
    // into the loader.
    const std::string_view tag(kBigFileMarker, kBigFileTagLength);
    std::vector<char> chunk(kChunk + kBigFileTagLength);
    uint64_t pos = 0;
    size_t carried = 0;
    while (pos < size) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, size - pos));
        if (!file.ReadAt(pos, chunk.data() + carried, want))
            return false;
        std::string_view view(chunk.data(), carried + want);
        size_t hit = view.find(tag);
        if (hit != std::string_view::npos) {
            // The view starts carried bytes before pos. With pos 32000, carried 7 and hit 3, the
            // tag begins at 31996 across the chunk border and the field at 32004.
            uint64_t fieldAt = pos - carried + hit + kBigFileTagLength;
            // A field cut off by the end of the file is returned short, or empty, and left to the
            // parser.
            size_t n = static_cast<size_t>(std::min<uint64_t>(kBigFileFieldLength, size - fieldAt));
            field.assign(n, '\0');
            return n == 0 || file.ReadAt(fieldAt, field.data(), n);
        }
        pos += want;
        // Keeping 7 bytes, one fewer than the tag, catches a tag split between chunks. memmove is
        // needed because the two ranges can overlap when the view is short.
        carried = std::min(view.size(), kBigFileTagLength - 1);
        std::memmove(chunk.data(), view.data() + view.size() - carried, carried);
    }
    return false;
}

// Assembles the bytes as little-endian whatever the host's order; a short read leaves value
// unchanged.
bool Read32(File& file, uint32_t& value) {
    uint8_t b[4];
    if (file.Read(b, 4) != 4)
        return false;
    value = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
            (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
}

}  // namespace

int32_t ParseContainerOffset(std::string_view field) {
    size_t i = 0;
    while (i < field.size() && field[i] == ' ')
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        negative = field[i++] == '-';
    int64_t value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        value = value * 10 + (field[i] - '0');
        // Stops before the 64-bit value can overflow. 2147483648 is let through here because it is
        // valid with a minus sign; without one, the range check below turns it into 0.
        if (value > INT32_MAX + int64_t{1})
            return 0;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        return 0;
    return static_cast<int32_t>(value);
}

bool BigFileReader::open(const std::string& loaderPath) {
    // Entries are cleared first and filled only at the very end, so after a failed open nothing
    // can be found or extracted, even though other fields may already have changed.
    entries_.clear();
    File file = File::OpenRead(loaderPath);
    if (!file)
        return false;
    auto size = file.Size();
    if (!size || *size == 0)
        return false;
    partSize_ = *size;

    std::string field;
    if (!FindMarker(file, partSize_, field))
        return false;
    int32_t offset = ParseContainerOffset(field);
    if (offset <= 0)
        return false;
    directoryOffset_ = static_cast<uint32_t>(offset);

    size_t cut = loaderPath.find_last_of("\\/");
    directory_ = cut == std::string::npos ? std::string() : loaderPath.substr(0, cut + 1);
    fileName_ = cut == std::string::npos ? loaderPath : loaderPath.substr(cut + 1);

    uint32_t count = 0;
    if (!file.Seek(directoryOffset_) || !Read32(file, firstWord_) || !Read32(file, count))
        return false;
    // The count comes from the file, so it is bounded before it sizes the vector.
    if (count > kMaxEntries)
        return false;
    std::vector<BigFileEntry> entries(count);
    for (BigFileEntry& e : entries) {
        if (!Read32(file, e.offset) || !Read32(file, e.size))
            return false;
        for (;;) {
            char c;
            if (file.Read(&c, 1) != 1)
                return false;
            if (c == '\0')
                break;
            // Tested after the terminator, so a name of exactly 254 characters passes and a 255th
            // fails.
            if (e.name.size() == kMaxNameLength)
                return false;
            e.name.push_back(c);
        }
    }
    auto base = file.Position();
    if (!base)
        return false;
    dataBase_ = *base;
    entries_ = std::move(entries);
    return true;
}

// The pointer refers into entries_ and is valid only until the next open.
const BigFileEntry* BigFileReader::findEntry(std::string_view name) const {
    for (const BigFileEntry& e : entries_)
        if (SameIgnoringCase(e.name, name))
            return &e;
    return nullptr;
}

std::string BigFileReader::partPath(unsigned part) const {
    std::string name = fileName_;
    if (part > 0) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%03u", part);
        // Replaces the last four characters without looking for a dot: "kickoff.exe" becomes
        // "kickoff.001". A name shorter than four characters is dropped, leaving just the suffix.
        name = (name.size() >= 4 ? name.substr(0, name.size() - 4) : std::string()) + suffix;
    }
    return JoinPath(directory_, name);
}

bool BigFileReader::extract(std::string_view name, const std::string& targetDir) const {
    const BigFileEntry* entry = findEntry(name);
    // The stored name is checked, not the requested one, because it becomes the file name. A part
    // size of 0 would be a division by zero in copyEntry.
    if (!entry || !IsPlainFileName(entry->name) || partSize_ == 0)
        return false;
    std::string target = JoinPath(targetDir, entry->name);
    if (copyEntry(*entry, target))
        return true;
    RemoveFile(target);
    return false;
}

bool BigFileReader::copyEntry(const BigFileEntry& entry, const std::string& target) const {
    const uint64_t start = dataBase_ + entry.offset;
    const uint64_t end = start + entry.size;
    uint64_t part = start / partSize_;
    // The last byte is at end - 1, so data ending exactly on a border does not count the next
    // part. The limit also keeps part numbers within the cast to unsigned below.
    if ((end == 0 ? 0 : (end - 1) / partSize_) > 0xFFFF)
        return false;

    File out = File::Create(target);
    if (!out)
        return false;
    std::vector<uint8_t> block(kChunk);
    uint64_t pos = start;
    for (;;) {
        // Every part the data runs through must be whole: S bytes, or enough for the rest.
        File in = File::OpenRead(partPath(static_cast<unsigned>(part)));
        if (!in)
            return false;
        auto size = in.Size();
        uint64_t partStart = part * partSize_;
        uint64_t partEnd = partStart + partSize_;
        bool continues = end > partEnd;
        // With parts of 1000 bytes and data from 950 to 1150, part 0 must have exactly 1000 bytes
        // and part 1 between 150 and 1000. An empty entry also passes here once, so its part must
        // exist.
        if (!size || *size > partSize_ || (continues && *size != partSize_) ||
            (!continues && partStart + *size < end))
            return false;
        if (!in.Seek(pos - partStart))
            return false;
        uint64_t stop = std::min(end, partEnd);
        while (pos < stop) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), stop - pos));
            if (in.Read(block.data(), n) != n || !out.Write(block.data(), n))
                return false;
            pos += n;
        }
        if (pos >= end)
            break;
        // pos now equals the end of this part, so reading resumes at offset 0 of the next.
        ++part;
    }
    // The result of closing counts too, so a failure at that point makes extract remove the file.
    return out.Close();
}

}  // namespace kickoff
