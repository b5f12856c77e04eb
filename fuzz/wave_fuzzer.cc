// Sound files for the alarms come from the user's disk: the WAVE reader must refuse or read
// any bytes without reading past them.
#include <cstddef>
#include <cstdint>

#include "platform/win/uiwave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UiSoundData sound;
    if (UiReadWave(data, size, sound)) {
        size_t frame = sound.channels * (sound.bitsPerSample / 8u);
        if (frame == 0 || sound.samples.size() % frame != 0 || sound.samples.size() > size)
            __builtin_trap();
    }
    return 0;
}
