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
#include <string>
#include <string_view>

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
    size_t Write(const void* data, size_t size);
    size_t Read(void* data, size_t size);

    void WriteUInt8(uint8_t v) { Write(&v, 1); }
    void WriteInt8(int8_t v) { WriteUInt8(static_cast<uint8_t>(v)); }
    void WriteUInt16(uint16_t v);
    void WriteInt16(int16_t v) { WriteUInt16(static_cast<uint16_t>(v)); }
    void WriteUInt32(uint32_t v);
    void WriteInt32(int32_t v) { WriteUInt32(static_cast<uint32_t>(v)); }
    void WriteDouble(double v);  // IEEE 754 binary64, little-endian

    uint8_t ReadUInt8();
    int8_t ReadInt8() { return static_cast<int8_t>(ReadUInt8()); }
    uint16_t ReadUInt16();
    int16_t ReadInt16() { return static_cast<int16_t>(ReadUInt16()); }
    uint32_t ReadUInt32();
    int32_t ReadInt32() { return static_cast<int32_t>(ReadUInt32()); }
    double ReadDouble();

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

  private:
    uint32_t version_ = 0;
    StreamStatus status_ = StreamStatus::kOk;
};
