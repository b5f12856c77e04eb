// A good client's remote call (querySynchronizeConflict over loopback TCP) while the server
// holds 1,000 idle clients, beside the same call with none, in the same run:
//   GoodCall/idle:0      the call with no other client
//   GoodCall/idle:1000   the call while 1,000 clients in a child process are connected, each
//                        holding two resolved server objects after one call of its own
// Counters: the server process's resident memory and heap grown by the idle clients (in all
// and per client), its threads, each run's call time and its ratio to the mean of the runs
// with no idle clients (run with --benchmark_repetitions=N for several of each).
// The idle clients run in a child process (this program started again with --idle-clients),
// so the server's figures are its own.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/processfigures.h"
#include "objectmodel/registration.h"
#include "platform/zep/zepconnection.h"
#include "remote/bridges.h"
#include "remote/remoteregistration.h"

namespace {

using benchsupport::HeapBytes;
using benchsupport::RaiseDescriptorLimit;
using benchsupport::ResidentBytes;
using benchsupport::ThreadCount;

class Callback final : public ZepImplementation<XSynchronizeCallback> {
  public:
    int16_t querySynchronizeConflict(const ZepString&, const ZepString&, const ZepString&,
                                     int16_t code) override {
        return code;
    }
};

class Listener final : public ZepImplementation<XQueryListener> {
  public:
    void disposing(const ZepEventObject&) override {}
    void updateQuery(const TwSequence&) override {}
};

template <class I, class T>
ZepObjectRegistry::Factory Publish(ZepRef<T> object) {
    return [object](const ZepUik& uik) {
        ZepInterfacePair pair;
        if (uik == TwUikOf<I>())
            twbridge::InterfaceFunctions<I>::ToZep(ZepRef<I>(object.Get()), pair);
        return pair;
    };
}

template <class I>
ZepRef<I> Resolve(ZepBridge& bridge, const char* name) {
    ZepRef<I> out;
    ZepInterfacePair pair = bridge.Resolve(name, TwUikOf<I>());
    twbridge::InterfaceFunctions<I>::FromZep(out, pair);
    if (!pair.IsNull())
        pair.vmt->release(pair.object);
    return out;
}

// The idle clients' process: connects, resolves and calls once per client, says "ready", and
// holds everything until its input ends.
int IdleClients(const std::string& url, int count) {
    RaiseDescriptorLimit();
    TwRegisterBaseTypes();
    TwRegisterRemoteTypes();
    struct Client {
        std::shared_ptr<ZepBridge> bridge;
        ZepRef<XSynchronizeCallback> callback;
        ZepRef<XQueryListener> listener;
    };
    std::vector<Client> clients(static_cast<size_t>(count));
    ZepString a(u"Text");
    for (auto& c : clients) {
        c.bridge = ZepBridge::Connect(url, nullptr);
        if (!c.bridge)
            return 1;
        c.callback = Resolve<XSynchronizeCallback>(*c.bridge, "bench.Callback");
        c.listener = Resolve<XQueryListener>(*c.bridge, "bench.Listener");
        if (!c.callback || !c.listener || c.callback->querySynchronizeConflict(a, a, a, 1) != 1)
            return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char buffer[64];
    while (read(0, buffer, sizeof buffer) > 0) {
    }
    for (auto& c : clients) {
        c.callback = nullptr;
        c.listener = nullptr;
        c.bridge->Close();
    }
    return 0;
}

// The child process of the idle clients, ended when this goes.
class IdleClientProcess {
  public:
    IdleClientProcess(const std::string& url, int count) {
        int toChild[2], fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            std::string n = std::to_string(count);
            execl("/proc/self/exe", "idleclients_benchmark", "--idle-clients", url.c_str(),
                  n.c_str(), nullptr);
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        input_ = toChild[1];
        output_ = fdopen(fromChild[0], "r");
        char line[32] = {};
        ready_ = output_ && std::fgets(line, sizeof line, output_) &&
                 std::strncmp(line, "ready", 5) == 0;
    }
    ~IdleClientProcess() {
        if (input_ >= 0)
            close(input_);
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
        if (output_)
            std::fclose(output_);
    }
    bool Ready() const { return ready_; }

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    FILE* output_ = nullptr;
    bool ready_ = false;
};

// The call time with no idle clients, averaged over the repetitions of that run.
double gNoIdleCallNsSum = 0;
int gNoIdleRuns = 0;

void GoodCall(benchmark::State& state) {
    RaiseDescriptorLimit();
    TwRegisterBaseTypes();
    TwRegisterRemoteTypes();
    auto registry = std::make_shared<ZepObjectRegistry>();
    registry->Register("bench.Callback", Publish<XSynchronizeCallback>(ZepRef<Callback>::Make()));
    registry->Register("bench.Listener", Publish<XQueryListener>(ZepRef<Listener>::Make()));
    auto acceptor = ZepAcceptor::Open("zep://127.0.0.1:0", registry, nullptr);
    const std::string url = "zep://127.0.0.1:" + std::to_string(acceptor->Port());
    auto bridge = ZepBridge::Connect(url, nullptr);
    ZepRef<XSynchronizeCallback> callback =
        Resolve<XSynchronizeCallback>(*bridge, "bench.Callback");
    ZepString a(u"Text"), b(u"Both"), c(u"Side");
    callback->querySynchronizeConflict(a, b, c, 7);

    const int idle = static_cast<int>(state.range(0));
    const size_t residentBefore = ResidentBytes();
    const size_t heapBefore = HeapBytes();
    std::unique_ptr<IdleClientProcess> clients;
    if (idle > 0) {
        clients = std::make_unique<IdleClientProcess>(url, idle);
        if (!clients->Ready() || acceptor->ConnectionCount() < static_cast<size_t>(idle)) {
            state.SkipWithError("the idle clients did not connect");
            return;
        }
    }
    const double grown = static_cast<double>(ResidentBytes()) - static_cast<double>(residentBefore);
    const double heapGrown = static_cast<double>(HeapBytes()) - static_cast<double>(heapBefore);

    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(callback->querySynchronizeConflict(a, b, c, 7));
    const double callNs =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());

    if (idle == 0) {
        gNoIdleCallNsSum += callNs;
        ++gNoIdleRuns;
    }
    state.counters["call_us"] = callNs / 1000;
    if (gNoIdleRuns > 0)
        state.counters["ratio_to_no_idle"] = callNs / (gNoIdleCallNsSum / gNoIdleRuns);
    state.counters["server_threads"] = static_cast<double>(ThreadCount());
    state.counters["idle_rss_MB"] = grown / (1 << 20);
    state.counters["idle_heap_MB"] = heapGrown / (1 << 20);
    if (idle > 0) {
        state.counters["idle_rss_KB_per_client"] = grown / 1024 / idle;
        state.counters["idle_heap_KB_per_client"] = heapGrown / 1024 / idle;
    }

    callback = nullptr;
    clients.reset();
    bridge->Close();
    acceptor->Close();
}

// A fixed count, so each repetition is one run with its own idle clients and memory figures.
BENCHMARK(GoodCall)->ArgName("idle")->Arg(0)->Arg(1000)->Iterations(5000)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--idle-clients") == 0)
        return IdleClients(argv[2], std::atoi(argv[3]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
