// Inside the runtime: the event loop of the connections. One thread waits (epoll) on the
// sockets of every connection of the process and reads frames as they arrive; a small pool of
// worker threads, grown while every worker is busy and shrunk again when idle, serves them. The
// loop runs on one of the pool's threads at a time: the thread that reads a whole call serves
// it itself and hands the loop to an idle one, so that the call waits for no thread to wake. An
// idle connection thus costs a socket and its buffers, no thread of its own. One reactor serves
// the process while any connection or acceptor holds it. Not for use outside platform/zep.
//
//   auto reactor = ZepReactor::Shared();
//   reactor->Add(connection);          // its socket is read from now on
//   reactor->Post([] { ... });         // runs on a worker
#pragma once

#include <functional>
#include <memory>

class ZepConnection;

class ZepReactor {
  public:
    // The process's reactor, started on first use; it stops when the last holder lets go.
    // Null when it cannot start (no descriptor or thread left).
    static std::shared_ptr<ZepReactor> Shared();

    // Throws std::system_error when it cannot start.
    ZepReactor();
    ~ZepReactor();
    ZepReactor(const ZepReactor&) = delete;
    ZepReactor& operator=(const ZepReactor&) = delete;

    // Reads the connection's socket until the connection closes (then ReaderFinished).
    void Add(std::shared_ptr<ZepConnection> connection);
    // Asks the loop to look at the connection of `fd` again: closed, or ready to read again.
    void Update(int fd);
    // Runs `task` on a worker thread: the loop's own thread when it posts the first task of
    // its turn, once it handed the loop on; never that thread when `elsewhere` (work that the
    // loop's reading goes on feeding).
    void Post(std::function<void()> task, bool elsewhere = false);

    struct Core;

  private:
    std::shared_ptr<Core> core_;
};
