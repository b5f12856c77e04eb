// One good client's small one-shot query on the schedule service of libtidecore.so (loaded in
// this process as the desktop host loads it, reached over loopback through its remote service
// access with the per-user token) while the same server holds 1,000 logged-in clients with live
// queries, beside the same query with none, in the same run:
//   GoodQuery/live:0      the query with no other client
//   GoodQuery/live:1000   the query while 1,000 clients in a child process are connected, each
//                         with a data view of its own, logged in, holding a live query (with a
//                         listener) on the same small calendar, its first answer received
// Counters: this (the server's) process's resident memory and threads, the memory and heap
// grown by the live clients (in all and per client), each run's call time and its ratio to the
// mean of the runs with no live clients, the seconds the live clients took to be ready, and the
// good client's mean and longest call while they connected and logged in (setup_call_*: each
// login checks a password hash, and the server serves one call at a time).
//
//   cmake --preset release && cmake --build --preset release --target liveclients_benchmark
//   build/release/bench/liveclients_benchmark
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/benchsupport.h"
#include "bench/processfigures.h"
#include "datastore/tests/tidecorehost.h"
#include "objectmodel/registration.h"
#include "objectmodel/stringtypes.h"
#include "remote/remoteaccess.h"
#include "remote/remoteregistration.h"

namespace {

using benchsupport::HeapBytes;
using benchsupport::Moment;
using benchsupport::RaiseDescriptorLimit;
using benchsupport::ResidentBytes;
using benchsupport::Text;
using benchsupport::ThreadCount;

constexpr char kManager[] = "quendral.uvo.schedule.ScheduleManager";
constexpr int kEvents = 20;  // the small calendar: defcal.txt's one event and these

TwSequence Names() {
    TwSequence names(TwPropertyName::StaticClass());
    for (const char16_t* n : {u"Title", u"StartDate", u"EndDate"})
        static_cast<TwPropertyName*>(names.InsertNew(names.GetLength()))->PropertyName = n;
    return names;
}

// Counts the live queries whose first answer has ended, over all clients of the process.
class FirstAnswers {
  public:
    void Ended() {
        std::lock_guard lock(mutex_);
        ++ended_;
        changed_.notify_all();
    }
    bool WaitFor(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return ended_ >= count; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int ended_ = 0;
};

class Listener final : public ZepImplementation<XQueryListener> {
  public:
    explicit Listener(FirstAnswers& answers) : answers_(answers) {}
    void disposing(const ZepEventObject&) override {}
    void updateQuery(const TwSequence& updates) override {
        for (size_t i = 0; i < updates.GetLength(); ++i)
            if (updates.At<TwPropertySetUpdate>(i).Type == kTwUpdateEndOfAnswer)
                answers_.Ended();
    }

  private:
    FirstAnswers& answers_;
};

// The live clients' process: reads the server's URL and token from its input (the token stays off
// the command line, which every user can read); each client connects, takes a data view, logs
// in and opens a live query; once every first answer has come it says "ready", and holds
// everything until its input ends.
int LiveClients(int count) {
    char line[512] = {};
    if (!std::fgets(line, sizeof line, stdin))
        return 1;
    const std::string text(line);
    const size_t space = text.find(' ');
    if (space == std::string::npos)
        return 1;
    const std::string url = text.substr(0, space);
    const std::string token = text.substr(space + 1, text.find('\n') - space - 1);
    RaiseDescriptorLimit();
    TwRegisterBaseTypes();
    TwRegisterRemoteTypes();
    struct Client {
        std::shared_ptr<ZepBridge> bridge;
        ZepRef<XRemoteScheduleDataView> view;
        int32_t query = -1;
    };
    FirstAnswers answers;
    const std::string manager = DeskQualifiedServiceName(token, kManager);
    const TwSequence names = Names();
    std::vector<Client> clients(static_cast<size_t>(count));
    for (auto& c : clients) {
        c.bridge = ZepBridge::Connect(url, nullptr);
        if (!c.bridge)
            return 1;
        auto views = TwResolveRemote<XRemoteScheduleDataViewManager>(*c.bridge, manager);
        c.view = views ? views->getDataView(u"") : nullptr;
        if (!c.view)
            return 1;
        c.view->login(u"anna", u"anna-secret");
        c.query = c.view->createQuery(u"Rights.Events", u"anna", TwPropertySetQuery(), names,
                                      ZepRef<XQueryListener>(ZepRef<Listener>::Make(answers)));
        if (c.query < 0)
            return 1;
    }
    if (!answers.WaitFor(count))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    char buffer[64];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    for (auto& c : clients) {
        c.view = nullptr;
        c.bridge->Close();
    }
    return 0;
}

// The child process of the live clients, ended when this goes. `meanwhile` is called over and
// over until the clients are ready.
class LiveClientProcess {
  public:
    LiveClientProcess(const std::string& url, const std::string& token, int count,
                      const std::function<void()>& meanwhile) {
        int toChild[2], fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            std::string n = std::to_string(count);
            execl("/proc/self/exe", "liveclients_benchmark", "--live-clients", n.c_str(), nullptr);
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        input_ = toChild[1];
        output_ = fdopen(fromChild[0], "r");
        const std::string first = url + " " + token + "\n";
        if (!output_ ||
            write(input_, first.data(), first.size()) != static_cast<ssize_t>(first.size()))
            return;
        pollfd ready{fromChild[0], POLLIN, 0};
        while (poll(&ready, 1, 0) == 0)
            meanwhile();
        char line[32] = {};
        ready_ = std::fgets(line, sizeof line, output_) && std::strncmp(line, "ready", 5) == 0;
    }
    ~LiveClientProcess() {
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

// The server and the good client's view of the small calendar, once per process: the module
// takes the first host's service manager for good.
struct Service {
    Service() {
        RaiseDescriptorLimit();
        TwRegisterBaseTypes();
        TwRegisterRemoteTypes();
        host = std::make_unique<TidecoreHost>(TIDE_DEFCAL_FIXTURE, "liveclients");
        if (!host->Started())
            return;
        bridge = ZepBridge::Connect(host->Url(), nullptr);
        auto views = bridge ? TwResolveRemote<XRemoteScheduleDataViewManager>(
                                  *bridge, DeskQualifiedServiceName(host->Token(), kManager))
                            : nullptr;
        view = views ? views->getDataView(u"") : nullptr;
        if (!view)
            return;
        view->login(u"anna", u"anna-secret");
        TwSequence updates(TwPropertySetUpdate::StaticClass());
        for (int i = 1; i < kEvents; ++i) {
            const DateTime start{CalDate(2026, 6, 1) + i, ClockTime(9, 0)};
            TwSequence values(TwPropertyValue::StaticClass());
            TwAddPropertyValue(values, u"Uid", Text(ZepString::FromUtf8("e" + std::to_string(i))));
            TwAddPropertyValue(values, u"OwnerUid", Text(u"anna"));
            TwAddPropertyValue(values, u"TimeZoneUid", Text(u"cet"));
            TwAddPropertyValue(values, u"Title", Text(u"meeting"));
            TwAddPropertyValue(values, u"StartDate", Moment(start));
            TwAddPropertyValue(values, u"EndDate",
                               Moment(DateTime::FromTotalSeconds(start.TotalSeconds() + 3600)));
            auto* u = static_cast<TwPropertySetUpdate*>(updates.InsertNew(updates.GetLength()));
            u->Type = kTwUpdateInsert;
            u->Values = std::move(values);
        }
        view->updateContainer(u"Rights.Events", u"anna", updates);
    }
    ~Service() {
        view = nullptr;
        if (bridge)
            bridge->Close();
    }

    std::unique_ptr<TidecoreHost> host;
    std::shared_ptr<ZepBridge> bridge;
    ZepRef<XRemoteScheduleDataView> view;
};

Service& TheService() {
    static Service service;
    return service;
}

// The call time with no live clients, averaged over the repetitions of that run.
double gNoLiveCallNsSum = 0;
int gNoLiveRuns = 0;

void GoodQuery(benchmark::State& state) {
    Service& service = TheService();
    if (!service.view) {
        state.SkipWithError("the library did not start or answer");
        return;
    }
    const TwSequence names = Names();
    const TwPropertySetQuery all;
    size_t entries = service.view->query(u"Rights.Events", u"anna", all, names).GetLength();

    const int live = static_cast<int>(state.range(0));
    const size_t residentBefore = ResidentBytes();
    const size_t heapBefore = HeapBytes();
    const auto setup = std::chrono::steady_clock::now();
    std::unique_ptr<LiveClientProcess> clients;
    // The good client's calls while the live clients connect and log in.
    double setupCallNsSum = 0, setupCallNsMax = 0;
    int setupCalls = 0;
    if (live > 0) {
        auto call = [&] {
            const auto t0 = std::chrono::steady_clock::now();
            entries = service.view->query(u"Rights.Events", u"anna", all, names).GetLength();
            const double ns =
                std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0)
                    .count();
            setupCallNsSum += ns;
            setupCallNsMax = std::max(setupCallNsMax, ns);
            ++setupCalls;
        };
        clients = std::make_unique<LiveClientProcess>(service.host->Url(), service.host->Token(),
                                                      live, call);
        if (!clients->Ready()) {
            state.SkipWithError("the live clients did not get their answers");
            return;
        }
    }
    const double setupS =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - setup).count();
    const size_t resident = ResidentBytes();
    const double grown = static_cast<double>(resident) - static_cast<double>(residentBefore);
    const double heapGrown = static_cast<double>(HeapBytes()) - static_cast<double>(heapBefore);

    // Untimed calls first: the first ones of a run wake threads and fill caches.
    for (int i = 0; i < 200; ++i)
        entries = service.view->query(u"Rights.Events", u"anna", all, names).GetLength();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        entries = service.view->query(u"Rights.Events", u"anna", all, names).GetLength();
        benchmark::DoNotOptimize(entries);
    }
    const double callNs =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());

    if (live == 0) {
        gNoLiveCallNsSum += callNs;
        ++gNoLiveRuns;
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["call_us"] = callNs / 1000;
    if (gNoLiveRuns > 0)
        state.counters["ratio_to_no_live"] = callNs / (gNoLiveCallNsSum / gNoLiveRuns);
    state.counters["server_threads"] = static_cast<double>(ThreadCount());
    state.counters["server_rss_MB"] = static_cast<double>(resident) / (1 << 20);
    state.counters["live_rss_MB"] = grown / (1 << 20);
    state.counters["live_heap_MB"] = heapGrown / (1 << 20);
    if (live > 0) {
        state.counters["live_rss_KB_per_client"] = grown / 1024 / live;
        state.counters["live_heap_KB_per_client"] = heapGrown / 1024 / live;
        state.counters["live_setup_s"] = setupS;
        if (setupCalls > 0) {
            state.counters["setup_call_us"] = setupCallNsSum / setupCalls / 1000;
            state.counters["setup_call_max_ms"] = setupCallNsMax / 1e6;
        }
    }
}

// A fixed count, so each repetition is one run with its own live clients and memory figures.
BENCHMARK(GoodQuery)->ArgName("live")->Arg(0)->Arg(1000)->Iterations(2000)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--live-clients") == 0)
        return LiveClients(std::atoi(argv[2]));
    // The library's user-interface toolkit, with no display, as the desktop host runs it.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
