// Binding a 200-item menu bar through a 6-deep provider stack, and one status broadcast to
// every bound item.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "frames/twmenubinder.h"

namespace {

struct Layer : TwDispatcher {
    Layer(int level) : level(level) {}
    TwDispatch* QueryDispatch(const TwDispatchRequest& r) override {
        const auto url = r.Url.View();
        // The last digit of the command's number picks the layer: 27 gives 7 % 6 = 1. Layers 0 to
        // 3 answer for two digits each, 40 items, and layers 4 and 5 for one, 20 items. The URL
        // must not be empty.
        return (url.back() - u'0') % 6 == level ? this : nullptr;
    }
    int level;
};

std::unique_ptr<UiCommandMenu> BigBar() {
    auto bar = std::make_unique<UiCommandMenu>();
    for (int menu = 0; menu < 10; ++menu) {
        bar->InsertItem(static_cast<uint16_t>(1000 + menu), u"Menu", {});
        auto sub = std::make_unique<UiCommandMenu>();
        for (int item = 0; item < 20; ++item) {
            // n runs from 0 to 199, giving ids 1 to 200, clear of the menus' 1000 to 1009.
            const int n = menu * 20 + item;
            sub->InsertItem(static_cast<uint16_t>(n + 1), u"Item",
                            ZepString::FromUtf8(".zep:tw/cmd/" + std::to_string(n)));
        }
        bar->SetSubmenuAt(static_cast<size_t>(menu), std::move(sub));
    }
    return bar;
}

struct Fixture {
    Fixture() : bar(BigBar()), binder(bar.get()) {
        for (int i = 0; i < 6; ++i) {
            layers.push_back(std::make_unique<Layer>(i));
            // The stack gets a plain pointer; layers owns the object, which stays in place when
            // the vector grows.
            stack.Push(layers.back().get());
        }
    }
    // Must be declared before binder, whose constructor takes its pointer.
    std::unique_ptr<UiCommandMenu> bar;
    TwFrameSubProvider stack;
    std::vector<std::unique_ptr<Layer>> layers;
    TwMenuBinder binder;
};

void BM_Bind200ItemsThrough6Providers(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.binder.Bind(&f.stack);
        benchmark::DoNotOptimize(f.binder.GetEntryCount());
    }
}
BENCHMARK(BM_Bind200ItemsThrough6Providers);

void BM_BroadcastToEveryBoundItem(benchmark::State& state) {
    Fixture f;
    f.binder.Bind(&f.stack);
    for (auto _ : state) {
        // One iteration is six broadcasts, one from each layer, so the time is for them all.
        for (auto& layer : f.layers)
            layer->NotifyStatus(u".zep:tw/cmd/*");
    }
}
BENCHMARK(BM_BroadcastToEveryBoundItem);

}  // namespace

BENCHMARK_MAIN();
