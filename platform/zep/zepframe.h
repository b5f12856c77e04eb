// The frames of the wire protocol. Every frame is a 32-bit little-endian body length followed
// by the body; the body starts with the frame kind:
//
//   Call, OneWay  request id (32), chain (64), object number (32), method index (16), arguments
//   Reply         request id (32), out values and result
//   Exception     request id (32), dotted exception type name (string), exception members
//   Release       object number (32), count (32): the sender dropped `count` references
//   Resolve       request id (32), chain (64), interface identifier (16 bytes), name (string)
//
// The chain names the thread of control a call belongs to: a call that arrives while a thread
// of the same chain waits here for a reply is served by that thread, so call-backs reach a
// caller that is blocked in a call. The body length is bounded by the connection's setting.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/zep/zepstream.h"
#include "platform/zep/zepvalues.h"

enum class ZepFrameKind : uint8_t {
    kCall = 1,
    kOneWay = 2,
    kReply = 3,
    kException = 4,
    kRelease = 5,
    kResolve = 6,
};

struct ZepFrame {
    ZepFrameKind kind = ZepFrameKind::kCall;
    uint32_t requestId = 0;
    uint64_t chain = 0;
    uint32_t objectNumber = 0;
    uint16_t methodIndex = 0;
    uint32_t count = 0;
    ZepUik uik{};
    std::string_view name = {};             // exception type or resolved name
    std::span<const uint8_t> payload = {};  // values after the header
};

inline constexpr size_t kZepFrameLengthBytes = 4;

namespace pzep {

// Decodes one frame body (without its length word); false for a malformed body. The views
// point into `body`.
bool DecodeFrame(std::span<const uint8_t> body, ZepFrame& out);

// Starts a frame in `stream`'s output: a length placeholder and the header of `frame` (its
// payload is not copied; marshal the values after this). FinishFrame fills in the length.
void BeginFrame(ZepStream& stream, const ZepFrame& frame);
void FinishFrame(std::vector<uint8_t>& bytes);

// Lends the stream this thread's frame storage for as long as it lives: the buffer of a large
// frame is kept for the thread's next frame instead of freed, so that a run of large calls or
// replies is written into memory that is mapped and likely still in cache, not into a fresh
// mapping each time. A thread keeps one buffer of 64 KiB to 4 MiB. The stream's output must be
// empty when lent to.
class FrameStorage {
  public:
    explicit FrameStorage(ZepStream& stream);
    ~FrameStorage();
    FrameStorage(const FrameStorage&) = delete;
    FrameStorage& operator=(const FrameStorage&) = delete;

    static constexpr size_t kSmallestKept = 64u << 10;
    static constexpr size_t kLargestKept = 4u << 20;

  private:
    ZepStream& stream_;
};

}  // namespace pzep
