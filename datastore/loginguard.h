// TwLoginGuard: slows guessing of passwords. It counts the failed logins of each peer and of
// each login name; after a few failures in a row a key must wait before its next attempt is
// even checked, the wait doubling with every further failure up to a minute. A good login
// clears the counts of its peer and its name. One guard is shared by every data view that
// serves the same calendar, so a client gains nothing by opening new views.
//
//   auto guard = std::make_shared<TwLoginGuard>();
//   if (!guard->MayTry(peer, name)) throw AccessDeniedException(...);
//   guard->Record(peer, name, ok);
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/obj/zepstring.h"

class TwLoginGuard {
  public:
    // Failures a key may have before it has to wait.
    static constexpr uint32_t kFreeFailures = 3;
    static constexpr uint32_t kMaxWaitMs = 60'000;
    // Keys kept before those that no longer wait are dropped.
    static constexpr size_t kMaxKeys = 4096;

    // Whether an attempt of `peer` for `login` may be checked now (by the clock's ticks).
    bool MayTry(const ZepString& peer, const ZepString& login);
    void Record(const ZepString& peer, const ZepString& login, bool succeeded);

    // Runs slow work (a password check takes a tenth of a second) with the host's user-interface
    // lock let go, where the guard's owner knows how, so that other calls are not held up behind
    // logins. Without a runner the work runs as it is.
    using UnlockedRunner = std::function<void(const std::function<void()>&)>;
    void SetUnlockedRunner(UnlockedRunner runner) { runner_ = std::move(runner); }
    void RunUnlocked(const std::function<void()>& work) const {
        if (runner_)
            runner_(work);
        else
            work();
    }

  private:
    struct Failures {
        uint32_t count = 0;
        uint32_t lastTick = 0;
    };
    bool Waiting(const std::string& key, uint32_t now) const;
    void Fail(const std::string& key, uint32_t now);

    std::mutex mutex_;
    std::unordered_map<std::string, Failures> failures_;
    UnlockedRunner runner_;
};
