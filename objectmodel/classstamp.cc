/*
 * Writes class stamps and reads them in both the old one-word and the newer two-word form, setting
 * the stream version to match.
 */
#include "objectmodel/classstamp.h"

void TwWriteClassStamp(DataStream& stream, uint32_t classVersion) {
    uint8_t stamp[8];
    stream.Write(stamp, static_cast<size_t>(TwPutClassStamp(stamp, classVersion) - stamp));
}

bool TwReadClassStampOfAnyForm(DataStream& stream, uint32_t& classVersion) {
    uint32_t word = stream.ReadUInt32();
    uint32_t format = 0;
    // Only a word with bit 31 set has a format word after it; reading one from an old stream would
    // swallow record data.
    if (word & kTwClassStampBit) {
        format = stream.ReadUInt32();
        word &= ~kTwClassStampBit;
    }
    if (!stream.IsOk())
        return false;
    if (format == 0)
        stream.SetVersion(kTwOldStreamVersion);
    else if (format == kTwClassStampFormat)
        stream.SetVersion(kTwStreamVersion);
    classVersion = word;
    return true;
}
