// Dialog-unit conversion as control records are read: through the one shared virtual device
// (KelLogicToPixel) against making a device for each conversion, the cost the sharing avoids.
// Run by hand: build/release/bench/dialogkit_benchmark. Compare the two times: the ratio is
// the saving per converted size.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "dialogkit/kelunits.h"
#include "platform/win/uivirtualdevice.h"

namespace {

void Offscreen() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

void BM_SharedDevice(benchmark::State& state) {
    Offscreen();
    int32_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(KelLogicToPixel(UiSize(n & 0xff, 0)));
        ++n;
    }
}
BENCHMARK(BM_SharedDevice);

void BM_DevicePerConversion(benchmark::State& state) {
    Offscreen();
    int32_t n = 0;
    for (auto _ : state) {
        UiVirtualDevice device;
        device.SetMapMode(kUiMapAppFont);
        benchmark::DoNotOptimize(device.LogicToPixel(UiSize(n & 0xff, 0)));
        ++n;
    }
}
BENCHMARK(BM_DevicePerConversion);

}  // namespace

BENCHMARK_MAIN();
