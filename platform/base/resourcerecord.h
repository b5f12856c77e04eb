// ResourceRecord: one open record and its read position (the "current record" readers walk
// through), and ResourceReader, bounds-checked reading at offsets from that position.
//
// Numbers are little-endian 16-bit words; a 32-bit size is two words, high word first; a string
// is 8-bit text ending in a zero byte, padded with one more zero to an even length. Every read
// that would pass the end of the record throws ResourceError, so a damaged record is refused
// and never read past.
//
//   ResourceRecord record(id);
//   ResourceReader in(record);
//   uint16_t flags = in.Word(0);
//   auto name = in.String(2);         // name.text, name.size (padded)
//   record.Advance(2 + name.size);
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/base/resourceid.h"

class ResourceRecord {
  public:
    // Opens the record `id` names; throws ResourceError when it is missing or malformed.
    explicit ResourceRecord(const ResourceId& id);
    ResourceRecord(const ResourceRecord&) = delete;
    ResourceRecord& operator=(const ResourceRecord&) = delete;

    const ResourceHeader& Header() const { return header_; }
    bool IsOpen() const { return open_; }
    // The bytes from the read position to the end of the record (none once released).
    std::span<const uint8_t> Remaining() const;
    size_t Position() const { return position_; }
    // Moves the read position on; throws when that passes the end.
    void Advance(size_t bytes);
    // Done with the record: nothing more may be read from it.
    void Release() { open_ = false; }

  private:
    std::span<const uint8_t> bytes_;  // the whole record, header included
    ResourceHeader header_;
    size_t position_ = 0;
    bool open_ = true;
};

class ResourceReader {
  public:
    explicit ResourceReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    explicit ResourceReader(const ResourceRecord& record) : bytes_(record.Remaining()) {}

    struct String {
        std::string_view text;  // without the terminating zero
        size_t size = 0;        // bytes taken, padding included
    };

    size_t Size() const { return bytes_.size(); }
    uint8_t Byte(size_t offset) const;
    uint16_t Word(size_t offset) const;
    // A 32-bit size stored as high word, then low word.
    uint32_t Size32(size_t offset) const;
    String ReadString(size_t offset) const;
    // The nested record starting at `offset`, as long as its header says.
    std::span<const uint8_t> Nested(size_t offset) const;

  private:
    void Need(size_t offset, size_t count) const;
    std::span<const uint8_t> bytes_;
};
