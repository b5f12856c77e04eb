#include "setuploader/core/file_io.h"

#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <direct.h>
#endif

namespace kickoff {

File::File(File&& other) noexcept : file_(other.file_) {
    other.file_ = nullptr;
}

File& File::operator=(File&& other) noexcept {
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

size_t File::Read(void* data, size_t size) {
    if (!file_ || size == 0)
        return 0;
    return std::fread(data, 1, size, file_);
}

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

}  // namespace kickoff
