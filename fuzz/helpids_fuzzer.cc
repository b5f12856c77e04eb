// Feeds outside bytes to the help-id file readers: as a registry file and as an extra-key
// file. Reading must never crash; what was read must write out and read back to the same
// entries.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "dialogkit/twhelpidregistry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    TwHelpIdRegistry registry(true, "/nonexistent-tide-fuzz-dir");
    std::istringstream in(bytes);
    registry.ReadFile(in);
    std::istringstream add(bytes);
    registry.ReadAddFile(add);

    std::ostringstream out;
    registry.WriteFile(out, false);
    TwHelpIdRegistry reread(false, "/nonexistent-tide-fuzz-dir");
    std::istringstream back(out.str());
    reread.ReadFile(back);
    if (reread.Count() != registry.Count())
        std::abort();
    for (const TwHelpIdEntry& entry : registry.Entries()) {
        if (reread.Lookup(entry.key) != entry.id)
            std::abort();
    }
    return 0;
}
