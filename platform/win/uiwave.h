// Reading PCM WAVE files (RIFF): the format chunk and the samples of the data chunk. Every
// length is checked against the bytes there are; anything but 8- or 16-bit PCM with one or two
// channels is refused.
//
//   UiSoundData sound;
//   if (UiReadWave(bytes.data(), bytes.size(), sound)) ...   // sound.samples, channels, rate
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The samples of a WAVE file, as Load read them.
struct UiSoundData {
    uint16_t channels = 0;
    uint16_t bitsPerSample = 0;  // 8 (unsigned) or 16 (signed, little-endian)
    uint32_t sampleRate = 0;
    std::vector<uint8_t> samples;
};

// Reads a PCM WAVE file from memory; false for anything else or a damaged file.
bool UiReadWave(const uint8_t* data, size_t size, UiSoundData& out);
