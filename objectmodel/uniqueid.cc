#include "objectmodel/uniqueid.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/base/clock.h"

namespace {

std::atomic<uint32_t>& Counter() {
    static std::atomic<uint32_t> counter{0};
    return counter;
}

}  // namespace

ZepString TwMakeUniqueId() {
    // rand() is left unseeded, as every writer of these files has done; the tick count and the
    // counter keep the texts of one process apart.
    std::string text = std::to_string(TickCount());
    text += '/';
    text += std::to_string(std::rand());
    text += '/';
    text += std::to_string(Counter().fetch_add(1));
    return ZepString::FromUtf8(text);
}
