/*
 * Writes new contents to a temporary file in the target's directory, then renames it over the
 * target. Staying in one directory keeps the rename within one file system, where it replaces the
 * name in a single step. The two ReplaceFileContents overloads only supply the writing callback.
 */
#include "platform/base/filereplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

bool ReplaceFileWriting(const std::filesystem::path& target,
                        const std::function<bool(std::FILE*)>& write) {
    std::error_code ec;
    std::filesystem::path real = std::filesystem::canonical(target, ec);
    if (ec)
        real = target;  // not there yet, or a dangling link: write the name itself
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp =
            real.string() + "." + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
        // O_EXCL makes an existing name fail with EEXIST, which moves on to the next number; other
        // errors end the attempt.
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    struct stat earlier;
    // The umask narrows the mode given to open but not fchmod, so the earlier permissions carry
    // over exactly.
    if (stat(real.c_str(), &earlier) == 0)
        fchmod(fd, earlier.st_mode & 07777);
    std::FILE* fp = fdopen(fd, "w");
    if (fp == nullptr) {
        close(fd);
        unlink(temp.c_str());
        return false;
    }
    bool written = write(fp);
    // The earlier result stands last in the condition so that flushing is tried even after the
    // callback failed. fsync must follow fflush, which hands the buffered bytes to the system.
    written = std::fflush(fp) == 0 && !std::ferror(fp) && fsync(fileno(fp)) == 0 && written;
    // Closing comes first so that it runs whatever happened before; it also releases fd.
    written = std::fclose(fp) == 0 && written;
    if (!written || std::rename(temp.c_str(), real.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

bool ReplaceFileContents(const std::filesystem::path& target, std::span<const uint8_t> bytes) {
    return ReplaceFileWriting(target, [bytes](std::FILE* fp) {
        return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    });
}

bool ReplaceFileContents(const std::filesystem::path& target, std::string_view bytes) {
    return ReplaceFileContents(
        target, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}
