// A private scratch folder for the kickoff fuzz targets (which read and write real files): made
// once per process, emptied between inputs, and checked to hold nothing but what the target may
// write.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace kickoff::fuzzing {

class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kickoff-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        root_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    std::string Path(const std::string& name) const { return (root_ / name).string(); }

    void Write(const std::string& name, const uint8_t* data, size_t size) const {
        std::ofstream out(root_ / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    // A fresh, empty output folder.
    std::string ResetOutput() const {
        std::filesystem::remove_all(root_ / "out");
        std::filesystem::create_directory(root_ / "out");
        return Path("out");
    }

    // Traps when the root holds anything besides the given number of entries (inputs + "out").
    void ExpectOnly(size_t entries) const {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(root_))
            ++n;
        if (n != entries)
            __builtin_trap();
    }

  private:
    std::filesystem::path root_;
};

}  // namespace kickoff::fuzzing
