// The resource compiler: turns the readable text sources of a resource module into the module
// file ResourceManager reads. Each source holds items:
//
//   # a comment
//   string 1000 "Not found"
//   image 2000 "grid.png"                    # file name relative to the source
//   message 3000 1 "Save the changes?"       # style word, text
//   menu 4000 { item 1 "Open" item 2 "Delete" disabled separator
//               submenu 3 "More" { item 4 "Print" checked } }
//   record 256 354 {                          # resource type, number, then the record's fields
//     control { name "Subject" minwidth 40 hidden createwith { "A" "B" } }
//     word 3   size 120   string "text"   strings { "a" "b" }
//     child 410 { control { name "Inner" } }  # a nested record with its own header
//   }
//
// `control` writes the common part of a control record: its flags word follows from the fields
// given, and the fields are written in bit order whatever order the source uses. Texts are
// UTF-8 and stored as such.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class ResourceCompileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class ResourceCompiler {
  public:
    // Adds the items of one source; `folder` resolves image file names. Throws
    // ResourceCompileError with "file:line: message".
    void AddSource(std::string_view text, const std::string& fileName,
                   const std::filesystem::path& folder = {});
    void AddFile(const std::filesystem::path& path);
    // The module file of every item added so far.
    std::vector<uint8_t> Module() const;

    // The bytes of one record's fields (without its header), for tests of the record format.
    static std::vector<uint8_t> CompileFields(std::string_view text);

  private:
    struct Record {
        uint16_t type;
        uint16_t number;
        std::vector<uint8_t> data;
    };
    std::vector<Record> records_;
};
