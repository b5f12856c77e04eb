// ZepStream: the byte stream one call is marshalled into and read from. It reads the bytes
// that arrived (bounded: every read checks what remains) and collects the bytes to send. A
// failed read marks the stream failed; the runtime then treats the whole frame as malformed.
// A stream may read a frame body that is still arriving (ZepArrival): a read then waits for
// the bytes it needs, and the values of a call are read whole only once the frame is.
//
// MarshalValues / UnmarshalValues walk a parameter table and write or read the entries whose
// direction bit says so (kZepWrite when marshalling, kZepRead when unmarshalling). Numbers are
// little-endian; 16-bit values travel in 2 bytes, booleans in 1, strings as a 32-bit byte count
// and the bytes, sequences as a 32-bit count and the elements.
//
//   ZepStream out;
//   void* values[] = {&name};
//   pzep::MarshalValues(out, values, kTable, 1);
//   ZepStream in(out.Output());
//   pzep::UnmarshalValues(in, values, kTable, 1);
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/zep/zepbody.h"
#include "platform/zep/zepvalues.h"

class ZepConnection;
struct ZepIncomingCall;

class ZepStream {
  public:
    // Writing only, outside any connection.
    ZepStream() = default;
    // Reading `input` (and writing), outside any connection.
    explicit ZepStream(std::span<const uint8_t> input) : input_(input), ready_(input.size()) {}
    ZepStream(ZepConnection* connection, std::span<const uint8_t> input)
        : input_(input), ready_(input.size()), connection_(connection) {}
    // Reading `input`, which starts `offset` bytes into a body that is still arriving.
    ZepStream(ZepConnection* connection, std::span<const uint8_t> input, ZepArrival* arrival,
              size_t offset);

    ZepConnection* Connection() const { return connection_; }
    // The incoming call this stream serves, or null.
    ZepIncomingCall* Call() const { return call_; }
    void SetCall(ZepIncomingCall* call) { call_ = call; }

    bool Failed() const { return failed_; }
    void Fail() { failed_ = true; }
    size_t Remaining() const { return input_.size() - position_; }

    void WriteU8(uint8_t v) { output_.push_back(v); }
    void WriteU16(uint16_t v);
    void WriteU32(uint32_t v);
    void WriteU64(uint64_t v);
    void WriteBytes(std::span<const uint8_t> bytes);
    void WriteString(std::string_view text);  // 32-bit count, then the bytes

    // False, and the stream failed, when too few bytes remain. Inline: a batch reads several
    // of them per entry.
    bool ReadU8(uint8_t& v) {
        std::span<const uint8_t> b;
        if (!ReadBytes(1, b))
            return false;
        v = b[0];
        return true;
    }
    bool ReadU16(uint16_t& v) {
        std::span<const uint8_t> b;
        if (!ReadBytes(2, b))
            return false;
        v = static_cast<uint16_t>(b[0] | (b[1] << 8));
        return true;
    }
    bool ReadU32(uint32_t& v) {
        std::span<const uint8_t> b;
        if (!ReadBytes(4, b))
            return false;
        v = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
        return true;
    }
    bool ReadU64(uint64_t& v);
    bool ReadBytes(size_t count, std::span<const uint8_t>& out) {
        if (failed_ || count > ready_ - position_) [[unlikely]] {
            if (!AwaitBytes(count))
                return false;
        }
        out = input_.subspan(position_, count);
        position_ += count;
        return true;
    }
    // The bytes not read yet that are there, for a reader that walks them itself and then
    // consumes what it took with ReadBytes (or fails the stream). Fewer than Remaining() while
    // the input still arrives: AwaitUnread waits until `count` are there (or none more come).
    std::span<const uint8_t> Unread() const {
        return input_.subspan(position_, ready_ - position_);
    }
    std::span<const uint8_t> AwaitUnread(size_t count);
    // Waits for the rest of an arriving input; false (and failed) when it did not all come.
    bool AwaitWhole();
    // The same, leaving the stream's state alone: whether all of the input is there.
    bool CameWhole() { return AwaitUnread(Remaining()).size() == Remaining(); }
    // Reads of values nest (a record's members read as values too); true for the outermost.
    bool EnterValues() { return valueDepth_++ == 0; }
    void LeaveValues() { --valueDepth_; }
    bool ReadString(std::string_view& out) {
        uint32_t length = 0;
        std::span<const uint8_t> b;
        if (!ReadU32(length) || !ReadBytes(length, b))
            return false;
        out = std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
        return true;
    }

    std::vector<uint8_t>& Output() { return output_; }
    const std::vector<uint8_t>& Output() const { return output_; }

  private:
    // The slow side of a read: a failed stream, too few bytes, or bytes still to arrive.
    bool AwaitBytes(size_t count);

    std::span<const uint8_t> input_;
    size_t ready_ = 0;  // bytes of input_ that are there
    size_t position_ = 0;
    ZepArrival* arrival_ = nullptr;
    size_t arrivalOffset_ = 0;
    int valueDepth_ = 0;
    std::vector<uint8_t> output_;
    ZepConnection* connection_ = nullptr;
    ZepIncomingCall* call_ = nullptr;
    bool failed_ = false;
};

namespace pzep {

// Writes every entry with kZepWrite set.
void MarshalValues(ZepStream& stream, void* const* values, const ZepParamDescriptor* table,
                   uint32_t count);
// Reads every entry with kZepRead set into values made beforehand (sequences with their element
// type). False when the bytes do not hold them.
bool UnmarshalValues(ZepStream& stream, void* const* values, const ZepParamDescriptor* table,
                     uint32_t count);

// One value of a type record (used for sequence elements and by marshal functions).
void MarshalValue(ZepStream& stream, void* value, uint32_t typeCode, ZepMarshalFunction marshal,
                  int mode);

}  // namespace pzep
