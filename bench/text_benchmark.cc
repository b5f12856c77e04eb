// Making and freeing platform texts from their 8-bit form, as a batch reader does for every
// uid and name it receives, beside std::u16string doing the same in the same run:
//   Utf8Ascii / PeerU16StringAscii        20,000 ASCII texts of 10 to 40 characters, made from
//                                         their UTF-8 bytes (the peer widens the same bytes)
//   Utf8Accented / PeerU16StringAccented  the same with every fifth character two or three
//                                         bytes long (the peer copies the decoded units)
//   CopyShared / PeerCopyU16String        20,000 copies of held texts, then freed
//   CopySharedThreaded                    the same once the process has had a second thread,
//                                         when counts change atomically (run last: the C
//                                         library does not go back to one thread)
//
//   cmake --preset release && cmake --build --preset release --target text_benchmark
//   build/release/bench/text_benchmark
#include <benchmark/benchmark.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/obj/textencoding.h"
#include "platform/obj/zepstring.h"

namespace {

constexpr size_t kTexts = 20000;

// 10 to 40 characters each, like uids, names and short titles.
std::vector<std::string> Texts(bool accented) {
    std::vector<std::string> texts;
    texts.reserve(kTexts);
    for (size_t i = 0; i < kTexts; ++i) {
        std::string t = "item/" + std::to_string(i) + "/";
        const size_t length = 10 + i % 31;
        for (size_t k = 0; t.size() < length; ++k) {
            if (accented && k % 5 == 4)
                t += k % 2 ? "\xc3\xa9" : "\xe2\x82\xac";  // e acute, euro sign
            else
                t += static_cast<char>('a' + (i + k) % 26);
        }
        texts.push_back(std::move(t));
    }
    return texts;
}

void SetCounters(benchmark::State& state) {
    state.counters["texts_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kTexts), benchmark::Counter::kIsRate);
}

void MakeFromUtf8(benchmark::State& state, bool accented) {
    const std::vector<std::string> texts = Texts(accented);
    std::vector<ZepString> made;
    made.reserve(kTexts);
    for (auto _ : state) {
        for (const std::string& t : texts)
            made.push_back(ZepString::FromUtf8(t));
        benchmark::DoNotOptimize(made.data());
        made.clear();
    }
    SetCounters(state);
}

void Utf8Ascii(benchmark::State& state) {
    MakeFromUtf8(state, false);
}

void Utf8Accented(benchmark::State& state) {
    MakeFromUtf8(state, true);
}

void PeerU16StringAscii(benchmark::State& state) {
    const std::vector<std::string> texts = Texts(false);
    std::vector<std::u16string> made;
    made.reserve(kTexts);
    for (auto _ : state) {
        for (const std::string& t : texts)
            made.emplace_back(t.begin(), t.end());
        benchmark::DoNotOptimize(made.data());
        made.clear();
    }
    SetCounters(state);
}

void PeerU16StringAccented(benchmark::State& state) {
    std::vector<std::u16string> decoded;
    for (const std::string& t : Texts(true))
        decoded.push_back(DecodeText(t, kTextEncodingUtf8));
    std::vector<std::u16string> made;
    made.reserve(kTexts);
    for (auto _ : state) {
        for (const std::u16string& t : decoded)
            made.emplace_back(t);
        benchmark::DoNotOptimize(made.data());
        made.clear();
    }
    SetCounters(state);
}

void CopyTexts(benchmark::State& state) {
    std::vector<ZepString> held;
    for (const std::string& t : Texts(false))
        held.push_back(ZepString::FromUtf8(t));
    std::vector<ZepString> copies;
    copies.reserve(kTexts);
    for (auto _ : state) {
        for (const ZepString& t : held)
            copies.push_back(t);
        benchmark::DoNotOptimize(copies.data());
        copies.clear();
    }
    SetCounters(state);
}

void CopyShared(benchmark::State& state) {
    CopyTexts(state);
}

void CopySharedThreaded(benchmark::State& state) {
    std::thread([] {}).join();
    CopyTexts(state);
}

void PeerCopyU16String(benchmark::State& state) {
    std::vector<std::u16string> held;
    for (const std::string& t : Texts(false))
        held.emplace_back(t.begin(), t.end());
    std::vector<std::u16string> copies;
    copies.reserve(kTexts);
    for (auto _ : state) {
        for (const std::u16string& t : held)
            copies.push_back(t);
        benchmark::DoNotOptimize(copies.data());
        copies.clear();
    }
    SetCounters(state);
}

BENCHMARK(Utf8Ascii)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerU16StringAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(Utf8Accented)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerU16StringAccented)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyShared)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerCopyU16String)->Unit(benchmark::kMillisecond);
BENCHMARK(CopySharedThreaded)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
