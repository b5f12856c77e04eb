#include "conduit/syncsession.h"

#include <algorithm>
#include <cstring>
#include <string>

SyncSession::SyncSession() {
    systemInfo_.nameCapacity = static_cast<uint8_t>(productName_.size());
    systemInfo_.name = productName_.data();
}

void SyncSession::CopyProperties(std::span<const uint8_t> block) {
    properties_.fill(0);
    std::copy_n(block.begin(), std::min(block.size(), properties_.size()), properties_.begin());
}

int32_t SyncSession::SyncType() const {
    uint32_t v = 0;
    for (size_t i = 4; i-- > 0;)
        v = (v << 8) | properties_[i];
    return static_cast<int32_t>(v);
}

std::filesystem::path SyncSession::Directory() const {
    const char* text = reinterpret_cast<const char*>(properties_.data()) + kDirectoryOffset;
    return std::string(text, strnlen(text, kPropertiesSize - kDirectoryOffset));
}
