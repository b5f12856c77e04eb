#include "datastore/preparestorage.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// A name beside `path` that nothing has yet.
bool FreeNameBeside(const fs::path& path, fs::path& out) {
    std::error_code error;
    for (int i = 0; i < 1000; ++i) {
        fs::path candidate = path;
        candidate += i == 0 ? std::string(".unusable") : ".unusable." + std::to_string(i);
        // Not even a dangling link may be there.
        if (fs::symlink_status(candidate, error).type() == fs::file_type::not_found) {
            out = candidate;
            return true;
        }
    }
    return false;
}

}  // namespace

std::shared_ptr<StorageFile> TwPrepareStorageFile(const ZepString& path) {
    const std::string narrow = path.ToUtf8();
    auto file = std::make_shared<StorageFile>();
    if (file->Open(narrow, kStorageOpenOrCreate) != kStorageNotAStorage)
        return file;

    // Keep the unusable file for whoever wants it back; only a free name is taken.
    file.reset();
    fs::path aside;
    std::error_code error;
    if (!FreeNameBeside(fs::path(narrow), aside))
        return std::make_shared<StorageFile>();  // not opened: the caller sees the error
    auto fresh = std::make_shared<StorageFile>();
    // A hard link is refused when the name was taken meanwhile, so nothing is ever replaced.
    fs::create_hard_link(fs::path(narrow), aside, error);
    if (error || !fs::remove(fs::path(narrow), error) || error)
        return fresh;  // not opened
    fresh->Open(narrow, kStorageReadWrite);
    return fresh;
}
