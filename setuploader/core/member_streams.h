// The two ends every member decoder works between: MemberInput reads the compressed bytes of one
// member (bounded by its compressed size, buffered, LSB-first bits for the legacy methods), and
// MemberOutput takes the decoded bytes, keeps the history window for back-references, counts the
// CRC-32 and stops at the member's stated size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "setuploader/core/file_io.h"

namespace kickoff {

class MemberInput {
  public:
    MemberInput(File& file, uint64_t start, uint64_t length);
    // Next byte, or -1 at the end of the member's data (or on a read error).
    int NextByte();
    // Up to size bytes; returns how many.
    size_t ReadBlock(uint8_t* data, size_t size);
    // The next n bits (n <= 24), least significant first; -1 when the data ends first.
    int32_t Bits(int n);
    bool failed() const { return failed_; }

  private:
    bool Fill();
    File& file_;
    uint64_t next_;
    uint64_t remaining_;
    std::vector<uint8_t> buffer_;
    size_t bufferPos_ = 0;
    size_t bufferEnd_ = 0;
    uint32_t bitBuffer_ = 0;
    int bitCount_ = 0;
    bool failed_ = false;
};

class MemberOutput {
  public:
    MemberOutput(ByteSink& sink, uint64_t expectedSize);
    // False once the stated size is reached or the sink failed: the decoder stops.
    bool WantsMore() const { return total_ < expected_ && !failed_; }
    void Put(uint8_t byte);
    // Copies length bytes from distance back (1 = the last byte); history before the start of
    // the member reads as zeros.
    void CopyBack(uint32_t distance, uint32_t length);
    // Appends bytes; more than the stated size marks the output as overlong.
    void Append(const uint8_t* data, size_t size);
    // Writes what is pending; true when the sink took every byte.
    bool Flush();
    uint64_t total() const { return total_; }
    uint32_t crc() const { return crc_; }
    bool overlong() const { return overlong_; }
    bool failed() const { return failed_; }

    static constexpr uint32_t kWindowSize = 32768;

  private:
    ByteSink& sink_;
    uint64_t expected_;
    uint64_t total_ = 0;
    uint32_t crc_ = 0;
    std::vector<uint8_t> window_;
    uint32_t pos_ = 0;
    uint32_t flushed_ = 0;
    bool overlong_ = false;
    bool failed_ = false;
};

}  // namespace kickoff
