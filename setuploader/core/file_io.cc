/*
 * Wraps a C runtime stream in a movable owner and adds path helpers in two sets: one takes 8-bit
 * strings, the other takes the NativePath that ToNativePath makes from an encoded name. On Windows
 * the two sets call different system functions; elsewhere the NativePath versions forward to the
 * string ones. A File holds a null pointer when opening failed or after a move or Close, so
 * callers test it after opening. Its reads, writes and seeks share the stream's single position.
 */
#include "setuploader/core/file_io.h"

#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <direct.h>
#include <windows.h>
#endif

namespace kickoff {
namespace {

// The lead byte fixes the sequence length, and the decoded value is checked afterwards, because a
// correct bit pattern can still encode a forbidden value. Lead bytes 80 to C1 and F5 upward leave
// the length at 0 and are refused. Empty text passes.
bool IsUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xC2 && lead < 0xE0)
            length = 2;
        else if (lead >= 0xE0 && lead < 0xF0)
            length = 3;
        else if (lead >= 0xF0 && lead < 0xF5)
            length = 4;
        // Compares against the bytes left, so the loop below cannot read past the end of a
        // truncated sequence.
        if (length == 0 || text.size() - i < length)
            return false;
        // The mask keeps the lead byte's payload bits. For C3 A9 it is 0x7F >> 2 = 0x1F, giving 3,
        // and the next byte makes (3 << 6) | 0x29 = 0xE9.
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF.
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
}

}  // namespace

// The UTF-8 check runs on every platform, so a broken name is refused even where the bytes would
// be passed through unchanged.
std::optional<NativePath> ToNativePath(std::string_view text, NameCode code) {
    if (code == NameCode::kUtf8 && !IsUtf8(text))
        return std::nullopt;
#ifdef _WIN32
    NativePath path;
    // MultiByteToWideChar treats a length of 0 as an error, so empty text has to return its empty
    // path before the call.
    if (text.empty())
        return path;
    const UINT page = code == NameCode::kUtf8 ? CP_UTF8 : CP_ACP;
    const int length = static_cast<int>(text.size());
    // The first call only measures. With an explicit length no terminator is counted, so the
    // result is the exact string size.
    const int wide = MultiByteToWideChar(page, 0, text.data(), length, nullptr, 0);
    if (wide <= 0)
        return std::nullopt;
    path.text.resize(static_cast<size_t>(wide));
    MultiByteToWideChar(page, 0, text.data(), length, path.text.data(), wide);
    return path;
#else
    return NativePath{std::string(text)};
#endif
}

File::File(File&& other) noexcept : file_(other.file_) {
    // Leaves one owner; otherwise both destructors would close the same stream.
    other.file_ = nullptr;
}

File& File::operator=(File&& other) noexcept {
    // Without this test, self-assignment would close the stream and then lose it.
    if (this != &other) {
        Close();
        file_ = other.file_;
        other.file_ = nullptr;
    }
    return *this;
}

File::~File() {
    Close();
}

File File::OpenRead(const std::string& path) {
    return File(std::fopen(path.c_str(), "rb"));
}

File File::Create(const std::string& path) {
    return File(std::fopen(path.c_str(), "wb"));
}

File File::Create(const NativePath& path) {
#ifdef _WIN32
    return File(_wfopen(path.text.c_str(), L"wb"));
#else
    return Create(path.text);
#endif
}

// Measures by seeking to the end and then back, so a following Read continues where it was. After
// a failure the position may have moved.
std::optional<uint64_t> File::Size() {
    auto here = Position();
    if (!here)
        return std::nullopt;
#ifdef _WIN32
    if (_fseeki64(file_, 0, SEEK_END) != 0)
        return std::nullopt;
#else
    if (fseeko(file_, 0, SEEK_END) != 0)
        return std::nullopt;
#endif
    auto end = Position();
    if (!end || !Seek(*here))
        return std::nullopt;
    return end;
}

bool File::Seek(uint64_t offset) {
    // The seek calls take signed offsets, so a larger value would turn negative.
    if (!file_ || offset > static_cast<uint64_t>(INT64_MAX))
        return false;
#ifdef _WIN32
    return _fseeki64(file_, static_cast<int64_t>(offset), SEEK_SET) == 0;
#else
    return fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

std::optional<uint64_t> File::Position() {
    if (!file_)
        return std::nullopt;
#ifdef _WIN32
    int64_t pos = _ftelli64(file_);
#else
    int64_t pos = ftello(file_);
#endif
    if (pos < 0)
        return std::nullopt;
    return static_cast<uint64_t>(pos);
}

// A result of 0 can mean a closed file, a zero size, the end of the file or a read error.
size_t File::Read(void* data, size_t size) {
    if (!file_ || size == 0)
        return 0;
    return std::fread(data, 1, size, file_);
}

// Leaves the shared position after the bytes read; a short read counts as failure.
bool File::ReadAt(uint64_t offset, void* data, size_t size) {
    return Seek(offset) && Read(data, size) == size;
}

bool File::Write(const uint8_t* data, size_t size) {
    if (!file_)
        return false;
    return size == 0 || std::fwrite(data, 1, size, file_) == size;
}

bool File::Close() {
    if (!file_)
        return true;
    bool ok = std::fclose(file_) == 0;
    // fclose ends the stream even when it reports an error, so the pointer is dropped in both
    // cases. A second Close then returns true, and the destructor discards the result, so a writer
    // must check its first explicit Close.
    file_ = nullptr;
    return ok;
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool MakeDirectory(const std::string& path) {
#ifdef _WIN32
    return _mkdir(path.c_str()) == 0;
#else
    return mkdir(path.c_str(), 0777) == 0;
#endif
}

bool RemoveFile(const std::string& path) {
    return std::remove(path.c_str()) == 0;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty())
        return name;
    char last = dir.back();
    if (last == '/' || last == '\\' || last == kPathSeparator)
        return dir + name;
    return dir + kPathSeparator + name;
}

#ifdef _WIN32
bool IsDirectory(const NativePath& path) {
    const DWORD attributes = GetFileAttributesW(path.text.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool MakeDirectory(const NativePath& path) {
    return _wmkdir(path.text.c_str()) == 0;
}

bool RemoveFile(const NativePath& path) {
    return _wremove(path.text.c_str()) == 0;
}

NativePath JoinPath(const NativePath& dir, const NativePath& name) {
    if (dir.text.empty())
        return name;
    const wchar_t last = dir.text.back();
    if (last == L'/' || last == L'\\')
        return {dir.text + name.text};
    return {dir.text + L'\\' + name.text};
}
#else
bool IsDirectory(const NativePath& path) {
    return IsDirectory(path.text);
}

bool MakeDirectory(const NativePath& path) {
    return MakeDirectory(path.text);
}

bool RemoveFile(const NativePath& path) {
    return RemoveFile(path.text);
}

NativePath JoinPath(const NativePath& dir, const NativePath& name) {
    return {JoinPath(dir.text, name.text)};
}
#endif

}  // namespace kickoff
