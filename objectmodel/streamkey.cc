/*
 * Holds one process-wide key text behind a mutex; readers get copies.
 */
#include "objectmodel/streamkey.h"

#include <mutex>

namespace {

struct KeySetting {
    std::mutex mutex;
    std::string key{TwStreamKey::kDefault};
};

KeySetting& Setting() {
    // Made at the first call, so static initializers elsewhere can use it.
    static KeySetting setting;
    return setting;
}

}  // namespace

std::string TwStreamKey::Get() {
    KeySetting& s = Setting();
    std::lock_guard lock(s.mutex);
    return s.key;
}

void TwStreamKey::Set(std::string_view key) {
    KeySetting& s = Setting();
    std::lock_guard lock(s.mutex);
    s.key.assign(key);
}
