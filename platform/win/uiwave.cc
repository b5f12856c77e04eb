/*
 * Walks the chunks of a WAVE image in memory from offset 12 and stops at the first data chunk. The
 * result is built in a local and moved out only on success, so a failed read leaves the caller's
 * object as it was. The format chunk must precede the data; unknown chunks are skipped.
 */
#include "platform/win/uiwave.h"

#include <string_view>
#include <utility>

namespace {

uint32_t Le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

bool UiReadWave(const uint8_t* data, size_t size, UiSoundData& out) {
    if (size < 12 || std::string_view(reinterpret_cast<const char*>(data), 4) != "RIFF" ||
        std::string_view(reinterpret_cast<const char*>(data + 8), 4) != "WAVE")
        return false;
    UiSoundData wave;
    bool haveFormat = false;
    size_t at = 12;
    // `at` never exceeds `size` here, so the unsigned subtraction cannot wrap; the check after the
    // padding step keeps that true.
    while (size - at >= 8) {
        std::string_view id(reinterpret_cast<const char*>(data + at), 4);
        uint32_t length = Le32(data + at + 4);
        at += 8;
        if (length > size - at)
            return false;  // a chunk that runs past the end: damaged
        const uint8_t* chunk = data + at;
        if (id == "fmt ") {
            if (length < 16 || Le16(chunk) != 1)  // PCM only
                return false;
            wave.channels = Le16(chunk + 2);
            wave.sampleRate = Le32(chunk + 4);
            wave.bitsPerSample = Le16(chunk + 14);
            if (wave.channels < 1 || wave.channels > 2 || wave.sampleRate < 1000 ||
                wave.sampleRate > 192000 || (wave.bitsPerSample != 8 && wave.bitsPerSample != 16))
                return false;
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat)
                return false;
            size_t frame = wave.channels * (wave.bitsPerSample / 8u);
            // A partial last frame is dropped: 16-bit stereo has 4-byte frames, so 10 bytes of
            // data yield 8.
            wave.samples.assign(chunk, chunk + length / frame * frame);
            out = std::move(wave);
            return true;
        }
        at += length + (length & 1);  // chunks are padded to even sizes
        if (at > size)
            return false;
    }
    return false;
}
