// Reader of the archive container appended to the loader. The loader's data holds the marker
// "BIGFILE:" and a 15-character field; a container tool writes the directory offset D there. At
// D (inside the loader file) lie an unused word, the entry count N and N entries (offset, size,
// zero-terminated name); the entries' data follow from B, the byte after the last name. Positions
// run over the loader file (part 0, S bytes) and its numbered parts kickoff.001, kickoff.002, ...
// beside it, each but the last exactly S bytes.
//
//   kickoff::BigFileReader reader;
//   if (reader.open(loaderPath) && reader.extract("setup.zip", workDir)) ...
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kickoff {

struct BigFileEntry {
    uint32_t offset = 0;  // from the data base B
    uint32_t size = 0;
    std::string name;
};

// The marker as the loader carries it: "BIGFILE:" followed by the 15-character field.
extern const char kBigFileMarker[];
inline constexpr size_t kBigFileTagLength = 8;
inline constexpr size_t kBigFileFieldLength = 15;

// The field's number: blanks skipped, optional sign, digits up to the first non-digit; 0 when
// there are none (the unpatched "patchpatchpatch") or the number does not fit 32 bits signed.
int32_t ParseContainerOffset(std::string_view field);

// The container offset this program carries in its own data.
int32_t OwnContainerOffset();

class BigFileReader {
  public:
    static constexpr uint32_t kMaxEntries = 2000;
    static constexpr size_t kMaxNameLength = 254;

    // Finds the marker in the loader file and reads the directory. False when there is no
    // container or its directory is malformed.
    bool open(const std::string& loaderPath);
    // First entry whose name equals name without regard to ASCII case.
    const BigFileEntry* findEntry(std::string_view name) const;
    std::string partPath(unsigned part) const;
    // Writes the entry's data to targetDir/<entry name>. False when the entry is missing, its name
    // is not a plain file name, a part is missing or of the wrong size, or writing fails; a
    // partial target file is removed.
    bool extract(std::string_view name, const std::string& targetDir) const;

    const std::vector<BigFileEntry>& entries() const { return entries_; }
    uint64_t partSize() const { return partSize_; }
    uint32_t directoryOffset() const { return directoryOffset_; }
    uint64_t dataBase() const { return dataBase_; }

  private:
    bool copyEntry(const BigFileEntry& entry, const std::string& target) const;

    std::string directory_;  // with its trailing separator
    std::string fileName_;
    uint64_t partSize_ = 0;
    uint32_t firstWord_ = 0;
    uint32_t directoryOffset_ = 0;
    uint64_t dataBase_ = 0;
    std::vector<BigFileEntry> entries_;
};

}  // namespace kickoff
