// RecordReader and RecordWriter: the bytes of a handheld record, big-endian, read and written
// within their bounds. A read past the end, or a text without its terminating zero, makes the
// reader fail (and every later read yield zeros); a write past the block makes the writer fail.
// Callers check once at the end.
//
//   RecordReader in(record.Data());
//   uint16_t start = in.Get16();
//   std::string title = in.GetText();
//   if (!in.Ok()) ...   // a damaged record
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class RecordReader {
  public:
    explicit RecordReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint8_t Get8();
    uint16_t Get16();
    uint32_t Get32();
    // The text up to its zero byte, which is passed over.
    std::string GetText();
    void Skip(size_t count);

    bool Ok() const { return ok_; }
    size_t Position() const { return position_; }
    size_t Remaining() const { return bytes_.size() - position_; }

  private:
    bool Take(size_t count);

    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
    bool ok_ = true;
};

class RecordWriter {
  public:
    explicit RecordWriter(std::span<uint8_t> block) : block_(block) {}

    void Put8(uint8_t v);
    void Put16(uint16_t v);
    void Put32(uint32_t v);
    // The text and a zero byte.
    void PutText(std::string_view text);
    // Overwrites 4 bytes already written at `at`.
    void Patch32(size_t at, uint32_t v);

    bool Ok() const { return ok_; }
    size_t Size() const { return size_; }

  private:
    bool Room(size_t count);

    std::span<uint8_t> block_;
    size_t size_ = 0;
    bool ok_ = true;
};
