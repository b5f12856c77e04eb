// Storage tests that need another process: a file locked by another program, a full disk (a
// file-size limit, which reaches the same paths without filling the real disk) or a user
// without rights to the test's files.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace storagetest {

// Runs `body` in a forked child and answers the numbers it reported, or {-1} when the child did
// not end normally. The child must report through the result, never through test assertions,
// and opens what it uses itself (a database connection must not cross a fork).
inline std::vector<int> InChild(const std::function<std::vector<int>()>& body) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {-1};
    const pid_t child = ::fork();
    if (child < 0)
        return {-1};
    if (child == 0) {
        ::close(fds[0]);
        const std::vector<int> result = body();
        const auto size = static_cast<ssize_t>(result.size() * sizeof(int));
        ::_exit(::write(fds[1], result.data(), static_cast<size_t>(size)) == size ? 0 : 1);
    }
    ::close(fds[1]);
    std::vector<int> result;
    int value = 0;
    while (::read(fds[0], &value, sizeof value) == static_cast<ssize_t>(sizeof value))
        result.push_back(value);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {-1};
    return result;
}

// In a child: no file may grow any more, as on a full disk.
inline void NoRoomLeft(rlim_t bytes = 1) {
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// In a child: files may grow again.
inline void RoomAgain() {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// In a child: goes on as a user that owns none of the test's files, so their modes hold even
// when the tests run as root. False when that is not possible.
inline bool AsOtherUser() {
    if (::geteuid() != 0)
        return true;
    constexpr uid_t kNobody = 65534;
    return ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

// Keeps the calling thread, and the threads it starts meanwhile, to the processor it runs on, as
// on a machine with one processor; as before at the end.
class OneProcessor {
  public:
    OneProcessor() {
        ::sched_getaffinity(0, sizeof before_, &before_);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(::sched_getcpu(), &one);
        ::sched_setaffinity(0, sizeof one, &one);
    }
    ~OneProcessor() { ::sched_setaffinity(0, sizeof before_, &before_); }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

  private:
    cpu_set_t before_{};
};

// Keeps every thread of this process, those already running included, to the processor the
// calling thread runs on: a thread started before then gets that processor only when the others
// leave it one, as on a busy machine.
inline void EveryThreadOnOneProcessor() {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(::sched_getcpu(), &one);
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ::sched_setaffinity(std::stoi(task.path().filename().string()), sizeof one, &one);
}

// Another process holding a write lock on the whole of `path` while this object lives.
class LockHolder {
  public:
    explicit LockHolder(const std::string& path) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(release_) != 0)
            return;
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(release_[1]);
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            struct flock whole {};
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            const char locked = fd >= 0 && ::fcntl(fd, F_SETLK, &whole) == 0 ? 1 : 0;
            if (::write(ready[1], &locked, 1) != 1)
                ::_exit(1);
            char none;
            while (::read(release_[0], &none, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release_[0]);
        char answer = 0;
        locked_ = child_ > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 1;
        ::close(ready[0]);
    }
    ~LockHolder() {
        ::close(release_[1]);
        if (child_ > 0)
            ::waitpid(child_, nullptr, 0);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool Locked() const { return locked_; }

  private:
    pid_t child_ = -1;
    int release_[2] = {-1, -1};
    bool locked_ = false;
};

}  // namespace storagetest
