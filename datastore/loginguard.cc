/*
 * Keeps failure counts in one table, under a peer key and a login key for each attempt. MayTry
 * needs both keys to be past their wait; Record erases both or counts against both. Waiting and
 * Fail take no lock, so their callers must hold the mutex.
 */
#include "datastore/loginguard.h"

#include <algorithm>

#include "platform/base/clock.h"

namespace {

std::string Key(char kind, const ZepString& text) {
    return std::string(1, kind) + text.ToUtf8();
}

// The wait after `count` failures in a row.
uint32_t WaitMs(uint32_t count) {
    if (count < TwLoginGuard::kFreeFailures)
        return 0;
    // The third failure waits 1000 ms, the fourth 2000, the ninth 60000 instead of 64000. The
    // limit of 16 keeps the shifted value within 32 bits.
    const uint32_t doublings = std::min<uint32_t>(count - TwLoginGuard::kFreeFailures, 16);
    return std::min<uint32_t>(1000u << doublings, TwLoginGuard::kMaxWaitMs);
}

}  // namespace

bool TwLoginGuard::Waiting(const std::string& key, uint32_t now) const {
    auto it = failures_.find(key);
    if (it == failures_.end())
        return false;
    // Unsigned difference: right across a wrap of the tick count.
    return now - it->second.lastTick < WaitMs(it->second.count);
}

void TwLoginGuard::Fail(const std::string& key, uint32_t now) {
    if (failures_.size() >= kMaxKeys) {
        // Guessed names must not grow the table without end: keys whose wait has passed go.
        for (auto it = failures_.begin(); it != failures_.end();) {
            // The second condition also protects keys still below kFreeFailures: their wait is 0,
            // and without it their counts would go at once.
            if (now - it->second.lastTick >= WaitMs(it->second.count) &&
                now - it->second.lastTick >= kMaxWaitMs)
                it = failures_.erase(it);
            else
                ++it;
        }
    }
    Failures& f = failures_[key];
    // Stops at the maximum, since wrapping to 0 would lift the wait.
    if (f.count < UINT32_MAX)
        ++f.count;
    f.lastTick = now;
}

bool TwLoginGuard::MayTry(const ZepString& peer, const ZepString& login) {
    std::lock_guard<std::mutex> hold(mutex_);
    const uint32_t now = TickCount();
    return !Waiting(Key('p', peer), now) && !Waiting(Key('l', login), now);
}

void TwLoginGuard::Record(const ZepString& peer, const ZepString& login, bool succeeded) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (succeeded) {
        failures_.erase(Key('p', peer));
        failures_.erase(Key('l', login));
        return;
    }
    const uint32_t now = TickCount();
    Fail(Key('p', peer), now);
    Fail(Key('l', login), now);
}
