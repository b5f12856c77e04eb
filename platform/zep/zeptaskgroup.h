// Work of one large call spread over the runtime's workers. Tasks given to a group run on idle
// workers of the process's reactor; Wait runs itself whatever no worker has started yet, so a
// group ends even when every worker is busy, and in a process without a reactor (no connection
// open) every task simply runs in Wait, on the caller. A group is for one thread: Run and Wait
// are called by the thread that made it; the tasks themselves may run anywhere.
//
//   ZepTaskGroup group;
//   group.Run([&] { DecodePart(1); });
//   DecodePart(0);
//   group.Wait();   // every task has ended; rethrows the first exception a task threw
#pragma once

#include <functional>
#include <memory>

class ZepReactor;

class ZepTaskGroup {
  public:
    ZepTaskGroup();
    // Waits for the tasks (an exception of theirs is then dropped).
    ~ZepTaskGroup();
    ZepTaskGroup(const ZepTaskGroup&) = delete;
    ZepTaskGroup& operator=(const ZepTaskGroup&) = delete;

    // Whether tasks can run beside the caller (a reactor runs); without, they run in Wait.
    bool Spreads() const { return reactor_ != nullptr; }
    void Run(std::function<void()> task);
    // Returns once every task given so far has ended.
    void Wait();

  private:
    struct State;
    std::shared_ptr<State> state_;
    std::shared_ptr<ZepReactor> reactor_;
};
