/*
 * Builds message texts from the resource module and writes lines to the sync log. The two halves
 * meet only in the caller, which passes what ConduitMessage returns to LogEntry. Each keeps one
 * piece of process-wide state: the module, opened on first use, and the flag for the prefix line.
 */
#include "conduit/conduitlog.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/base/resourcemanager.h"
#include "platform/obj/textencoding.h"
#include "platform/sync/sync20.h"

namespace {

// Set while the library is loaded and the prefix line is still to be written.
std::atomic<bool> prefixPending{true};

const ResourceManager* Module() {
    static std::once_flag once;
    static std::unique_ptr<ResourceManager> module;
    std::call_once(once, [] { module = ResourceManager::OpenModule("tc505"); });
    return module.get();
}

}  // namespace

void LogEntry(std::string_view text, int32_t activity) {
    // The exchange comes last in the test, so a line with code 19 or 20 leaves the flag set for
    // the next line, and just one thread can see it true.
    if (activity != kLogRunStarted && activity != kLogRunEnded && prefixPending.exchange(false))
        HSLOG20::AddEntry("Tidelink -- ", kLogPlainText, 0);
    HSLOG20::AddEntry(std::string(text).c_str(), activity, 0);
}

std::string ConduitMessage(uint16_t id, std::string_view placeholder, std::string_view value) {
    const ResourceManager* module = Module();
    // Without the module, id 1001 gives "Message 1001", in which no placeholder is found and the
    // value is dropped.
    std::string text = module ? EncodeText(module->GetString(id).View(), kTextEncodingWindows1252)
                              : "Message " + std::to_string(id);
    if (!placeholder.empty())
        if (const size_t at = text.find(placeholder); at != std::string::npos)
            text.replace(at, placeholder.size(), value);
    return text;
}
