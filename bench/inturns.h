// A piece of work timed beside its peer in turns: `turn` runs of the one, then as many of the
// other, each stretch timed alone, in every iteration of a benchmark. Both then see the machine
// in the same state: a shared host runs a core at another speed for a while, which moves rows
// measured a second apart by different factors, and their ratio with them.
//
//   const benchsupport::TurnTimes t = benchsupport::TimeInTurns(state, 4, mine, peer);
//   state.counters["ratio"] = t.Ratio();
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace benchsupport {

// Mean microseconds of one run of each side.
struct TurnTimes {
    double mineUs = 0;
    double peerUs = 0;
    double Ratio() const { return peerUs > 0 ? mineUs / peerUs : 0; }
};

template <class Mine, class Peer>
TurnTimes TimeInTurns(benchmark::State& state, int turn, Mine&& mine, Peer&& peer) {
    using Clock = std::chrono::steady_clock;
    Clock::duration mineTotal{}, peerTotal{};
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < turn; ++i)
            mine();
        const auto middle = Clock::now();
        for (int i = 0; i < turn; ++i)
            peer();
        const auto end = Clock::now();
        mineTotal += middle - start;
        peerTotal += end - middle;
    }
    const double runs = static_cast<double>(state.iterations()) * turn;
    if (runs == 0)
        return {};
    return {std::chrono::duration<double, std::micro>(mineTotal).count() / runs,
            std::chrono::duration<double, std::micro>(peerTotal).count() / runs};
}

}  // namespace benchsupport
