#include "objectmodel/classstamp.h"

namespace {

constexpr uint32_t kStampBit = 0x80000000u;
constexpr uint32_t kCurrentFormat = 1;

}  // namespace

void TwWriteClassStamp(DataStream& stream, uint32_t classVersion) {
    stream.WriteUInt32(classVersion | kStampBit);
    stream.WriteUInt32(kCurrentFormat);
}

bool TwReadClassStamp(DataStream& stream, uint32_t& classVersion) {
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
