/*
 * Turns a port setting into a usable number, and makes or reads the token that qualifies published
 * service names. An exclusive create is tried first; only when the file already exists does
 * control pass to the reading path, which checks the opened file before taking its text. The token
 * functions set error on failure but leave it alone on success, so callers test the returned
 * string.
 */
#include "platform/desk/serviceaccess.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

constexpr size_t kTokenBytes = 32;

std::string Hex(const unsigned char* bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

bool IsToken(const std::string& text) {
    if (text.size() != 2 * kTokenBytes)
        return false;
    for (char c : text) {
        // The cast matters: passing a negative char to isxdigit is undefined behaviour.
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

// Reads the token from an open file after checking who may read it.
std::string ReadToken(int fd, std::string& error) {
    struct stat st {};
    // fstat asks about the descriptor already open, so the checks and the read concern the same
    // file even if the path is renamed meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "the token file is not a regular file";
        return {};
    }
    if (st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        error = "the token file must belong to this user and be readable by nobody else (0600)";
        return {};
    }
    // Room for 64 digits and a two-byte line end; 70 digits are cut to 66 characters and fail the
    // length check. A failed read gives an empty text, which fails it too.
    char buffer[2 * kTokenBytes + 2];
    ssize_t n = read(fd, buffer, sizeof buffer);
    std::string text(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (!IsToken(text)) {
        error = "the token file does not hold a token";
        return {};
    }
    return text;
}

std::string ReadExisting(const std::filesystem::path& path, std::string& error) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot open the token file: ") + std::strerror(errno);
        return {};
    }
    std::string token = ReadToken(fd, error);
    close(fd);
    return token;
}

}  // namespace

uint16_t DeskParsePort(const char* text) {
    if (!text || !*text)
        return kDeskDefaultServicePort;
    uint32_t value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return kDeskDefaultServicePort;
        // The limit is tested after each digit, so value stays at or below 655359 and cannot wrap;
        // "65536" falls back at its last digit.
        value = value * 10 + static_cast<uint32_t>(*p - '0');
        if (value > 65535)
            return kDeskDefaultServicePort;
    }
    return value == 0 ? kDeskDefaultServicePort : static_cast<uint16_t>(value);
}

std::string DeskEnsureTokenFile(const std::filesystem::path& path, std::string& error) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A symbolic link also ends up here, since O_EXCL does not follow it, and ReadExisting
        // then refuses it.
        if (errno == EEXIST)
            return ReadExisting(path, error);
        error = std::string("cannot create the token file: ") + std::strerror(errno);
        return {};
    }
    unsigned char bytes[kTokenBytes];
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so it is
    // repeated until 32 are in.
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    std::string token = Hex(bytes, sizeof bytes);
    std::string line = token + "\n";
    bool written = got == sizeof bytes &&
                   write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
                   fsync(fd) == 0;
    close(fd);
    if (!written) {
        // Never leave a half-written token behind.
        unlink(path.c_str());
        error = "cannot write the token file";
        return {};
    }
    return token;
}

std::string DeskReadTokenFile(const std::filesystem::path& path, std::string& error) {
    return ReadExisting(path, error);
}

std::string DeskQualifiedServiceName(std::string_view token, std::string_view service) {
    std::string name(token);
    name += '/';
    name += service;
    return name;
}
