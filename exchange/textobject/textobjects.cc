/*
 * Pumps a stream through a tokenizer chunk by chunk, then ends the input once. Both import
 * functions share that loop and differ only in the target given to the importer. The importer is a
 * local declared before the call, so it outlives the tokenizer that refers to it.
 */
#include "exchange/textobject/textobjects.h"

#include <algorithm>
#include <memory>

#include "exchange/streamtext/streamtext.h"
#include "objectmodel/twrecordclass.h"

namespace {

constexpr size_t kChunkSize = 8192;

class TwCalendar : public TwObject {
    TW_RECORD_CLASS(TwCalendar)
  public:
    static void RegisterProperties(TwObjectClass&) {}
};

TW_DEFINE_RECORD_CLASS(TwCalendar, u"TwCalendar", 0)

}  // namespace

void TwReadTextObjects(TwTextObjectReceiver& receiver, DataStream& stream) {
    const uint64_t end = TwStreamEnd(stream);
    auto buffer = std::make_unique<uint8_t[]>(kChunkSize);
    TwTextObjectParser parser(receiver);
    while (stream.Position() < end) {
        const size_t want =
            static_cast<size_t>(std::min<uint64_t>(kChunkSize, end - stream.Position()));
        const size_t got = stream.Read(buffer.get(), want);
        // Stops when a read yields nothing before the expected end, since the position would no
        // longer advance; the input is still ended below.
        if (got == 0)
            break;
        parser.Parse(buffer.get(), got);
    }
    parser.Parse();
}

void TwImportTextObjects(DataStream& stream, TwTextObjectDataView& dataView) {
    TwTextObjectImporter importer(dataView);
    TwReadTextObjects(importer, stream);
}

void TwImportTextObjectsForUser(DataStream& stream, TwObject& object) {
    TwTextObjectImporter importer(object);
    TwReadTextObjects(importer, stream);
}

void TwRegisterTextObjectClasses() {
    TwCalendar::StaticClass();
}
