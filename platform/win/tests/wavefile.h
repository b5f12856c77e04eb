// Builds small PCM WAVE files for the sound tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace soundtest {

// WAVE numbers are little-endian: 0x01020304 is written as 04 03 02 01.
inline void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void Put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

// A WAVE file of `frames` frames of a square wave.
inline std::string Wave(uint16_t channels, uint16_t bits, uint32_t rate, uint32_t frames,
                        uint16_t format = 1) {
    // The samples are built first because two header fields depend on their size.
    std::string samples;
    for (uint32_t f = 0; f < frames; ++f)
        for (uint16_t c = 0; c < channels; ++c) {
            // Frames 0 to 9 are low and 10 to 19 high, so one period is 20 frames.
            bool high = (f / 10) % 2;
            if (bits == 8)
                samples += static_cast<char>(high ? 0xC0 : 0x40);
            else
                Put16(samples, high ? 0x2000 : 0xE000);
        }
    std::string out = "RIFF";
    // The 36 bytes are WAVE (4), the format chunk (8 + 16) and the data chunk's header (8).
    Put32(out, static_cast<uint32_t>(36 + samples.size()));
    out += "WAVEfmt ";
    Put32(out, 16);
    Put16(out, format);
    Put16(out, channels);
    Put32(out, rate);
    Put32(out, rate * channels * bits / 8);
    Put16(out, static_cast<uint16_t>(channels * bits / 8));
    Put16(out, bits);
    out += "data";
    Put32(out, static_cast<uint32_t>(samples.size()));
    return out + samples;
}

inline std::filesystem::path WriteFile(const std::filesystem::path& path,
                                       const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the file is written out before
    // the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

}  // namespace soundtest
