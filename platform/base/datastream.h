// DataStream: a binary stream of bytes with numbers in little-endian order, a version number
// that writers and readers of a format set and test, and a sticky status.
//
// Reading past the end, or a failing write, sets the status and the operation yields zero bytes
// (numbers read as 0); the status stays set until ResetStatus(), so a reader can run through a
// whole record and check once at the end. The first failure is the one kept.
//
//   MemoryStream s;
//   s.SetVersion(5050);
//   s.WriteUInt16(7);
//   s.Seek(0);
//   uint16_t n = s.ReadUInt16();   // 7
//   if (!s.IsOk()) ...             // truncated input
//
// Concrete streams implement the raw byte transfer (DoRead, DoWrite) and positioning; a
// transforming mode (for example scrambling) can be added by a derived stream that filters the
// bytes there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

enum class StreamStatus : uint8_t {
    kOk = 0,
    kEndOfData,      // a read wanted more bytes than remained
    kWriteError,     // the medium refused bytes
    kLimitExceeded,  // a count does not fit its field (for example a string of over 65,535 bytes)
    kInvalidData,    // a reader found bytes that do not form a valid value
};

class DataStream {
  public:
    DataStream() = default;
    DataStream(const DataStream&) = delete;
    DataStream& operator=(const DataStream&) = delete;
    virtual ~DataStream() = default;

    uint32_t Version() const { return version_; }
    void SetVersion(uint32_t version) { version_ = version; }

    StreamStatus Status() const { return status_; }
    bool IsOk() const { return status_ == StreamStatus::kOk; }
    // Records a failure unless an earlier one is already recorded.
    void SetError(StreamStatus status);
    void ResetStatus() { status_ = StreamStatus::kOk; }

    // Raw bytes. Write returns the number written; Read the number read, the rest of `data`
    // being zero-filled. A short transfer sets the status. A number that cannot be read whole
    // reads as 0.
    size_t Write(const void* data, size_t size) {
        if (appendSink_ && size != 0 && appendSink_->capacity() - appendSink_->size() >= size) {
            const auto* from = static_cast<const uint8_t*>(data);
            appendSink_->insert(appendSink_->end(), from, from + size);
            return size;
        }
        return WriteSlow(data, size);
    }
    size_t Read(void* data, size_t size) {
        if (size != 0 && size <= static_cast<size_t>(windowEnd_ - window_)) {
            std::memcpy(data, window_, size);
            window_ += size;
            return size;
        }
        return ReadSlow(data, size);
    }

    void WriteUInt8(uint8_t v) { Write(&v, 1); }
    void WriteInt8(int8_t v) { WriteUInt8(static_cast<uint8_t>(v)); }
    void WriteUInt16(uint16_t v) {
        const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
        Write(b, sizeof b);
    }
    void WriteInt16(int16_t v) { WriteUInt16(static_cast<uint16_t>(v)); }
    void WriteUInt32(uint32_t v) {
        const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                              static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
        Write(b, sizeof b);
    }
    void WriteInt32(int32_t v) { WriteUInt32(static_cast<uint32_t>(v)); }
    void WriteDouble(double v);  // IEEE 754 binary64, little-endian

    uint8_t ReadUInt8() { return window_ != windowEnd_ ? *window_++ : ReadUInt8Slow(); }
    int8_t ReadInt8() { return static_cast<int8_t>(ReadUInt8()); }
    uint16_t ReadUInt16() {
        if (windowEnd_ - window_ < 2)
            return ReadUInt16Slow();
        const uint16_t v = static_cast<uint16_t>(window_[0] | window_[1] << 8);
        window_ += 2;
        return v;
    }
    int16_t ReadInt16() { return static_cast<int16_t>(ReadUInt16()); }
    uint32_t ReadUInt32() {
        if (windowEnd_ - window_ < 4)
            return ReadUInt32Slow();
        const uint32_t v =
            static_cast<uint32_t>(window_[0]) | static_cast<uint32_t>(window_[1]) << 8 |
            static_cast<uint32_t>(window_[2]) << 16 | static_cast<uint32_t>(window_[3]) << 24;
        window_ += 4;
        return v;
    }
    int32_t ReadInt32() { return static_cast<int32_t>(ReadUInt32()); }
    double ReadDouble();
    // Bytes that reads can take straight from memory: all that remain for a stream over memory,
    // 0 for others. A reader sizing a list by a count from the bytes bounds it by this.
    size_t BufferedReadBytes() const { return static_cast<size_t>(windowEnd_ - window_); }
    // The next `size` (> 0) bytes where the stream holds them in memory, valid until the
    // stream changes; null when they are not all there (then Read them). Peek leaves the
    // position, ReadInPlace moves it past them.
    const uint8_t* PeekInPlace(size_t size) const {
        return size == 0 || size > static_cast<size_t>(windowEnd_ - window_) ? nullptr : window_;
    }
    const uint8_t* ReadInPlace(size_t size) {
        const uint8_t* at = PeekInPlace(size);
        if (at)
            window_ += size;
        return at;
    }

    // The stream's own 8-bit string form: a 16-bit byte count, then the bytes. A text of more
    // than 65,535 bytes is refused (kLimitExceeded, nothing written). A count that runs past the
    // end reads what there is and sets kEndOfData.
    void WriteNarrowString(std::string_view text);
    std::string ReadNarrowString();

    // Byte offset from the start, and moving it. Seek fails (false) beyond the end.
    virtual uint64_t Position() const = 0;
    virtual bool Seek(uint64_t position) = 0;

  protected:
    // Transfer up to `size` bytes at the position and advance it; return the count moved.
    virtual size_t DoRead(void* data, size_t size) = 0;
    virtual size_t DoWrite(const void* data, size_t size) = 0;

    // A stream that holds its bytes in memory hands readers the bytes from its position on, so
    // that a read takes them without a call: the window stays valid until the stream changes
    // its bytes or position, and the stream counts what was taken (ReadWindowTaken) into its
    // position before it does anything else.
    void SetReadWindow(const uint8_t* begin, const uint8_t* end) {
        window_ = windowStart_ = begin;
        windowEnd_ = end;
    }
    size_t ReadWindowTaken() const { return static_cast<size_t>(window_ - windowStart_); }
    // A stream over a byte vector whose position is its end lets writes that fit its capacity
    // append to the vector straight, without a DoWrite call; null while writes must go through
    // DoWrite (which also grows the vector).
    void SetAppendSink(std::vector<uint8_t>* sink) { appendSink_ = sink; }

  private:
    size_t WriteSlow(const void* data, size_t size);
    size_t ReadSlow(void* data, size_t size);
    uint8_t ReadUInt8Slow();
    uint16_t ReadUInt16Slow();
    uint32_t ReadUInt32Slow();

    const uint8_t* window_ = nullptr;
    const uint8_t* windowStart_ = nullptr;
    const uint8_t* windowEnd_ = nullptr;
    std::vector<uint8_t>* appendSink_ = nullptr;
    uint32_t version_ = 0;
    StreamStatus status_ = StreamStatus::kOk;
};
