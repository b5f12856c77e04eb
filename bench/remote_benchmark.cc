// Remote calls over loopback TCP in one process (a client connection and the acceptor's), each
// beside a raw TCP exchange of the same bytes in the same run, so the counters show the ratio
// to the transport's limit:
//   SmallCall    round trips of querySynchronizeConflict (three short strings and a number)
//   RawSmall     the same request and reply sizes echoed over a plain socket
//   UpdateQuery  one-way updateQuery batches of 10,000 entries, each followed by its delivery
//   RawUpdate    the same batch size sent over a plain socket and acknowledged with one byte
//   UpdateQueryInTurns  the two above in one loop, sixteen batches of each in turn (their ratio
//                with both seeing the machine in the same state)
//   UpdateQueryReadEvery  the same, the listener reading every entry's Uid and values
//   UpdateQueryDistinct / RawUpdateDistinct  every entry with a title of its own, as when no
//                value repeats from one entry to the next (a received batch shares the box
//                of a value equal to the previous entry's), the listener reading every entry
// and, to show where an UpdateQuery's time goes, the same batch's bytes made and read back in
// memory, directly from and into the records (as the calls do) and through the component-model
// structures (as they did):
//   BatchToBytes / BatchFromBytes                          records -> bytes / bytes -> records
//   BatchToBytesDistinct / BatchFromBytesDistinct          the same, no value repeating
//   BatchToBytesDated    records -> bytes, each entry also with a start and an end of its own,
//                        as a time-range answer's occurrences carry them
//   BatchToBytesCold                                       records -> bytes, none of them in cache
//   BatchToBytesViaStructures / BatchFromBytesViaStructures
//   BatchFromBytesDated  bytes -> records, each entry also with a start and an end of its own,
//                        as a time-range answer's occurrences carry them
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/inturns.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/registration.h"
#include "objectmodel/stringtypes.h"
#include "platform/zep/zepconnection.h"
#include "platform/zep/zepframe.h"
#include "remote/bridges.h"
#include "remote/remoteregistration.h"
#include "remote/remotestructs.h"
#include "remote/sequenceconverters.h"
#include "remote/updatebatch.h"

namespace {

constexpr size_t kEntries = 10000;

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
    void updateQuery(const TwSequence& updates) override {
        if (readEvery_)
            ReadEvery(updates);
        std::lock_guard lock(mutex_);
        received_ += updates.GetLength();
        cv_.notify_all();
    }
    // From now on every entry's Uid and values are read, as a real listener does.
    void SetReadEvery(bool on) { readEvery_ = on; }
    size_t UnitsRead() const { return unitsRead_; }
    void WaitFor(size_t total) {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return received_ >= total; });
    }

  private:
    void ReadEvery(const TwSequence& updates) {
        size_t units = 0;
        for (size_t i = 0; i < updates.GetLength(); ++i) {
            const auto& u = updates.At<TwPropertySetUpdate>(i);
            units += u.Uid.Length() + u.Type;
            for (size_t k = 0; k < u.Values.GetLength(); ++k) {
                const auto& v = u.Values.At<TwPropertyValue>(k);
                units += v.PropertyName.Length();
                if (const auto* text = v.Value.As<ZepString>(TwUStringType::Instance()))
                    units += text->Length();
            }
        }
        unitsRead_ += units;
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    size_t received_ = 0;
    std::atomic<bool> readEvery_{false};
    std::atomic<size_t> unitsRead_{0};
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

struct RemoteSetup {
    ZepRef<Listener> listener = ZepRef<Listener>::Make();
    std::shared_ptr<ZepObjectRegistry> registry = std::make_shared<ZepObjectRegistry>();
    std::shared_ptr<ZepAcceptor> acceptor;
    std::shared_ptr<ZepBridge> bridge;
    ZepRef<XSynchronizeCallback> callback;
    ZepRef<XQueryListener> remoteListener;

    RemoteSetup() {
        TwRegisterBaseTypes();
        TwRegisterRemoteTypes();
        registry->Register("bench.Callback",
                           Publish<XSynchronizeCallback>(ZepRef<Callback>::Make()));
        registry->Register("bench.Listener", Publish<XQueryListener>(listener));
        acceptor = ZepAcceptor::Open("zep://127.0.0.1:0", registry, nullptr);
        bridge = ZepBridge::Connect("zep://127.0.0.1:" + std::to_string(acceptor->Port()), nullptr);
        Resolve("bench.Callback", callback);
        Resolve("bench.Listener", remoteListener);
    }
    ~RemoteSetup() {
        callback = nullptr;
        remoteListener = nullptr;
        bridge->Close();
        acceptor->Close();
    }
    template <class I>
    void Resolve(const char* name, ZepRef<I>& out) {
        ZepInterfacePair pair = bridge->Resolve(name, TwUikOf<I>());
        twbridge::InterfaceFunctions<I>::FromZep(out, pair);
        pair.vmt->release(pair.object);
    }
};

TwSequence MakeBatch() {
    TwSequence updates(TwPropertySetUpdate::StaticClass());
    ZepString title(u"Weekly planning");
    TwAny value(&title, TwUStringType::Instance());
    for (size_t i = 0; i < kEntries; ++i) {
        auto* u = static_cast<TwPropertySetUpdate*>(updates.InsertNew(i));
        u->Uid = ZepString::FromUtf8("item/" + std::to_string(i));
        u->Type = kTwUpdateInsert;
        TwAddPropertyValue(u->Values, u"Title", value);
    }
    return updates;
}

// The same entries, each titled apart ("Weekly planning 00042"), so no value repeats.
TwSequence MakeDistinctBatch() {
    TwSequence updates(TwPropertySetUpdate::StaticClass());
    for (size_t i = 0; i < kEntries; ++i) {
        auto* u = static_cast<TwPropertySetUpdate*>(updates.InsertNew(i));
        u->Uid = ZepString::FromUtf8("item/" + std::to_string(i));
        u->Type = kTwUpdateInsert;
        std::string digits = std::to_string(100000 + i).substr(1);
        ZepString title = ZepString::FromUtf8("Weekly planning " + digits);
        TwAddPropertyValue(u->Values, u"Title", TwAny(&title, TwUStringType::Instance()));
    }
    return updates;
}

// The entries of MakeBatch, each also with a StartDate and an EndDate of its own (a pair made
// together, as a time-range answer makes them), an hour apart and a day after the previous.
TwSequence MakeDatedBatch() {
    TwSequence updates = MakeBatch();
    const int64_t first = CalDate(2026, 1, 5).DayNumber();
    for (size_t i = 0; i < kEntries; ++i) {
        auto& u = updates.At<TwPropertySetUpdate>(i);
        const CalDate day = CalDate::FromDayNumber(first + static_cast<int64_t>(i));
        TwAny start, end;
        TwAnyPairFromDateTimes(start, DateTime{day, ClockTime(9, 0, 0)}, end,
                               DateTime{day, ClockTime(10, 0, 0)});
        TwAddPropertyValue(u.Values, u"StartDate", start);
        TwAddPropertyValue(u.Values, u"EndDate", end);
    }
    return updates;
}

// A plain socket pair over loopback; the peer thread reads `request` bytes and answers `reply`.
class RawPeer {
  public:
    RawPeer(size_t request, size_t reply) : request_(request), reply_(reply) {
        int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener, 1);
        socklen_t length = sizeof a;
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
        client_ = socket(AF_INET, SOCK_STREAM, 0);
        connect(client_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        server_ = accept(listener, nullptr, nullptr);
        close(listener);
        int one = 1;
        setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        setsockopt(server_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        thread_ = std::thread([this] { Serve(); });
    }
    ~RawPeer() {
        shutdown(client_, SHUT_RDWR);
        thread_.join();
        close(client_);
        close(server_);
    }
    // The buffers are made once, so that a round trip measures the socket alone and not the
    // allocator (a batch's buffer is large enough for glibc to map and fault in afresh).
    void RoundTrip() {
        Send(client_, out_);
        Receive(client_, in_);
    }

  private:
    static void Send(int fd, const std::vector<uint8_t>& b) {
        for (size_t done = 0; done < b.size();) {
            ssize_t n = send(fd, b.data() + done, b.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += static_cast<size_t>(n);
        }
    }
    static bool Receive(int fd, std::vector<uint8_t>& b) {
        for (size_t done = 0; done < b.size();) {
            ssize_t n = recv(fd, b.data() + done, b.size() - done, 0);
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    void Serve() {
        std::vector<uint8_t> in(request_), out(reply_, 2);
        while (Receive(server_, in))
            Send(server_, out);
    }

    size_t request_, reply_;
    std::vector<uint8_t> out_ = std::vector<uint8_t>(request_, 1);
    std::vector<uint8_t> in_ = std::vector<uint8_t>(reply_);
    int client_ = -1, server_ = -1;
    std::thread thread_;
};

// Frame sizes of the small call: header, three strings and a 16-bit number; the reply's
// header and the 16-bit result.
size_t SmallRequestBytes() {
    return 4 + 19 + 3 * (4 + 4) + 2;
}
size_t SmallReplyBytes() {
    return 4 + 5 + 2;
}

size_t BatchBytes(const TwSequence& batch) {
    ZepSequenceHandle z = nullptr;
    TwPropertySetUpdateListToPlatformAny(batch, z);
    ZepStream s;
    pzep::MarshalValue(s, &z, kZepTypeSequence, nullptr, kZepMarshal);
    pzep::SequenceRelease(z);
    return 4 + 19 + s.Output().size();
}

void SmallCall(benchmark::State& state) {
    RemoteSetup setup;
    ZepString a(u"Text"), b(u"Both"), c(u"Side");
    for (auto _ : state)
        benchmark::DoNotOptimize(setup.callback->querySynchronizeConflict(a, b, c, 7));
    state.counters["round_trips_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void RawSmall(benchmark::State& state) {
    RawPeer peer(SmallRequestBytes(), SmallReplyBytes());
    for (auto _ : state)
        peer.RoundTrip();
    state.counters["round_trips_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void SendBatches(benchmark::State& state, const TwSequence& batch, bool readEvery) {
    RemoteSetup setup;
    setup.listener->SetReadEvery(readEvery);
    size_t sent = 0;
    for (auto _ : state) {
        setup.remoteListener->updateQuery(batch);
        sent += kEntries;
        setup.listener->WaitFor(sent);
    }
    state.counters["entries_per_s"] =
        benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kIsRate);
    if (readEvery)
        benchmark::DoNotOptimize(setup.listener->UnitsRead());
}

void UpdateQuery(benchmark::State& state) {
    TwRegisterBaseTypes();
    TwRegisterRemoteTypes();
    SendBatches(state, MakeBatch(), false);
}

void UpdateQueryReadEvery(benchmark::State& state) {
    TwRegisterBaseTypes();
    TwRegisterRemoteTypes();
    SendBatches(state, MakeBatch(), true);
}

void UpdateQueryDistinct(benchmark::State& state) {
    TwRegisterBaseTypes();
    TwRegisterRemoteTypes();
    SendBatches(state, MakeDistinctBatch(), true);
}

void RawBatch(benchmark::State& state, const TwSequence& batch) {
    RawPeer peer(BatchBytes(batch), 1);
    size_t sent = 0;
    for (auto _ : state) {
        peer.RoundTrip();
        sent += kEntries;
    }
    state.counters["entries_per_s"] =
        benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kIsRate);
}

void RawUpdate(benchmark::State& state) {
    TwRegisterBaseTypes();
    TwRegisterRemoteTypes();
    RawBatch(state, MakeBatch());
}

void RawUpdateDistinct(benchmark::State& state) {
    TwRegisterBaseTypes();
    TwRegisterRemoteTypes();
    RawBatch(state, MakeDistinctBatch());
}

// UpdateQuery and RawUpdate in one loop, sixteen batches of each in turn, each stretch timed
// alone, so that both see the machine in the same state (a shared host runs a core at another
// speed for a while, which moves rows measured a second apart by different factors).
void UpdateQueryInTurns(benchmark::State& state) {
    TwRegisterBaseTypes();
    TwRegisterRemoteTypes();
    const TwSequence batch = MakeBatch();
    RemoteSetup setup;
    RawPeer peer(BatchBytes(batch), 1);
    size_t sent = 0;
    const benchsupport::TurnTimes t = benchsupport::TimeInTurns(
        state, 16,
        [&] {
            setup.remoteListener->updateQuery(batch);
            sent += kEntries;
            setup.listener->WaitFor(sent);
        },
        [&] { peer.RoundTrip(); });
    state.counters["update_us"] = t.mineUs;
    state.counters["raw_us"] = t.peerUs;
    state.counters["ratio_raw"] = t.Ratio();
}

std::vector<uint8_t> StructureBytes(const TwSequence& batch) {
    ZepSequenceHandle z = nullptr;
    TwPropertySetUpdateListToPlatformAny(batch, z);
    ZepStream s;
    pzep::MarshalValue(s, &z, kZepTypeSequence, nullptr, kZepMarshal);
    pzep::SequenceRelease(z);
    return std::move(s.Output());
}

void WriteBatches(benchmark::State& state, const TwSequence& batch) {
    for (auto _ : state) {
        ZepStream s;
        TwWriteUpdateBatch(s, batch);
        benchmark::DoNotOptimize(s.Output().data());
    }
    state.counters["entries_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kEntries), benchmark::Counter::kIsRate);
}

void BatchToBytes(benchmark::State& state) {
    TwRegisterBaseTypes();
    TwRegisterRemoteTypes();
    WriteBatches(state, MakeBatch());
}

void BatchToBytesDistinct(benchmark::State& state) {
    TwRegisterBaseTypes();
    TwRegisterRemoteTypes();
    WriteBatches(state, MakeDistinctBatch());
}

void BatchToBytesDated(benchmark::State& state) {
    TwRegisterBaseTypes();
    TwRegisterRemoteTypes();
    WriteBatches(state, MakeDatedBatch());
}

// As BatchToBytes, with the records and the buffer out of every cache before each batch, as a
// sender finds them after others ran on its processor: what the sending side waits for.
void BatchToBytesCold(benchmark::State& state) {
    TwRegisterBaseTypes();
    TwRegisterRemoteTypes();
    TwSequence batch = MakeBatch();
    std::vector<uint8_t> evict(48u << 20);
    uint8_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::fill(evict.begin(), evict.end(), ++round);
        state.ResumeTiming();
        ZepStream s;
        TwWriteUpdateBatch(s, batch);
        benchmark::DoNotOptimize(s.Output().data());
    }
    benchmark::DoNotOptimize(evict.data());
    state.counters["entries_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kEntries), benchmark::Counter::kIsRate);
}

void BatchToBytesViaStructures(benchmark::State& state) {
    TwRegisterBaseTypes();
    TwRegisterRemoteTypes();
    TwSequence batch = MakeBatch();
    for (auto _ : state)
        benchmark::DoNotOptimize(StructureBytes(batch).data());
    state.counters["entries_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kEntries), benchmark::Counter::kIsRate);
}

// Each read into a fresh list, destroyed in the loop as a served call's is.
void ReadBatches(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    for (auto _ : state) {
        TwSequence back(TwPropertySetUpdate::StaticClass());
        ZepStream in(bytes);
        TwReadUpdateBatch(in, back);
        benchmark::DoNotOptimize(back.GetLength());
    }
    state.counters["entries_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kEntries), benchmark::Counter::kIsRate);
}

void BatchFromBytes(benchmark::State& state) {
    TwRegisterBaseTypes();
    TwRegisterRemoteTypes();
    ReadBatches(state, StructureBytes(MakeBatch()));
}

void BatchFromBytesDistinct(benchmark::State& state) {
    TwRegisterBaseTypes();
    TwRegisterRemoteTypes();
    ReadBatches(state, StructureBytes(MakeDistinctBatch()));
}

void BatchFromBytesDated(benchmark::State& state) {
    TwRegisterBaseTypes();
    TwRegisterRemoteTypes();
    ReadBatches(state, StructureBytes(MakeDatedBatch()));
}

void BatchFromBytesViaStructures(benchmark::State& state) {
    TwRegisterBaseTypes();
    TwRegisterRemoteTypes();
    const std::vector<uint8_t> bytes = StructureBytes(MakeBatch());
    for (auto _ : state) {
        ZepSequenceHandle z = pzep::SequenceNew(ZEP_TwPropertySetUpdate_getTypeInfo());
        ZepStream in(bytes);
        pzep::MarshalValue(in, &z, kZepTypeSequence, nullptr, kZepUnmarshal);
        TwSequence back(TwPropertySetUpdate::StaticClass());
        TwPropertySetUpdateListFromPlatformAny(back, z);
        pzep::SequenceRelease(z);
        benchmark::DoNotOptimize(back.GetLength());
    }
    state.counters["entries_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kEntries), benchmark::Counter::kIsRate);
}

BENCHMARK(SmallCall)->UseRealTime();
BENCHMARK(RawSmall)->UseRealTime();
BENCHMARK(UpdateQuery)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(RawUpdate)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(UpdateQueryInTurns)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(UpdateQueryReadEvery)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(UpdateQueryDistinct)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(RawUpdateDistinct)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BatchToBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BatchToBytesDistinct)->Unit(benchmark::kMillisecond);
BENCHMARK(BatchToBytesDated)->Unit(benchmark::kMillisecond);
BENCHMARK(BatchToBytesCold)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BatchToBytesViaStructures)->Unit(benchmark::kMillisecond);
BENCHMARK(BatchFromBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BatchFromBytesDistinct)->Unit(benchmark::kMillisecond);
BENCHMARK(BatchFromBytesDated)->Unit(benchmark::kMillisecond);
BENCHMARK(BatchFromBytesViaStructures)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
