/*
 * Translates between frame structures and their bytes, and recycles the buffers frames are built
 * in. A sender calls BeginFrame, appends the payload to the same stream, then calls FinishFrame,
 * which fills in the length left open at the start. DecodeFrame takes the body without that length
 * prefix and must read fields in the order BeginFrame writes them. Each thread keeps at most one
 * spare buffer, lent to a stream through FrameStorage.
 */
#include "platform/zep/zepframe.h"

#include <cstring>

namespace pzep {

bool DecodeFrame(std::span<const uint8_t> body, ZepFrame& out) {
    ZepStream s(body);
    uint8_t kind = 0;
    if (!s.ReadU8(kind))
        return false;
    // Resetting first leaves fields this kind does not carry at their defaults, not at values from
    // an earlier frame.
    out = ZepFrame{};
    out.kind = static_cast<ZepFrameKind>(kind);
    switch (out.kind) {
        case ZepFrameKind::kCall:
        case ZepFrameKind::kOneWay:
            if (!s.ReadU32(out.requestId) || !s.ReadU64(out.chain) ||
                !s.ReadU32(out.objectNumber) || !s.ReadU16(out.methodIndex))
                return false;
            break;
        case ZepFrameKind::kReply:
            if (!s.ReadU32(out.requestId))
                return false;
            break;
        case ZepFrameKind::kException:
            if (!s.ReadU32(out.requestId) || !s.ReadString(out.name))
                return false;
            break;
        case ZepFrameKind::kRelease:
            if (!s.ReadU32(out.objectNumber) || !s.ReadU32(out.count))
                return false;
            // A release has no payload, so trailing bytes make the frame invalid.
            return s.Remaining() == 0;
        case ZepFrameKind::kResolve: {
            std::span<const uint8_t> uik;
            if (!s.ReadU32(out.requestId) || !s.ReadU64(out.chain) || !s.ReadBytes(16, uik) ||
                !s.ReadString(out.name))
                return false;
            std::memcpy(out.uik.bytes, uik.data(), 16);
            return s.Remaining() == 0;
        }
        default:
            return false;
    }
    // The payload is a view into `body`, which must outlive it. A 12-byte reply body has 7 bytes
    // left after kind and request id, so the payload starts at offset 5.
    out.payload = body.subspan(body.size() - s.Remaining());
    return true;
}

void BeginFrame(ZepStream& stream, const ZepFrame& frame) {
    stream.WriteU32(0);
    stream.WriteU8(static_cast<uint8_t>(frame.kind));
    switch (frame.kind) {
        case ZepFrameKind::kCall:
        case ZepFrameKind::kOneWay:
            stream.WriteU32(frame.requestId);
            stream.WriteU64(frame.chain);
            stream.WriteU32(frame.objectNumber);
            stream.WriteU16(frame.methodIndex);
            break;
        case ZepFrameKind::kReply:
            stream.WriteU32(frame.requestId);
            break;
        case ZepFrameKind::kException:
            stream.WriteU32(frame.requestId);
            stream.WriteString(frame.name);
            break;
        case ZepFrameKind::kRelease:
            stream.WriteU32(frame.objectNumber);
            stream.WriteU32(frame.count);
            break;
        case ZepFrameKind::kResolve:
            stream.WriteU32(frame.requestId);
            stream.WriteU64(frame.chain);
            stream.WriteBytes(frame.uik.bytes);
            stream.WriteString(frame.name);
            break;
    }
}

namespace {

// This thread's kept frame storage (empty when none or lent out).
thread_local std::vector<uint8_t> tKeptFrame;

}  // namespace

FrameStorage::FrameStorage(ZepStream& stream) : stream_(stream) {
    // Swapping leaves the thread's slot empty, so a frame built meanwhile starts with its own
    // buffer.
    if (stream_.Output().capacity() == 0)
        stream_.Output().swap(tKeptFrame);
}

FrameStorage::~FrameStorage() {
    std::vector<uint8_t>& bytes = stream_.Output();
    const size_t capacity = bytes.capacity();
    // A frame built while another was lent the storage: the larger buffer is kept.
    if (capacity < kSmallestKept || capacity > kLargestKept || capacity <= tKeptFrame.capacity())
        return;
    // Clearing keeps the capacity but discards the frame, so its bytes must be used before this
    // destructor runs.
    bytes.clear();
    tKeptFrame.swap(bytes);
}

void FinishFrame(std::vector<uint8_t>& bytes) {
    // The length excludes its own prefix and is stored low byte first: a 300-byte body gives 2C 01
    // 00 00. Without the prefix BeginFrame reserves, the subtraction would wrap.
    uint32_t length = static_cast<uint32_t>(bytes.size() - kZepFrameLengthBytes);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(length >> (8 * i));
}

}  // namespace pzep
