// Text reading over a platform DataStream for the exchange readers: where the stream ends, and
// a reader of lines that holds at most one bounded line at a time.
//
// DataStream marks a read past its end as a failure (kEndOfData) that stays on the caller's
// stream. The readers here measure the end once and never read beyond it, so an import that
// runs to the end of a file leaves the stream's status as it found it.
//
//   TwStreamLineReader lines(stream);
//   std::string line;
//   while (lines.ReadLine(line)) ...   // each line without its LF
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/datastream.h"

// The offset of the stream's end, found by positioning (Seek fails beyond the end); the
// position is restored.
uint64_t TwStreamEnd(DataStream& stream);

class TwStreamLineReader {
  public:
    // Lines longer than this keep their first kMaxLineLength bytes; the rest is skipped.
    static constexpr size_t kMaxLineLength = 65535;

    // Reads from the stream's current position to its end as measured now.
    explicit TwStreamLineReader(DataStream& stream);

    // The next line without its LF (a CR before it stays); false at the end of the input.
    // A last line without LF is returned too.
    bool ReadLine(std::string& line);
    // Back to the start of the stream (position 0), measuring the end again.
    void Rewind();

  private:
    bool Fill();

    DataStream& stream_;
    uint64_t end_;
    char buffer_[4096];
    size_t length_ = 0;
    size_t next_ = 0;
};
