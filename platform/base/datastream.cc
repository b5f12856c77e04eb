/*
 * Handles the transfers that the inline calls in the header cannot serve from the read window or
 * the append sink. These go on to the virtual DoRead and DoWrite, and a short count becomes the
 * sticky status. Doubles and strings are built on the same Read and Write, so they inherit that
 * handling.
 */
#include "platform/base/datastream.h"

#include <bit>
#include <cstring>

void DataStream::SetError(StreamStatus status) {
    if (status_ == StreamStatus::kOk)
        status_ = status;
}

size_t DataStream::WriteSlow(const void* data, size_t size) {
    if (size == 0)
        return 0;
    const size_t n = DoWrite(data, size);
    if (n < size)
        SetError(StreamStatus::kWriteError);
    return n;
}

size_t DataStream::ReadSlow(void* data, size_t size) {
    if (size == 0)
        return 0;
    const size_t n = DoRead(data, size);
    if (n < size) {
        // Callers may use the whole buffer after a short read, so the tail must not stay
        // uninitialized.
        std::memset(static_cast<unsigned char*>(data) + n, 0, size - n);
        SetError(StreamStatus::kEndOfData);
    }
    return n;
}

void DataStream::WriteDouble(double v) {
    const auto bits = std::bit_cast<uint64_t>(v);
    uint8_t b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<uint8_t>(bits >> (8 * i));
    Write(b, sizeof b);
}

uint8_t DataStream::ReadUInt8Slow() {
    uint8_t b = 0;
    Read(&b, 1);
    return b;
}

uint16_t DataStream::ReadUInt16Slow() {
    uint8_t b[2];
    // With only the byte 07 left, the zero fill would yield 7; testing the count turns a partial
    // number into 0.
    if (Read(b, sizeof b) < sizeof b)
        return 0;
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint32_t DataStream::ReadUInt32Slow() {
    uint8_t b[4];
    if (Read(b, sizeof b) < sizeof b)
        return 0;
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

double DataStream::ReadDouble() {
    uint8_t b[8];
    if (Read(b, sizeof b) < sizeof b)
        return 0.0;
    uint64_t bits = 0;
    // Starts at the highest byte so that b[0] ends up lowest, mirroring WriteDouble.
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | b[i];
    return std::bit_cast<double>(bits);
}

void DataStream::WriteNarrowString(std::string_view text) {
    // Tested before the count goes out, since 65,536 would be cut to a count of 0.
    if (text.size() > 0xFFFF) {
        SetError(StreamStatus::kLimitExceeded);
        return;
    }
    WriteUInt16(static_cast<uint16_t>(text.size()));
    Write(text.data(), text.size());
}

std::string DataStream::ReadNarrowString() {
    const uint16_t n = ReadUInt16();
    std::string text(n, '\0');
    // Keeps only the bytes that arrived: a count of 10 with 4 bytes left gives 4 characters.
    text.resize(Read(text.data(), n));
    return text;
}
