// Feeds arbitrary bytes to every comma-separated reader and asks each row for every column
// of the reader's map, as the import converter does.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "exchange/csv/csvlayouta.h"
#include "exchange/csv/csvlayoutb.h"
#include "platform/base/memorystream.h"

namespace {

template <class Reader>
void ReadAll(std::span<const uint8_t> bytes) {
    MemoryStream stream(bytes);
    Reader reader(stream);
    reader.ReadHeader();
    reader.SetDefaultColumns();
    const TwSequence& map = reader.GetColumnMap();
    while (reader.ReadRow()) {
        for (size_t i = 0; i < map.GetLength(); ++i) {
            const ZepString& column = map.At<ZepString>(i);
            reader.GetBool(column);
            reader.GetInt(column);
            reader.GetString(column);
            reader.LookupColumnValue(column, reader.RowValue(i));
            // A date column is asked for by its base name.
            const int32_t dot = column.Find(u'.');
            reader.GetDateTime(dot < 0 ? column : column.Substring(0, static_cast<size_t>(dot)));
        }
    }
    if (!stream.IsOk())
        __builtin_trap();  // reading to the end must not mark the stream
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    ReadAll<TwCsvLayoutATaskReader>(bytes);
    ReadAll<TwCsvLayoutAEventReader>(bytes);
    ReadAll<TwCsvLayoutBEventReader>(bytes);
    ReadAll<TwCsvLayoutBTaskReader>(bytes);
    ReadAll<TwCsvLayoutBYearlyReader>(bytes);
    return 0;
}
