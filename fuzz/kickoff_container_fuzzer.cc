// Feeds arbitrary bytes to the container reader as a loader file (part 0), with two parts beside
// it made from the same bytes: kickoff.001 whole (a part of the right size) and kickoff.002 cut
// short. Every entry is extracted; nothing may be written outside the output folder.
#include <cstddef>
#include <cstdint>

#include "fuzz/kickoff_fuzz_folder.h"
#include "setuploader/core/bigfile_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const kickoff::fuzzing::ScratchFolder folder;
    folder.Write("kickoff.exe", data, size);
    folder.Write("kickoff.001", data, size);
    folder.Write("kickoff.002", data, size / 2);
    const std::string out = folder.ResetOutput();
    kickoff::BigFileReader reader;
    if (reader.open(folder.Path("kickoff.exe"))) {
        size_t tried = 0;
        for (const auto& entry : reader.entries()) {
            if (++tried > 16)
                break;
            reader.extract(entry.name, out);
        }
        reader.partPath(static_cast<unsigned>(size));
    }
    folder.ExpectOnly(4);
    return 0;
}
