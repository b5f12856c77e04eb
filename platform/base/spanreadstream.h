// SpanReadStream: a read-only DataStream over bytes it does not own, which must outlive it.
// It reads them in place, where MemoryStream would first copy them; writing fails.
//
//   SpanReadStream in(bytes);          // positioned at the start, nothing copied
//   in.ReadUInt32();
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/base/datastream.h"

class SpanReadStream final : public DataStream {
  public:
    explicit SpanReadStream(std::span<const uint8_t> bytes);

    uint64_t Position() const override { return position_ + ReadWindowTaken(); }
    bool Seek(uint64_t position) override;

  protected:
    size_t DoRead(void* data, size_t size) override;
    size_t DoWrite(const void* data, size_t size) override;

  private:
    void TakeWindow() { position_ += ReadWindowTaken(); }
    void OpenWindow() { SetReadWindow(bytes_.data() + position_, bytes_.data() + bytes_.size()); }

    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
};
