// Feeds arbitrary bytes to the ZIP engine as an archive file; whatever the result, nothing may
// be written outside the output folder.
#include <cstddef>
#include <cstdint>

#include "fuzz/kickoff_fuzz_folder.h"
#include "setuploader/core/unzip_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const kickoff::fuzzing::ScratchFolder folder;
    folder.Write("in.zip", data, size);
    const std::string out = folder.ResetOutput();
    kickoff::ExtractArchive(folder.Path("in.zip"), "*.*", "qq", out);
    folder.ExpectOnly(2);
    return 0;
}
