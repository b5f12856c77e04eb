// Small RAII layer over the C runtime's files, shared by the ZIP engine and the container reader.
// Paths are 8-bit strings as the platform's file API takes them; it builds natively and with
// mingw-w64, so the same code is unit-tested on Linux and runs inside kickoff.exe.
//
//   kickoff::File in = kickoff::File::OpenRead("setup.zip");
//   if (auto size = in.Size()) { ... in.ReadAt(0, buffer, n) ... }
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace kickoff {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// How 8-bit names are encoded: in the ANSI code page, as the platform's 8-bit file API reads
// them, or in UTF-8 (ZIP members flagged so).
enum class NameCode { kAnsi, kUtf8 };

// A path in the form the platform's file API takes without loss: UTF-16 on Windows, where the
// 8-bit API would read every name in the ANSI code page; the bytes themselves elsewhere.
struct NativePath {
#ifdef _WIN32
    std::wstring text;
#else
    std::string text;
#endif
};

// None when the text is not valid in its code (a UTF-8 name with a broken sequence).
std::optional<NativePath> ToNativePath(std::string_view text, NameCode code);

// Receives decoded bytes; false means the bytes could not be stored.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual bool Write(const uint8_t* data, size_t size) = 0;
};

class File : public ByteSink {
  public:
    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() override;

    static File OpenRead(const std::string& path);
    // Creates or empties the file.
    static File Create(const std::string& path);
    static File Create(const NativePath& path);

    explicit operator bool() const { return file_ != nullptr; }
    std::optional<uint64_t> Size();
    bool Seek(uint64_t offset);
    std::optional<uint64_t> Position();
    // Reads up to size bytes at the current position; returns how many were read.
    size_t Read(void* data, size_t size);
    // Reads exactly size bytes at offset.
    bool ReadAt(uint64_t offset, void* data, size_t size);
    bool Write(const uint8_t* data, size_t size) override;
    // Flushes and closes; false when buffered data could not be written.
    bool Close();

  private:
    explicit File(std::FILE* file) : file_(file) {}
    std::FILE* file_ = nullptr;
};

bool IsDirectory(const std::string& path);
bool PathExists(const std::string& path);
// Creates one directory; false when it exists already or cannot be made.
bool MakeDirectory(const std::string& path);
bool RemoveFile(const std::string& path);
// dir + separator + name (no separator added when dir is empty or already ends with one).
std::string JoinPath(const std::string& dir, const std::string& name);

bool IsDirectory(const NativePath& path);
bool MakeDirectory(const NativePath& path);
bool RemoveFile(const NativePath& path);
NativePath JoinPath(const NativePath& dir, const NativePath& name);

}  // namespace kickoff
