// URL argument lists over any URL text (the input as UTF-8): parsing ends without a fault, and
// the rebuilt URL parses back to the same main part and the same pairs, in the same order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "objectmodel/urlargumentlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ZepString url =
        ZepString::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    TwUrlArgumentList args(url);
    ZepString rebuilt;
    args.GetUrl(rebuilt);
    TwUrlArgumentList back(rebuilt);
    if (back.Main() != args.Main() || back.Count() != args.Count())
        std::abort();
    for (size_t i = 0; i < args.Count(); ++i) {
        if (back.Name(i) != args.Name(i) || back.Value(i) != args.Value(i))
            std::abort();
    }
    return 0;
}
