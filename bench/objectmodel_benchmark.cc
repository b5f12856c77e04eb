// Copying, comparing and matching TwAny values of simple types and sequences. Each group has
// a plain C++ peer (std::shared_ptr copies, vector comparison) measured in the same run, so
// the cost of the type system shows as a ratio.
//
//   cmake --preset release && cmake --build --preset release --target objectmodel_benchmark
//   build/release/bench/objectmodel_benchmark
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "objectmodel/datetypes.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/registration.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twany.h"
#include "objectmodel/twsequence.h"

namespace {

// TwAny is given the address of the by-value parameter, which ends with this call, so the returned
// value must not depend on that storage.
TwAny Int32(int32_t v) {
    return TwAny(&v, TwInt32Type::Instance());
}

TwAny Int32Sequence(int n) {
    TwSequence s(TwInt32Type::Instance());
    // Inserting at the current length appends, so the elements are 0 to n-1 in order. Two calls
    // with the same n build equal contents, which the equality and matching benchmarks below rely
    // on; n of 0 leaves the sequence empty.
    for (int32_t i = 0; i < n; ++i)
        s.InsertCopy(s.GetLength(), &i);
    // The type passed here describes the whole sequence, not its elements, and is derived from the
    // same element type that s was built with.
    return TwAny(&s, TwInt32Type::Instance()->GetSequenceType());
}

TwAny Text(const char16_t* t) {
    const ZepString s(t);
    return TwAny(&s, TwUStringType::Instance());
}

// The namespace-scope object registers the base types during static initialisation, before main
// runs any benchmark body that builds a TwAny.
struct Setup {
    Setup() { TwRegisterBaseTypes(); }
} setup;

// --- copying ---

void BM_CopyTwAnyInt32(benchmark::State& state) {
    const TwAny a = Int32(42);
    for (auto _ : state) {
        // b is dropped at the end of each pass, so the time covers making and releasing the copy.
        TwAny b = a;
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(BM_CopyTwAnyInt32);

void BM_CopyTwAnySequence(benchmark::State& state) {
    const TwAny a = Int32Sequence(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TwAny b = a;
        benchmark::DoNotOptimize(b);
    }
}
// Each Arg is one run and reaches the body as state.range(0). The two lengths show whether the
// copy time grows with the element count.
BENCHMARK(BM_CopyTwAnySequence)->Arg(16)->Arg(1024);

// Peer: a shared pointer copy (an atomic count update).
void BM_PeerCopySharedPtr(benchmark::State& state) {
    const auto p = std::make_shared<int32_t>(42);
    for (auto _ : state) {
        auto q = p;
        benchmark::DoNotOptimize(q);
    }
}
BENCHMARK(BM_PeerCopySharedPtr);

// Copy on write: a change through a shared handle copies the value first.
void BM_ChangeSharedTwAnySequence(benchmark::State& state) {
    const TwAny a = Int32Sequence(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A fresh copy is needed in each pass: once MakeUnique has separated b from a, calling it
        // again on the same b would have no shared value to copy.
        TwAny b = a;
        benchmark::DoNotOptimize(b.MakeUnique());
    }
}
BENCHMARK(BM_ChangeSharedTwAnySequence)->Arg(16)->Arg(1024);

void BM_PeerCopyVector(benchmark::State& state) {
    std::vector<int32_t> v(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        auto w = v;
        // Handing out the buffer's address keeps the compiler from dropping the allocation and
        // copy as unused.
        benchmark::DoNotOptimize(w.data());
    }
}
BENCHMARK(BM_PeerCopyVector)->Arg(16)->Arg(1024);

// --- comparing ---

void BM_EqualsTwAnyInt32(benchmark::State& state) {
    // The operands are built separately, so they are equal in content without being two handles to
    // one value.
    const TwAny a = Int32(42), b = Int32(42);
    for (auto _ : state)
        benchmark::DoNotOptimize(a.Equals(b));
}
BENCHMARK(BM_EqualsTwAnyInt32);

void BM_EqualsTwAnyText(benchmark::State& state) {
    const TwAny a = Text(u"Meeting room 4"), b = Text(u"Meeting room 4");
    for (auto _ : state)
        benchmark::DoNotOptimize(a.Equals(b));
}
BENCHMARK(BM_EqualsTwAnyText);

void BM_EqualsTwAnySequence(benchmark::State& state) {
    const TwAny a = Int32Sequence(static_cast<int>(state.range(0)));
    const TwAny b = Int32Sequence(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(a.Equals(b));
}
BENCHMARK(BM_EqualsTwAnySequence)->Arg(16)->Arg(1024);

void BM_PeerEqualsVector(benchmark::State& state) {
    // a is initialised before b copies it. Both hold equal zeros in separate buffers, so the
    // comparison has no early mismatch to stop at.
    std::vector<int32_t> a(static_cast<size_t>(state.range(0))), b = a;
    for (auto _ : state)
        benchmark::DoNotOptimize(a == b);
}
BENCHMARK(BM_PeerEqualsVector)->Arg(16)->Arg(1024);

// --- matching ---

void BM_MatchInt32Greater(benchmark::State& state) {
    const TwAny value = Int32(5), condition = Int32(3);
    for (auto _ : state) {
        benchmark::DoNotOptimize(value.GetType()->Match(value.GetValue(), kTwOpGreater, condition));
    }
}
BENCHMARK(BM_MatchInt32Greater);

void BM_MatchDateTimeAgainstDate(benchmark::State& state) {
    TwAny value;
    TwAnyFromDateTime(value, DateTime{CalDate(1998, 5, 3), ClockTime(10, 0)});
    const CalDate day(1998, 5, 3);
    // The condition holds a plain date while the value holds a date and time, here 10:00 on that
    // same day, so this measures a match across two types.
    const TwAny condition(&day, TwDateType::Instance());
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            value.GetType()->Match(value.GetValue(), kTwOpGreaterOrEqual, condition));
    }
}
BENCHMARK(BM_MatchDateTimeAgainstDate);

void BM_MatchSequenceEqual(benchmark::State& state) {
    const TwAny value = Int32Sequence(static_cast<int>(state.range(0)));
    const TwAny condition = Int32Sequence(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(value.GetType()->Match(value.GetValue(), kTwOpEqual, condition));
    }
}
BENCHMARK(BM_MatchSequenceEqual)->Arg(16)->Arg(1024);

void BM_PeerIntGreater(benchmark::State& state) {
    int32_t a = 5, b = 3;
    for (auto _ : state) {
        // Passing a and b through DoNotOptimize makes the compiler treat their values as unknown;
        // otherwise 5 > 3 could be folded to a constant.
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(a > b);
    }
}
BENCHMARK(BM_PeerIntGreater);

}  // namespace

BENCHMARK_MAIN();
