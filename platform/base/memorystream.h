// MemoryStream: a DataStream over a growable byte buffer in memory. Writing at the position
// overwrites and extends the buffer; reading stops at its end.
//
//   MemoryStream out;                  // empty, ready to write
//   out.WriteUInt32(5050);
//   MemoryStream in(out.Bytes());      // a copy of the bytes, positioned at the start
//   in.ReadUInt32();                   // 5050
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/base/datastream.h"

class MemoryStream : public DataStream {
  public:
    // An empty stream; `initialCapacity` bytes are reserved and the buffer grows by at least
    // `growBy` bytes when it must.
    explicit MemoryStream(size_t initialCapacity = 512, size_t growBy = 64);
    // A stream holding a copy of `contents`, positioned at the start.
    explicit MemoryStream(std::span<const uint8_t> contents);

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    size_t Size() const { return bytes_.size(); }
    // Moves the buffer out; the stream is empty afterwards.
    std::vector<uint8_t> TakeBytes();
    // Replaces the contents and moves to the start; the version and status stay.
    void SetContents(std::span<const uint8_t> contents);
    // Empties the buffer and moves to the start.
    void Clear();

    uint64_t Position() const override {
        return appending_ ? bytes_.size() : position_ + ReadWindowTaken();
    }
    bool Seek(uint64_t position) override;

  protected:
    size_t DoRead(void* data, size_t size) override;
    size_t DoWrite(const void* data, size_t size) override;

  private:
    // Counts what reads took from the window, or writes appended, into the position.
    void TakeWindow() {
        if (appending_)
            position_ = bytes_.size();
        else
            position_ += ReadWindowTaken();
    }
    // From here on reads take the bytes after the position straight, or, at the end, writes
    // append straight.
    void OpenWindow();

    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
    size_t growBy_;
    bool appending_ = false;  // the position is the end and writes append to bytes_
};
