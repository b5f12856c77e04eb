/*
 * Turns the bytes of a Palm database file into a PdbDatabase and back. Reading checks an offset
 * against the entry table and the end of the file before copying what it points to; blocks and
 * records have no stored length, so each is cut off where the next one starts. Writing carries one
 * running offset over the same layout, so the parts must be appended in the order in which they
 * were counted. New record ids come from a seed that travels in the header.
 */
#include "platform/sync/pdbfile.h"

#include <algorithm>

namespace {

constexpr size_t kHeaderSize = 78;
constexpr size_t kEntrySize = 8;
constexpr size_t kGapSize = 2;  // the traditional two zero bytes after the entries

// Each step shifts what was read so far up by eight bits, so 0x12, 0x34 with width 2 give 0x1234.
// Nothing is bounds-checked here: the caller must know that at + width lies within b, and width
// must not exceed 4.
uint32_t Get(std::span<const uint8_t> b, size_t at, size_t width) {
    uint32_t v = 0;
    for (size_t i = 0; i < width; ++i)
        v = (v << 8) | b[at + i];
    return v;
}

// Writes the low `width` bytes of v, highest first; anything above them is dropped.
void Put(std::vector<uint8_t>& out, uint32_t v, size_t width) {
    for (size_t i = width; i-- > 0;)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Overwrites four bytes that must already be in out, for an offset known only after its header
// field was written.
void PutAt(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(v >> (8 * (3 - i)));
}

// The deleted flag decides what the low four bits mean: dirty with category 3 gives 0x43, deleted
// and archived gives 0x88. A deleted record therefore loses its category in the file, and an
// archived bit on a live record is masked off, or it would read back as category 8.
uint8_t FileAttributes(const PdbRecord& r) {
    const uint8_t flags = r.attributes & 0xF0;
    if (flags & kPdbRecordDeleted)
        return flags | (r.attributes & kPdbRecordArchived);
    return flags | (r.category & 0x0F);
}

}  // namespace

int PdbDatabase::FindRecord(uint32_t id) const {
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].id == id)
            return static_cast<int>(i);
    return -1;
}

uint32_t PdbDatabase::NewRecordId() {
    for (uint32_t tries = 0; tries < 0xFFFFFF; ++tries) {
        // The modulo brings any 32-bit seed from a file into range and wraps it: 0xFFFFFE gives
        // 0xFFFFFF, and that gives 1. The result is never 0, and the loop bound lets each id be
        // tried once.
        uniqueIdSeed = (uniqueIdSeed % 0xFFFFFF) + 1;
        if (FindRecord(uniqueIdSeed) < 0)
            return uniqueIdSeed;
    }
    return 0;
}

bool ReadPdb(std::span<const uint8_t> bytes, PdbDatabase& out, std::string& error) {
    if (bytes.size() < kHeaderSize) {
        error = "shorter than a database header";
        return false;
    }
    // Filled aside and moved to out at the very end, so a refused file leaves the caller's
    // database as it was.
    PdbDatabase db;
    // A name field without a zero byte is taken whole, all 32 bytes.
    const auto nameEnd = std::find(bytes.begin(), bytes.begin() + 32, uint8_t{0});
    db.name.assign(bytes.begin(), nameEnd);
    db.attributes = static_cast<uint16_t>(Get(bytes, 32, 2));
    db.version = static_cast<uint16_t>(Get(bytes, 34, 2));
    db.creationDate = Get(bytes, 36, 4);
    db.modificationDate = Get(bytes, 40, 4);
    db.lastBackupDate = Get(bytes, 44, 4);
    db.modificationNumber = Get(bytes, 48, 4);
    const uint32_t appInfoOffset = Get(bytes, 52, 4);
    const uint32_t sortInfoOffset = Get(bytes, 56, 4);
    db.type = Get(bytes, 60, 4);
    db.creator = Get(bytes, 64, 4);
    db.uniqueIdSeed = Get(bytes, 68, 4);
    if (Get(bytes, 72, 4) != 0) {
        error = "chained record lists are not supported";
        return false;
    }
    const size_t count = Get(bytes, 76, 2);
    const size_t entriesEnd = kHeaderSize + count * kEntrySize;
    // Must come before the loop, which reads the entries without bounds checks of its own.
    if (entriesEnd > bytes.size()) {
        error = "record entries run past the end of the file";
        return false;
    }
    std::vector<size_t> offsets(count);
    db.records.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t at = kHeaderSize + i * kEntrySize;
        offsets[i] = Get(bytes, at, 4);
        const uint8_t attr = bytes[at + 4];
        PdbRecord& r = db.records[i];
        r.id = Get(bytes, at + 5, 3);
        r.attributes = attr & 0xF0;
        if (attr & kPdbRecordDeleted)
            r.attributes |= attr & kPdbRecordArchived;
        else
            r.category = attr & 0x0F;
        // Equal neighbours are allowed and make an empty record, as does a last offset at the end
        // of the file. The rising order keeps each record's end at or after its start when the
        // data is cut out below.
        if (offsets[i] < entriesEnd || offsets[i] > bytes.size() ||
            (i > 0 && offsets[i] < offsets[i - 1])) {
            error = "record " + std::to_string(i) + " has an offset outside its place";
            return false;
        }
    }
    const size_t firstData = count ? offsets[0] : bytes.size();
    // The application block, then the sort block, both before the first record; each runs
    // up to the next one.
    const size_t sortEnd = firstData;
    // This may be an unchecked number from the file; the sort block's check bounds it before the
    // application block is copied up to it, so the two checks must stay in this order.
    const size_t appEnd = sortInfoOffset != 0 ? sortInfoOffset : firstData;
    if (sortInfoOffset != 0) {
        if (sortInfoOffset < entriesEnd || sortInfoOffset > firstData ||
            (appInfoOffset != 0 && sortInfoOffset < appInfoOffset)) {
            error = "the sort block lies outside its place";
            return false;
        }
        db.sortInfo.assign(bytes.begin() + sortInfoOffset, bytes.begin() + sortEnd);
    }
    if (appInfoOffset != 0) {
        if (appInfoOffset < entriesEnd || appInfoOffset > appEnd) {
            error = "the application block lies outside its place";
            return false;
        }
        db.appInfo.assign(bytes.begin() + appInfoOffset, bytes.begin() + appEnd);
    }
    for (size_t i = 0; i < count; ++i) {
        const size_t end = i + 1 < count ? offsets[i + 1] : bytes.size();
        db.records[i].data.assign(bytes.begin() + offsets[i], bytes.begin() + end);
    }
    out = std::move(db);
    return true;
}

std::vector<uint8_t> WritePdb(const PdbDatabase& db) {
    // At most 31 of these 32 bytes receive the name, which leaves a closing zero.
    std::vector<uint8_t> out(32, 0);
    std::copy_n(db.name.begin(), std::min(db.name.size(), PdbDatabase::kMaxNameLength),
                out.begin());
    Put(out, uint32_t{db.attributes}, 2);
    Put(out, uint32_t{db.version}, 2);
    Put(out, db.creationDate, 4);
    Put(out, db.modificationDate, 4);
    Put(out, db.lastBackupDate, 4);
    Put(out, db.modificationNumber, 4);
    Put(out, 0u, 4);  // application block offset, set below
    Put(out, 0u, 4);  // sort block offset, set below
    Put(out, db.type, 4);
    Put(out, db.creator, 4);
    Put(out, db.uniqueIdSeed, 4);
    Put(out, 0u, 4);
    // The count field has two bytes. The same capped count drives both record loops, so entries
    // and data stay paired.
    const size_t count = std::min(db.records.size(), PdbDatabase::kMaxRecords);
    Put(out, static_cast<uint32_t>(count), 2);
    // With two records this starts at 78 + 16 + 2 = 96; a two-byte application block then puts the
    // first record's data at 98.
    size_t offset = kHeaderSize + count * kEntrySize + kGapSize;
    // An empty block keeps the offset 0, which ReadPdb takes as absent.
    if (!db.appInfo.empty()) {
        PutAt(out, 52, static_cast<uint32_t>(offset));
        offset += db.appInfo.size();
    }
    if (!db.sortInfo.empty()) {
        PutAt(out, 56, static_cast<uint32_t>(offset));
        offset += db.sortInfo.size();
    }
    for (size_t i = 0; i < count; ++i) {
        const PdbRecord& r = db.records[i];
        Put(out, static_cast<uint32_t>(offset), 4);
        out.push_back(FileAttributes(r));
        Put(out, r.id & 0xFFFFFF, 3);
        offset += r.data.size();
    }
    Put(out, 0u, kGapSize);
    out.insert(out.end(), db.appInfo.begin(), db.appInfo.end());
    out.insert(out.end(), db.sortInfo.begin(), db.sortInfo.end());
    for (size_t i = 0; i < count; ++i)
        out.insert(out.end(), db.records[i].data.begin(), db.records[i].data.end());
    return out;
}
