#include "datastore/preparestorage.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The files a database keeps beside it that belong to its contents: a write-ahead log or a
// rollback journal may hold its last changes.
constexpr const char* kCompanions[] = {"-wal", "-journal"};

fs::path WithSuffix(fs::path path, const char* suffix) {
    path += suffix;
    return path;
}

// Not even a dangling link may be there.
bool IsFree(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::not_found;
}

// A name beside `path` that nothing has yet, nor the companions it would get.
bool FreeNameBeside(const fs::path& path, fs::path& out) {
    for (int i = 0; i < 1000; ++i) {
        fs::path candidate = path;
        candidate += i == 0 ? std::string(".unusable") : ".unusable." + std::to_string(i);
        bool free = IsFree(candidate);
        for (const char* suffix : kCompanions)
            free = free && IsFree(WithSuffix(candidate, suffix));
        if (free) {
            out = candidate;
            return true;
        }
    }
    return false;
}

// Moves the file at `from` and its companions to `to`. A hard link is refused when the name was
// taken meanwhile, so nothing is ever replaced; on any failure the new names are taken back
// and the file stays where it was.
bool MoveAside(const fs::path& from, const fs::path& to) {
    std::error_code error;
    std::vector<std::pair<fs::path, fs::path>> moves = {{from, to}};
    for (const char* suffix : kCompanions) {
        if (!IsFree(WithSuffix(from, suffix)))
            moves.emplace_back(WithSuffix(from, suffix), WithSuffix(to, suffix));
    }
    for (size_t i = 0; i < moves.size(); ++i) {
        fs::create_hard_link(moves[i].first, moves[i].second, error);
        if (error) {
            while (i-- > 0)
                fs::remove(moves[i].second, error);
            return false;
        }
    }
    for (const auto& move : moves) {
        if (!fs::remove(move.first, error) || error)
            return false;
    }
    // The shared index of the log is rebuilt from the log; one left here would serve the new file.
    fs::remove(WithSuffix(from, "-shm"), error);
    return true;
}

}  // namespace

std::shared_ptr<StorageFile> TwPrepareStorageFile(const ZepString& path) {
    const std::string narrow = path.ToUtf8();
    auto file = std::make_shared<StorageFile>();
    // Only a file judged not to be a storage is moved aside; one that cannot be reached (locked,
    // protected, on a full disk) answers its error and stays as it is.
    if (file->Open(narrow, kStorageOpenOrCreate) != kStorageNotAStorage)
        return file;

    // Keep the unusable file for whoever wants it back; only a free name is taken.
    file.reset();
    fs::path aside;
    auto fresh = std::make_shared<StorageFile>();
    if (!FreeNameBeside(fs::path(narrow), aside) || !MoveAside(fs::path(narrow), aside))
        return fresh;  // not opened: the caller sees the error
    fresh->Open(narrow, kStorageReadWrite);
    return fresh;
}
