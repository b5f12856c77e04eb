/*
 * Measures a stream by trying positions and reads it line by line through a fixed buffer. The
 * reader measures the end once at construction; ReadLine takes from the buffer and calls Fill when
 * it runs out. Fill reads ahead from the stream's own position, so nobody else may move the stream
 * between calls.
 */
#include "exchange/streamtext/streamtext.h"

#include <algorithm>
#include <cstring>

uint64_t TwStreamEnd(DataStream& stream) {
    const uint64_t start = stream.Position();
    // Grow a step until a position fails, then halve the gap between the last good one and
    // the first bad one.
    uint64_t good = start;
    uint64_t step = 4096;
    uint64_t bad = 0;
    for (;;) {
        const uint64_t probe = good + step;
        // A sum that wraps past 64 bits also ends the growth, with the largest value as the bad
        // position.
        if (probe < good || !stream.Seek(probe)) {
            bad = probe < good ? UINT64_MAX : probe;
            break;
        }
        good = probe;
        // The limit keeps the step itself from overflowing to zero.
        if (step < (uint64_t{1} << 62))
            step *= 2;
    }
    while (bad - good > 1) {
        const uint64_t middle = good + (bad - good) / 2;
        if (stream.Seek(middle))
            good = middle;
        else
            bad = middle;
    }
    stream.Seek(start);
    return good;
}

TwStreamLineReader::TwStreamLineReader(DataStream& stream)
    : stream_(stream), end_(TwStreamEnd(stream)) {}

bool TwStreamLineReader::Fill() {
    const uint64_t position = stream_.Position();
    if (position >= end_)
        return false;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buffer_, end_ - position));
    length_ = stream_.Read(buffer_, want);
    next_ = 0;
    return length_ > 0;
}

bool TwStreamLineReader::ReadLine(std::string& line) {
    line.clear();
    // Tells an empty line (true) from the end (false), and lets a last line without '\n' through.
    bool any = false;
    for (;;) {
        if (next_ == length_ && !Fill())
            return any;
        any = true;
        const char* start = buffer_ + next_;
        const size_t left = length_ - next_;
        const void* lf = std::memchr(start, '\n', left);
        const size_t take = lf ? static_cast<size_t>(static_cast<const char*>(lf) - start) : left;
        // An overlong line is cut at kMaxLineLength; its rest is still consumed, so the next call
        // starts on the next line.
        if (line.size() < kMaxLineLength)
            line.append(start, std::min(take, kMaxLineLength - line.size()));
        next_ += take;
        if (lf) {
            ++next_;
            return true;
        }
    }
}

void TwStreamLineReader::Rewind() {
    stream_.Seek(0);
    // Equal values mark the buffer as empty, so the next ReadLine fills it afresh.
    length_ = next_ = 0;
    end_ = TwStreamEnd(stream_);
}
