#include "platform/zep/zepreactor.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/zep/zepconnectionimpl.h"

namespace {

using Clock = std::chrono::steady_clock;

// How often the loop looks for connections past a time-out or ready to read again.
constexpr auto kSweepInterval = std::chrono::milliseconds(100);
// Workers kept when idle; more end after kWorkerIdle without work.
constexpr size_t kIdleWorkers = 4;
constexpr auto kWorkerIdle = std::chrono::seconds(10);

}  // namespace

// The reactor whose loop this thread runs now, if any.
static thread_local ZepReactor::Core* tLeader = nullptr;

struct ZepReactor::Core : std::enable_shared_from_this<ZepReactor::Core> {
    int epoll = -1;
    int wake = -1;
    Clock::time_point nextSweep = Clock::now() + kSweepInterval;

    // The loop's own: connections by socket, and whether each is being read.
    struct Watched {
        std::shared_ptr<ZepConnection> connection;
        bool reading = false;
    };
    std::unordered_map<int, Watched> watched;

    std::mutex mutex;
    bool stopping = false;
    std::vector<std::shared_ptr<ZepConnection>> added;
    std::vector<int> updates;

    // The worker pool. One of its threads leads: it runs the loop, and hands the loop to an
    // idle one (leaderWanted) when it takes a call it read to serve it itself.
    std::mutex poolMutex;
    std::condition_variable poolCv;
    std::deque<std::function<void()>> tasks;
    std::map<std::thread::id, std::thread> workers;
    // Workers that left, joined by the next Post or hand-over, or at the end.
    std::vector<std::thread> ended;
    size_t idle = 0;
    bool leaderWanted = false;
    bool poolStopping = false;
    // The leader's first task of its turn, which it serves itself once it has handed over.
    std::function<void()> own;

    ~Core() {
        if (epoll >= 0)
            close(epoll);
        if (wake >= 0)
            close(wake);
    }

    void Wake() {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(wake, &one, sizeof one);
    }

    void Watch(int fd, Watched& w, bool reading) {
        if (w.reading == reading)
            return;
        epoll_event e{};
        e.events = EPOLLIN | EPOLLRDHUP;
        e.data.fd = fd;
        epoll_ctl(epoll, reading ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, fd, &e);
        w.reading = reading;
    }

    void Finish(int fd) {
        auto it = watched.find(fd);
        if (it == watched.end())
            return;
        Watch(fd, it->second, false);
        std::shared_ptr<ZepConnection> connection = std::move(it->second.connection);
        watched.erase(it);
        connection->ReaderFinished();
    }

    // Reads what arrived; stops reading a connection that has to wait for room.
    void Readable(int fd) {
        auto it = watched.find(fd);
        if (it == watched.end())
            return;
        std::shared_ptr<ZepConnection> connection = it->second.connection;
        switch (connection->OnReadable()) {
            case ZepReadResult::kWait:
                return;
            case ZepReadResult::kPause:
                Watch(fd, it->second, false);
                return;
            case ZepReadResult::kFinish:
                Finish(fd);
                return;
        }
    }

    // A connection that stopped reading: finished when closed, read again when it has room.
    void Recheck(int fd) {
        auto it = watched.find(fd);
        if (it == watched.end())
            return;
        std::shared_ptr<ZepConnection> connection = it->second.connection;
        if (connection->IsClosed()) {
            // Read on to the end of the stream: the shut-down socket answers at once.
            if (!it->second.reading)
                Finish(fd);
            return;
        }
        if (!it->second.reading && !connection->StaysPaused()) {
            Watch(fd, it->second, true);
            if (connection->HasBufferedInput())
                Readable(fd);
        }
    }

    void Sweep(Clock::time_point now) {
        std::vector<int> fds;
        fds.reserve(watched.size());
        for (auto& [fd, w] : watched)
            fds.push_back(fd);
        for (int fd : fds) {
            auto it = watched.find(fd);
            if (it == watched.end())
                continue;
            it->second.connection->Sweep(now);
            Recheck(fd);
        }
    }

    // One turn of the leader: runs the loop until it took a task of its own, which it answers
    // (the loop handed to an idle thread first), or until the reactor stops (then null).
    std::function<void()> Lead() {
        tLeader = this;
        epoll_event events[64];
        for (;;) {
            auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(nextSweep - Clock::now());
            int n = epoll_wait(epoll, events, 64, std::max<int>(0, static_cast<int>(wait.count())));
            // The wake-up is read before the lists are taken: one written after that wakes the
            // next wait, so that what was added meanwhile is not left for the next sweep.
            for (int i = 0; i < n; ++i) {
                if (events[i].data.fd == wake) {
                    uint64_t count;
                    [[maybe_unused]] ssize_t r = read(wake, &count, sizeof count);
                }
            }
            std::vector<std::shared_ptr<ZepConnection>> newcomers;
            std::vector<int> changed;
            {
                std::lock_guard lock(mutex);
                if (stopping)
                    break;
                newcomers.swap(added);
                changed.swap(updates);
            }
            for (auto& c : newcomers) {
                int fd = c->Fd();
                Watched& w = watched[fd];
                w.connection = std::move(c);
                Watch(fd, w, true);
                changed.push_back(fd);
            }
            for (int i = 0; i < n; ++i) {
                if (events[i].data.fd != wake)
                    Readable(events[i].data.fd);
            }
            for (int fd : changed)
                Recheck(fd);
            auto now = Clock::now();
            if (now >= nextSweep) {
                Sweep(now);
                nextSweep = now + kSweepInterval;
            }
            if (own) {
                if (std::function<void()> task = HandOver())
                    return task;
            }
        }
        // Stopped with connections left (only when the process ends with them open).
        std::vector<int> fds;
        for (auto& [fd, w] : watched)
            fds.push_back(fd);
        for (int fd : fds) {
            watched[fd].connection->Close();
            Finish(fd);
        }
        return TakeOwn();
    }

    std::function<void()> TakeOwn() {
        tLeader = nullptr;
        return std::exchange(own, nullptr);
    }

    // Under poolMutex: a thread for the loop, or false when none can be had.
    bool Spawn() {
        try {
            std::thread worker([core = shared_from_this()] { core->Work(); });
            auto id = worker.get_id();
            workers.emplace(id, std::move(worker));
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }

    // Asks an idle thread (a new one when none is idle) to lead next, and answers the task
    // this thread serves meanwhile. Without a thread to be had the task goes to the pool, and
    // this thread leads on (null).
    std::function<void()> HandOver() {
        std::vector<std::thread> left;
        std::function<void()> task;
        {
            std::lock_guard lock(poolMutex);
            // Hand-overs alone may grow the pool and let it shrink again, with no Post between.
            left.swap(ended);
            if (idle > tasks.size() || Spawn()) {
                leaderWanted = true;
                poolCv.notify_one();
                task = TakeOwn();
            } else {
                tasks.push_back(std::exchange(own, nullptr));
                poolCv.notify_one();
            }
        }
        for (auto& t : left)
            t.join();
        return task;
    }

    void Work() {
        std::unique_lock lock(poolMutex);
        for (;;) {
            std::function<void()> task;
            if (leaderWanted) {
                leaderWanted = false;
                lock.unlock();
                task = Lead();
            } else if (tasks.empty()) {
                if (poolStopping)
                    break;
                ++idle;
                bool woken = poolCv.wait_for(lock, kWorkerIdle, [&] {
                    return leaderWanted || poolStopping || !tasks.empty();
                });
                --idle;
                if (!woken && workers.size() > kIdleWorkers)
                    break;
                continue;
            } else {
                task = std::move(tasks.front());
                tasks.pop_front();
                lock.unlock();
            }
            if (task)
                task();
            task = nullptr;  // what it held goes before the next task
            lock.lock();
        }
        // Leaves the pool; the thread object is joined by whoever comes next.
        auto self = workers.find(std::this_thread::get_id());
        if (self != workers.end()) {
            ended.push_back(std::move(self->second));
            workers.erase(self);
        }
    }
};

std::shared_ptr<ZepReactor> ZepReactor::Shared() {
    static std::mutex mutex;
    static std::weak_ptr<ZepReactor> shared;
    std::lock_guard lock(mutex);
    std::shared_ptr<ZepReactor> reactor = shared.lock();
    if (!reactor) {
        try {
            reactor = std::make_shared<ZepReactor>();
        } catch (const std::system_error&) {
            return nullptr;  // no descriptor or thread to be had: no connection either
        }
        shared = reactor;
    }
    return reactor;
}

ZepReactor::ZepReactor() : core_(std::make_shared<Core>()) {
    core_->epoll = epoll_create1(EPOLL_CLOEXEC);
    core_->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (core_->epoll < 0 || core_->wake < 0)
        throw std::system_error(errno, std::generic_category(), "reactor");
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = core_->wake;
    epoll_ctl(core_->epoll, EPOLL_CTL_ADD, core_->wake, &e);
    // The threads hold the core, so a thread that ends the reactor itself finishes safely.
    std::lock_guard lock(core_->poolMutex);
    core_->leaderWanted = true;
    if (!core_->Spawn())
        throw std::system_error(EAGAIN, std::generic_category(), "reactor");
}

ZepReactor::~ZepReactor() {
    {
        std::lock_guard lock(core_->mutex);
        core_->stopping = true;
    }
    core_->Wake();
    const auto self = std::this_thread::get_id();
    {
        std::lock_guard lock(core_->poolMutex);
        core_->poolStopping = true;
        core_->poolCv.notify_all();
    }
    // The leader lets its connections go and serves what that leaves, the others finish their
    // tasks, and all leave; the last holder may be one of them.
    for (;;) {
        std::thread next;
        {
            std::lock_guard lock(core_->poolMutex);
            if (!core_->ended.empty()) {
                next = std::move(core_->ended.back());
                core_->ended.pop_back();
            } else if (!core_->workers.empty()) {
                auto it = core_->workers.find(self);
                if (it != core_->workers.end() && core_->workers.size() == 1) {
                    it->second.detach();
                    core_->workers.erase(it);
                    break;
                }
                auto other = core_->workers.begin();
                if (other->first == self)
                    ++other;
                next = std::move(other->second);
                core_->workers.erase(other);
            } else {
                break;
            }
        }
        if (next.get_id() == self)
            next.detach();
        else if (next.joinable())
            next.join();
    }
}

void ZepReactor::Add(std::shared_ptr<ZepConnection> connection) {
    {
        std::lock_guard lock(core_->mutex);
        core_->added.push_back(std::move(connection));
    }
    core_->Wake();
}

void ZepReactor::Update(int fd) {
    {
        std::lock_guard lock(core_->mutex);
        core_->updates.push_back(fd);
    }
    core_->Wake();
}

void ZepReactor::Post(std::function<void()> task, bool elsewhere) {
    // The loop's first task of a turn is its own: the thread that read the call answers it,
    // without waking another first.
    if (!elsewhere && tLeader == core_.get() && !core_->own) {
        core_->own = std::move(task);
        return;
    }
    std::vector<std::thread> ended;
    {
        std::lock_guard lock(core_->poolMutex);
        ended.swap(core_->ended);
        core_->tasks.push_back(std::move(task));
        // A thread asked to lead is idle until it takes the loop. With no thread to be had,
        // or once stopping, the task waits for a worker that is already there.
        const size_t wanted = core_->tasks.size() + (core_->leaderWanted ? 1 : 0);
        if (wanted <= core_->idle || core_->poolStopping || !core_->Spawn())
            core_->poolCv.notify_one();
    }
    for (auto& t : ended)
        t.join();
}
