#include "objectmodel/classstamp.h"

namespace {

constexpr uint32_t kStampBit = 0x80000000u;
constexpr uint32_t kCurrentFormat = 1;

}  // namespace

void TwWriteClassStamp(DataStream& stream, uint32_t classVersion) {
    uint8_t stamp[8];
    stream.Write(stamp, static_cast<size_t>(TwPutClassStamp(stamp, classVersion) - stamp));
}

uint8_t* TwPutClassStamp(uint8_t* out, uint32_t classVersion) {
    const uint32_t words[2] = {classVersion | kStampBit, kCurrentFormat};
    for (uint32_t word : words) {
        for (int i = 0; i < 4; ++i)
            *out++ = static_cast<uint8_t>(word >> (8 * i));
    }
    return out;
}

bool TwReadClassStampOfAnyForm(DataStream& stream, uint32_t& classVersion) {
    uint32_t word = stream.ReadUInt32();
    uint32_t format = 0;
    if (word & kStampBit) {
        format = stream.ReadUInt32();
        word &= ~kStampBit;
    }
    if (!stream.IsOk())
        return false;
    if (format == 0)
        stream.SetVersion(kTwOldStreamVersion);
    else if (format == kCurrentFormat)
        stream.SetVersion(kTwStreamVersion);
    classVersion = word;
    return true;
}
