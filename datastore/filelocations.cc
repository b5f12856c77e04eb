/*
 * Keeps the two folders in one mutex-guarded object and joins file names to them. The getters
 * return copies made under the lock, so a caller's string is unaffected by a later set.
 */
#include "datastore/filelocations.h"

#include <filesystem>
#include <mutex>


namespace {

// The host's path settings (the folders of kind 21 and 44).
struct PathSettings {
    std::mutex mutex;
    ZepString config;
    ZepString data;
};

PathSettings& Settings() {
    static PathSettings settings;
    return settings;
}

// An absolute file name replaces the directory, as path joining defines. If the working directory
// cannot be read, the joined path is returned as it is, normalised, instead of throwing.
ZepString FullPath(const ZepString& directory, const ZepString& fileName) {
    std::filesystem::path path(directory.ToUtf8());
    path /= fileName.ToUtf8();
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(path, error);
    return ZepString::FromUtf8((error ? path : full).lexically_normal().string());
}

}  // namespace

ZepString TwGetConfigDir() {
    std::lock_guard lock(Settings().mutex);
    return Settings().config;
}

ZepString TwGetDataDir() {
    std::lock_guard lock(Settings().mutex);
    return Settings().data;
}

void TwSetConfigDir(const ZepString& directory) {
    std::lock_guard lock(Settings().mutex);
    Settings().config = directory;
}

void TwSetDataDir(const ZepString& directory) {
    std::lock_guard lock(Settings().mutex);
    Settings().data = directory;
}

ZepString TwConfigFilePath(const ZepString& fileName) {
    return FullPath(TwGetConfigDir(), fileName);
}

ZepString TwDataFilePath(const ZepString& fileName) {
    return FullPath(TwGetDataDir(), fileName);
}
