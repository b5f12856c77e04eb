// A shared calendar as other desktops see it, over loopback in this process:
//  - BM_FanOutToClients/0 (plain) and /1 (TLS): one server, 200 connected clients each holding a
//  live query on
//    Client.Rights.Events; one inserted event, timed from the insert to its arrival at every
//    client. Counters: median_ms and slowest_ms over the clients, the same for a raw TCP
//    fan-out of the same bytes to 200 sockets measured in the same run (raw_median_ms,
//    raw_slowest_ms), and ratio_slowest (shared calendar / raw TCP).
//  - BM_ReconnectAndReplay: a client data view whose server went away and came back; the time
//    from the call that finds the broken transport to the full answer of its live query over
//    10,000 events (the clear, every event, the end). Counter: entries replayed.
//
//   cmake --preset release && cmake --build --preset release --target sharing_benchmark
//   build/release/bench/sharing_benchmark
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchsupport.h"
#include "bench/calendarsupport.h"
#include "datastore/calendardatabase.h"
#include "datastore/clientdataview.h"
#include "datastore/filelocations.h"
#include "datastore/scheduledataview.h"
#include "datastore/tidecoreregistrar.h"
#include "datastore/twcalendarserver.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/jobs/postedjobqueue.h"
#include "objectmodel/storagecontainer.h"
#include "objectmodel/stringtypes.h"
#include "platform/base/memorystream.h"
#include "platform/base/storagefile.h"
#include "platform/zep/zepconnection.h"
#include "platform/zep/zeptls.h"
#include "remote/remoteaccess.h"
#include "remote/tests/loopbackport.h"

namespace {

using benchsupport::Moment;
using benchsupport::Text;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kClients = 200;

TwSequence EventValues(const ZepString& uid, const ZepString& title, int i) {
    TwSequence values(TwPropertyValue::StaticClass());
    // Steps of a week that wrap after two years: event 3 starts on 22 January 2026 at 11:00, while
    // event 105 wraps to day 5, 6 January, at 13:00. Any 730 consecutive events fall on different
    // days.
    const DateTime start{CalDate(2026, 1, 1) + (i * 7) % 730, ClockTime(8 + i % 10, 0)};
    const DateTime end = DateTime::FromTotalSeconds(start.TotalSeconds() + 3600);
    TwAddPropertyValue(values, u"Uid", Text(uid));
    TwAddPropertyValue(values, u"OwnerUid", Text(u"ann"));
    TwAddPropertyValue(values, u"Title", Text(title));
    TwAddPropertyValue(values, u"StartDate", Moment(start));
    TwAddPropertyValue(values, u"EndDate", Moment(end));
    return values;
}

// A calendar file of user ann (password "pw") with `events` stored events.
struct Calendar {
    explicit Calendar(int events) {
        TwRegisterTidecore();
        dir = fs::temp_directory_path() /
              ("sharing-bench-" + std::to_string(getpid()) + "-" + std::to_string(events));
        fs::remove_all(dir);
        fs::create_directories(dir);
        TwSetConfigDir(ZepString::FromUtf8(dir.string()));
        TwSetDataDir(ZepString::FromUtf8(dir.string()));
        db = TwOpenCalendarDatabase(ZepString::FromUtf8((dir / "schedule.cal").string()), nullptr);
        benchsupport::AddUser(*db.Get(), u"ann", u"pw");
        TwStorageContainer* stored = db->GetContainer(u"Events", u"ann");
        StorageBatch batch(*db->GetStorage());
        for (int i = 0; i < events; ++i) {
            TwSequence values =
                EventValues(ZepString::FromUtf8("e" + std::to_string(i)), u"event", i);
            stored->PrepareValues(values);
            stored->Insert(values);
        }
        batch.Commit();
        writer = ScheduleDataView::Create(db);
        writer->LoginTrusted(u"ann");
    }
    ~Calendar() {
        // A closed connection releases what its peer held a moment later: the views of the
        // file go before the file.
        for (int i = 0; i < 1000; ++i) {
            std::lock_guard lock(servedMutex);
            // A count of 1 means that `served` holds the last reference, so the peer has let go
            // and the view can be dropped. The loop gives up after 1000 passes of 10 ms, about ten
            // seconds.
            std::erase_if(
                served, [](const ZepRef<ScheduleDataView>& v) { return v->ReferenceCount() == 1; });
            if (served.empty())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        writer = nullptr;
        db = nullptr;
        fs::remove_all(dir);
    }
    // Publishes new views of the file on a loopback port; `trusted` logs them in as ann.
    std::shared_ptr<ZepAcceptor> Publish(uint16_t port, bool trusted, bool tls = false) {
        // The factory below makes a separate view each time it runs. It captures `this`, so the
        // Calendar must outlive the acceptor. Without `trusted` the client has to log in itself,
        // as BM_ReconnectAndReplay does with ann and pw.
        auto registry = std::make_shared<ZepObjectRegistry>();
        registry->Register("quendral.schedule.DataView",
                           TwPublishAs<XRemoteScheduleDataView>([this, trusted] {
                               ZepRef<ScheduleDataView> view = ScheduleDataView::Create(db);
                               if (trusted)
                                   view->LoginTrusted(u"ann");
                               // The factory can run on a connection's thread, so the list needs
                               // the lock. The reference kept here lets the destructor see when a
                               // peer has released its view.
                               std::lock_guard lock(servedMutex);
                               served.push_back(view);
                               return ZepRef<XRemoteScheduleDataView>(view.Get());
                           }));
        ZepSettings settings;
        if (tls) {
            const std::string cert = (dir / "share.crt").string();
            const std::string key = (dir / "share.key").string();
            std::string error;
            // A second Publish on the same directory finds the certificate and uses it again.
            if (!fs::exists(cert))
                ZepMakeSelfSignedCertificate(cert, key, "bench", error);
            settings.tls = ZepTlsContext::Server(cert, key, error);
        }
        // The result is null when the port cannot be opened, which BM_ReconnectAndReplay relies on
        // for its retries.
        return ZepAcceptor::Open("zep://127.0.0.1:" + std::to_string(port), registry, nullptr,
                                 settings);
    }

    fs::path dir;
    TwRef<TwCalendarDatabase> db;
    ZepRef<ScheduleDataView> writer;
    std::mutex servedMutex;
    std::vector<ZepRef<ScheduleDataView>> served;
};

// Notes when the first insert of a batch arrives.
class ArrivalListener final : public ZepImplementation<XQueryListener> {
  public:
    void disposing(const ZepEventObject&) override {}
    void updateQuery(const TwSequence& updates) override {
        // Read once, before the lock and the walk through the batch, so that neither adds to the
        // arrival time. The first insert since Reset takes this time; later ones are counted but
        // do not move `at`.
        const auto now = Clock::now();
        for (size_t i = 0; i < updates.GetLength(); ++i) {
            const auto& u = updates.At<TwPropertySetUpdate>(i);
            std::lock_guard<std::mutex> lock(mutex);
            ++entries;
            if (u.Type == kTwUpdateInsert && !arrived) {
                arrived = true;
                at = now;
            }
            if (u.Type == kTwUpdateEndOfAnswer)
                ++ends;
        }
        changed.notify_all();
    }
    // Has to run before the change that is to be timed, or a flag from the previous round would
    // end Wait at once. `at` keeps its old value, which means nothing until `arrived` is set
    // again.
    void Reset() {
        std::lock_guard<std::mutex> lock(mutex);
        arrived = false;
        entries = 0;
        ends = 0;
    }
    template <class Predicate>
    bool Wait(Predicate done) {
        // The predicate runs with the mutex held, so it may read the fields but must not lock the
        // mutex again. The result is false if 60 seconds pass without the predicate holding.
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return done(*this); });
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool arrived = false;
    Clock::time_point at;
    // Counts updates of any type: an answer made of a clear, 10,000 events and an end mark counts
    // as 10,002.
    size_t entries = 0;
    size_t ends = 0;
};

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Median and slowest of the arrival times after `start`.
std::pair<double, double> Spread(std::vector<double> ms) {
    // `ms` is a copy, so the caller's list keeps its order. It must hold at least one time. With
    // an even count the upper of the two middle values is the median: 1, 2, 3, 4 gives 3, and 4 as
    // the slowest.
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

// The raw peer: the same bytes written to `kClients` loopback sockets, each read by a thread
// of its own (as each connection of the shared calendar has its reader), timed to the last
// byte at every client.
class RawFanOut {
  public:
    explicit RawFanOut(size_t bytes) : bytes_(bytes) {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is still 0 here, so the kernel picks a free one. getsockname writes it back
        // into `address`, which the connects below then use.
        bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
        ::listen(listen_, kClients);
        // The kernel completes a connect through the listen backlog, so one thread can connect and
        // then accept without blocking itself. Going pair by pair gives the two ends of a
        // connection the same index.
        for (int i = 0; i < kClients; ++i) {
            const int client = socket(AF_INET, SOCK_STREAM, 0);
            connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
            clients_.push_back(client);
            servers_.push_back(accept(listen_, nullptr, nullptr));
        }
        // The times are sized and the sockets opened before the first reader starts, so the
        // vectors that the readers index no longer grow.
        arrivals_.resize(kClients);
        for (int i = 0; i < kClients; ++i)
            readers_.emplace_back([this, i] { Read(i); });
    }
    ~RawFanOut() {
        // Closing the sending ends makes blocked reads return 0, which ends the readers. The
        // reading ends are closed after the joins, so no thread still reads from a descriptor when
        // it is closed.
        stop_ = true;
        for (int fd : servers_)
            close(fd);
        for (std::thread& t : readers_)
            t.join();
        for (int fd : clients_)
            close(fd);
        close(listen_);
    }
    // `payload` must have exactly the size given to the constructor. With fewer bytes the readers
    // would go on waiting, and the wait for `done_`, which has no time limit, would not return.
    std::vector<double> Send(const std::vector<uint8_t>& payload) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = 0;
            ++round_;
        }
        // One start serves the whole round, so a client late in the list is also charged for the
        // writes before its own.
        start_ = Clock::now();
        for (int fd : servers_)
            (void)!write(fd, payload.data(), payload.size());
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [&] { return done_ == kClients; });
        return arrivals_;
    }

  private:
    void Read(int i) {
        std::vector<uint8_t> buffer(bytes_);
        while (!stop_) {
            size_t got = 0;
            // TCP keeps no message borders: 400 bytes may arrive as 300 and then 100, so the
            // pieces are added up until the payload is complete.
            while (got < bytes_) {
                const ssize_t n = read(clients_[i], buffer.data() + got, bytes_ - got);
                if (n <= 0)
                    return;
                got += static_cast<size_t>(n);
            }
            std::lock_guard<std::mutex> lock(mutex_);
            arrivals_[i] = Ms(Clock::now() - start_);
            if (++done_ == kClients)
                finished_.notify_all();
        }
    }

    size_t bytes_;
    int listen_ = -1;
    std::vector<int> clients_;
    std::vector<int> servers_;
    std::vector<std::thread> readers_;
    std::vector<double> arrivals_;
    std::mutex mutex_;
    std::condition_variable finished_;
    int done_ = 0;
    int round_ = 0;
    Clock::time_point start_;
    std::atomic<bool> stop_{false};
};

TwPropertySetQuery TitleIs(const char16_t* title) {
    TwPropertySetQuery q;
    // A single condition on the title. The stored events are titled "event", so a query for
    // "probe" leaves them out and its answer holds just the events inserted during the benchmark.
    auto* c = static_cast<TwPropertyQuery*>(q.Query.InsertNew(0));
    c->PropertyName = u"Title";
    c->Operator = kTwOpEqual;
    const ZepString value(title);
    c->Value = Text(value);
    return q;
}

void BM_FanOutToClients(benchmark::State& state) {
    const bool tls = state.range(0) != 0;
    Calendar calendar(100);
    const uint16_t port = FreeLoopbackPort();
    std::shared_ptr<ZepAcceptor> acceptor = calendar.Publish(port, true, tls);
    ZepSettings client;
    // The server's certificate is self-signed, with no authority behind it, so the callback
    // accepts whatever certificate it is shown.
    if (tls)
        client.tls = ZepTlsContext::Client([](const std::string&) { return true; });
    std::vector<std::shared_ptr<ZepBridge>> bridges;
    std::vector<ZepRef<XRemoteScheduleDataView>> views;
    std::vector<ZepRef<ArrivalListener>> listeners;
    TwSequence names(TwPropertyName::StaticClass());
    for (const char16_t* n : {u"Title", u"StartDate", u"EndDate"})
        static_cast<TwPropertyName*>(names.InsertNew(names.GetLength()))->PropertyName = n;
    const TwPropertySetQuery query = TitleIs(u"probe");
    // A bridge per client gives each its own connection. Waiting for the end mark before going on
    // to the next client keeps the first answers out of the timed rounds.
    for (int i = 0; i < kClients; ++i) {
        bridges.push_back(
            ZepBridge::Connect("zep://127.0.0.1:" + std::to_string(port), nullptr, client));
        views.push_back(TwResolveRemote<XRemoteScheduleDataView>(*bridges.back(),
                                                                 "quendral.schedule.DataView"));
        listeners.push_back(ZepRef<ArrivalListener>::Make());
        views.back()->createQuery(u"Client.Rights.Events", u"ann", query, names,
                                  ZepRef<XQueryListener>(listeners.back().Get()));
        listeners.back()->Wait([](ArrivalListener& l) { return l.ends > 0; });
    }
    // The bytes of one change as the object stream writes them.
    TwSequence change(TwPropertySetUpdate::StaticClass());
    // Built like the timed insert and serialised once, to give the raw peer a payload of the same
    // kind and size.
    auto* update = static_cast<TwPropertySetUpdate*>(change.InsertNew(0));
    update->Type = kTwUpdateInsert;
    update->Uid = u"probe-0";
    update->Values = EventValues(u"probe-0", u"probe", 0);
    MemoryStream bytes;
    change.GetElementType()->GetSequenceType()->Write(&change, bytes);
    RawFanOut raw(bytes.Size());

    std::vector<double> shared;
    std::vector<double> peer;
    int round = 0;
    for (auto _ : state) {
        for (auto& l : listeners)
            l->Reset();
        const ZepString uid = ZepString::FromUtf8("probe-" + std::to_string(++round));
        // Taken before the change is built, so making the values and storing the event count as
        // well as the delivery.
        const auto start = Clock::now();
        TwSequence insert(TwPropertySetUpdate::StaticClass());
        auto* u = static_cast<TwPropertySetUpdate*>(insert.InsertNew(0));
        u->Type = kTwUpdateInsert;
        u->Values = EventValues(uid, u"probe", round);
        calendar.writer->updateContainer(u"Client.Rights.Events", u"ann", insert);
        // The order of waiting does not distort the times: each listener noted its own arrival, so
        // a client served early is not charged for those waited for before it.
        for (auto& l : listeners) {
            l->Wait([](ArrivalListener& x) { return x.arrived; });
            shared.push_back(Ms(l->at - start));
        }
        state.PauseTiming();
        for (double ms : raw.Send(bytes.Bytes()))
            peer.push_back(ms);
        // Removing the event empties the query's answer again for the next round. The short sleep
        // gives the removal time to reach the clients before Reset; a late one would raise
        // `entries` but not set `arrived`.
        TwSequence remove(TwPropertySetUpdate::StaticClass());
        auto* r = static_cast<TwPropertySetUpdate*>(remove.InsertNew(0));
        r->Type = kTwUpdateRemove;
        r->Uid = uid;
        calendar.writer->updateContainer(u"Client.Rights.Events", u"ann", remove);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        state.ResumeTiming();
    }
    // The rounds are pooled: 20 iterations with 200 clients give 4000 times, so the slowest is the
    // worst single arrival of the whole run.
    const auto [median, slowest] = Spread(shared);
    const auto [rawMedian, rawSlowest] = Spread(peer);
    state.counters["clients"] = kClients;
    state.counters["median_ms"] = median;
    state.counters["slowest_ms"] = slowest;
    state.counters["raw_median_ms"] = rawMedian;
    state.counters["raw_slowest_ms"] = rawSlowest;
    state.counters["ratio_slowest"] = rawSlowest > 0 ? slowest / rawSlowest : 0;
    state.counters["bytes"] = static_cast<double>(bytes.Size());
    views.clear();
    for (auto& b : bridges)
        b->Close();
    // The served views go with their connections; the file outlives them.
    for (int i = 0; i < 500 && acceptor->ConnectionCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Closed before `calendar` goes out of scope, since the published factory holds a pointer to
    // it.
    acceptor->Close();
}
// Argument 1: over TLS.
BENCHMARK(BM_FanOutToClients)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->UseRealTime();

void BM_ReconnectAndReplay(benchmark::State& state) {
    constexpr int kEvents = 10'000;
    Calendar calendar(kEvents);
    // The queue is local to this function, so it is put in place before the server connects and
    // taken out again at the end, before it is destroyed.
    TwPostedJobQueue queue;
    TwSetJobQueue(&queue);
    const uint16_t port = FreeLoopbackPort();
    std::shared_ptr<ZepAcceptor> acceptor = calendar.Publish(port, false);
    TwCalendarServerPath entry;
    entry.Uid = u"bench";
    entry.ServerURL = ZepString::FromUtf8("zep://127.0.0.1:" + std::to_string(port));
    entry.Login = u"ann";
    entry.Password = u"pw";
    TwRef<TwCalendarServer> server = TwFindOrCreateCalendarServer(entry);
    ZepRef<LocalDataView> view = server->Connect();
    if (!view) {
        state.SkipWithError("the login was refused");
        return;
    }
    auto listener = ZepRef<ArrivalListener>::Make();
    TwSequence names(TwPropertyName::StaticClass());
    for (const char16_t* n : {u"Title", u"StartDate", u"EndDate"})
        static_cast<TwPropertyName*>(names.InsertNew(names.GetLength()))->PropertyName = n;
    // The query has no condition, so it covers the whole calendar. Its first answer is awaited
    // below, which leaves the timed rounds with replays alone.
    view->createQuery(u"Client.Rights.Events", u"ann", TwPropertySetQuery(), names,
                      ZepRef<XQueryListener>(listener.Get()));
    listener->Wait([](ArrivalListener& l) { return l.ends > 0; });
    size_t replayed = 0;
    for (auto _ : state) {
        // Stopping and reopening the server is not part of the measured time. The close cuts the
        // connection while `view` and `listener` live on in the client.
        state.PauseTiming();
        acceptor->Close();
        acceptor = nullptr;
        // The port may linger a moment after its connections closed.
        for (int i = 0; i < 500 && !acceptor; ++i) {
            // A null acceptor means another try after 10 ms, for up to 500 tries or about five
            // seconds.
            acceptor = calendar.Publish(port, false);
            if (!acceptor)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!acceptor) {
            state.SkipWithError("the port could not be opened again");
            break;
        }
        // Clears the limit on repeated reconnects, so that a delay left from the previous round
        // does not enter the measured time.
        LocalDataView::ResetReconnectThrottle();
        // The end mark of the previous answer would otherwise satisfy the Wait below before the
        // replay had begun.
        listener->Reset();
        state.ResumeTiming();
        // The result is not used. The call is there to run into the broken transport, which makes
        // the view reconnect and replay its live query to the same listener.
        view->getContainerAccessMode(u"Client.Rights.Events", u"ann");
        listener->Wait([](ArrivalListener& l) { return l.ends > 0; });
        replayed = listener->entries;
    }
    state.counters["entries"] = static_cast<double>(replayed);
    view = nullptr;
    server = nullptr;
    TwReleaseCalendarServers();
    acceptor->Close();
    TwSetJobQueue(nullptr);
}
// Real time is used because this thread mostly waits while others do the work, which its CPU time
// would not show. The iterations are fixed at five, as each one restarts the server.
BENCHMARK(BM_ReconnectAndReplay)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
