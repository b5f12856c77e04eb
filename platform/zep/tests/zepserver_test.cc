// The server under hostile or careless peers: frames announced large and sent slowly, more
// connections than descriptors, connections that never speak, many idle clients; and the
// guarantees that must hold meanwhile (replies to a one-way handler that calls back, a shutdown
// that waits for what is still served). Memory is checked by the runtime's counters and
// /proc with generous bounds, threads by counting them; nothing here races a clock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/zep/tests/zeptestecho.h"

namespace {

using namespace zeptest;

size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t total = 0, resident = 0;
    statm >> total >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

size_t ThreadCount() {
    size_t count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir))
            count += e->d_name[0] != '.';
        closedir(dir);
    }
    return count;
}

// Sends all of `bytes`; false when the peer is gone.
bool SendAll(int fd, const std::vector<uint8_t>& bytes) {
    return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// A frame header announcing `length` bytes, followed by the first `sent` of them.
std::vector<uint8_t> AnnouncedFrame(uint32_t length, size_t sent) {
    std::vector<uint8_t> bytes(4 + sent, 0);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(length >> (8 * i));
    if (sent > 0)
        bytes[4] = 1;  // a call
    return bytes;
}

// A text of `length` letters running through the first `period` of the alphabet, so that a
// reversed answer shows any unit out of place.
std::string CyclingLetters(size_t length, size_t period) {
    std::string text(length, 'a');
    for (size_t k = 0; k < length; ++k)
        text[k] = static_cast<char>('a' + k % period);
    return text;
}

class ZepServerTest : public ::testing::Test {
  protected:
    void Open(const ZepSettings& settings, ZepLockCallback lock = nullptr) {
        acceptor_ = ZepAcceptor::Open("zep://127.0.0.1:0", EchoRegistry(echo_), lock, settings);
        ASSERT_TRUE(acceptor_);
        url_ = "zep://127.0.0.1:" + std::to_string(acceptor_->Port());
    }
    void TearDown() override {
        for (int fd : raw_)
            close(fd);
        if (acceptor_)
            acceptor_->Close();
    }
    int Raw(int timeoutS = 10) {
        int fd = RawConnect(acceptor_->Port(), timeoutS);
        EXPECT_GE(fd, 0);
        raw_.push_back(fd);
        return fd;
    }
    // A good client: connects, resolves and calls.
    bool GoodCallWorks() {
        auto bridge = ZepBridge::Connect(url_, nullptr);
        if (!bridge)
            return false;
        ZepInterfacePair p = bridge->Resolve("test.Echo", EchoUik());
        if (p.IsNull())
            return false;
        bool ok = Reverse(p, "abc") == std::make_pair(std::string("cba"), 3);
        p.vmt->release(p.object);
        return ok;
    }

    Echo echo_;
    std::shared_ptr<ZepAcceptor> acceptor_;
    std::string url_;
    std::vector<int> raw_;
};

TEST_F(ZepServerTest, LargeFrameAnnouncementsCostOnlyTheBytesThatArrive) {
    Open({});
    const size_t before = ResidentBytes();
    constexpr int kPeers = 40;
    for (int i = 0; i < kPeers; ++i)
        ASSERT_TRUE(SendAll(Raw(), AnnouncedFrame(16u << 20, 1)));
    // Every peer's byte was read (each frame is first given a 4 KiB chunk): what is set aside
    // grows with what arrived, not with what was announced (40 x 16 MiB would be 640 MiB).
    ASSERT_TRUE(Eventually([&] { return acceptor_->BufferedBytes() >= size_t{kPeers} * 4096; }));
    EXPECT_LE(acceptor_->BufferedBytes(), size_t{kPeers} * (64u << 10));
    EXPECT_LT(ResidentBytes(), before + (64u << 20));
    EXPECT_TRUE(GoodCallWorks());
}

TEST_F(ZepServerTest, BytesInFlightStayWithinTheAcceptorsBudget) {
    ZepSettings settings;
    settings.maxTotalBytes = 1u << 20;
    settings.callTimeoutMs = 0;  // the slow senders stay; only the budget holds them back
    Open(settings);
    // Eight peers each send 512 KiB of an 8 MiB frame: 4 MiB offered, 1 MiB may be held.
    const std::vector<uint8_t> chunk = AnnouncedFrame(8u << 20, 512u << 10);
    std::vector<std::thread> senders;
    for (int i = 0; i < 8; ++i)
        senders.emplace_back([fd = Raw(), &chunk] { SendAll(fd, chunk); });
    ASSERT_TRUE(Eventually([&] { return acceptor_->BufferedBytes() >= (1u << 20) - (64u << 10); }));
    // Small calls still get through (each frame's first chunk is always granted).
    EXPECT_TRUE(GoodCallWorks());
    EXPECT_LE(acceptor_->BufferedBytes(), (1u << 20) + 16 * 4096);
    for (int fd : raw_)
        shutdown(fd, SHUT_RDWR);  // ends the senders
    for (auto& t : senders)
        t.join();
}

TEST_F(ZepServerTest, ConnectionsThatNeverCompleteAFrameAreDropped) {
    ZepSettings settings;
    settings.connectTimeoutMs = 300;
    Open(settings);
    auto bridge = ZepBridge::Connect(url_, nullptr);
    ASSERT_TRUE(bridge);
    ZepInterfacePair p = bridge->Resolve("test.Echo", EchoUik());
    ASSERT_FALSE(p.IsNull());
    int silent = Raw();
    int halfHeader = Raw();
    ASSERT_TRUE(SendAll(halfHeader, {9, 0}));
    EXPECT_TRUE(PeerClosed(silent)) << "never sent a byte";
    EXPECT_TRUE(PeerClosed(halfHeader)) << "never sent a whole frame";
    // A client that spoke in time stays, however long it is idle afterwards.
    EXPECT_EQ(Reverse(p, "idle").first, "eldi");
    p.vmt->release(p.object);
}

TEST_F(ZepServerTest, ConnectionsBeyondTheCapAreClosedAtOnce) {
    ZepSettings settings;
    settings.maxConnections = 2;
    settings.connectTimeoutMs = 600000;  // only the cap may close the third
    Open(settings);
    auto a = ZepBridge::Connect(url_, nullptr);
    auto b = ZepBridge::Connect(url_, nullptr);
    ZepInterfacePair pa = a->Resolve("test.Echo", EchoUik());
    ZepInterfacePair pb = b->Resolve("test.Echo", EchoUik());
    ASSERT_FALSE(pa.IsNull());
    ASSERT_FALSE(pb.IsNull());
    EXPECT_TRUE(PeerClosed(Raw()));
    EXPECT_EQ(acceptor_->RefusedCount(), 1u);
    EXPECT_EQ(acceptor_->ConnectionCount(), 2u);
    EXPECT_EQ(Reverse(pa, "ab").first, "ba");
    pa.vmt->release(pa.object);
    pb.vmt->release(pb.object);
    // A closed connection makes room for a new one.
    b->Close();
    EXPECT_TRUE(Eventually([&] { return acceptor_->ConnectionCount() == 1; }));
    EXPECT_TRUE(GoodCallWorks());
}

TEST_F(ZepServerTest, IdleConnectionsHaveNoThreadOfTheirOwn) {
    Open({});
    ASSERT_TRUE(GoodCallWorks());  // the reactor and its pool are running
    const size_t before = ThreadCount();
    constexpr int kClients = 200;
    std::vector<std::shared_ptr<ZepBridge>> bridges;
    std::vector<ZepInterfacePair> held;
    for (int i = 0; i < kClients; ++i) {
        bridges.push_back(ZepBridge::Connect(url_, nullptr));
        ASSERT_TRUE(bridges.back());
        held.push_back(bridges.back()->Resolve("test.Echo", EchoUik()));
        ASSERT_FALSE(held.back().IsNull());
    }
    EXPECT_TRUE(Eventually([&] { return echo_.refs == kClients; }));
    // Both ends of all 200 connections are in this process: before, each end had three threads.
    EXPECT_LE(ThreadCount(), before + 16);
    EXPECT_EQ(Reverse(held[kClients / 2], "mid").first, "dim");
    for (auto& p : held)
        p.vmt->release(p.object);
    for (auto& b : bridges)
        b->Close();
    EXPECT_TRUE(Eventually([&] { return echo_.refs == 0; }));
}

TEST_F(ZepServerTest, AOneWayHandlerThatCallsBackIsAnsweredWhileItsQueueIsFull) {
    ZepSettings settings;
    settings.maxConnectionBytes = 1;  // any queued frame fills the connection's room
    settings.callTimeoutMs = 5000;
    Open(settings);
    auto bridge = ZepBridge::Connect(url_, nullptr);
    ZepInterfacePair p = bridge->Resolve("test.Echo", EchoUik());
    ASSERT_FALSE(p.IsNull());
    Echo mine;
    ZepInterfacePair own{&mine, &kEchoVmt};
    void* values[] = {&own};
    // The server's one-way handler calls back on this connection; the one-way call behind it
    // leaves no room, but the call-back's reply must still be read.
    pzep::InvokeMethod(p.object, 6, kZepOneWay, values, kCallBackCaller, 1);
    Record(p, 1);
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard lock(echo_.mutex);
        return echo_.oneWays.size() == 1;
    }));
    {
        std::lock_guard lock(echo_.mutex);
        ASSERT_EQ(echo_.calledBack.size(), 1u);
        EXPECT_EQ(echo_.calledBack[0], "ko") << "the call-back's reply was not read";
    }
    p.vmt->release(p.object);
    bridge->Close();
    EXPECT_EQ(mine.refs, 0);
}

// The host's lock as a test double: recursive, and able to let go of every level and take
// them back, as a host's event loop does.
struct HostLock {
    std::recursive_mutex mutex;
    std::atomic<std::thread::id> owner;
    uint32_t depth = 0;

    void Acquire() {
        mutex.lock();
        if (depth++ == 0)
            owner.store(std::this_thread::get_id());
    }
    void Release() {
        if (--depth == 0)
            owner.store({});
        mutex.unlock();
    }
} gHost;

bool HostLockCallback(int32_t operation, void* levels, void*) {
    switch (operation) {
        case 0:
            gHost.Acquire();
            return true;
        case 1:
            gHost.Release();
            return true;
        case 2: {
            uint32_t held = gHost.owner == std::this_thread::get_id() ? gHost.depth : 0;
            for (uint32_t i = 0; i < held; ++i)
                gHost.Release();
            *static_cast<uint32_t*>(levels) = held;
            return true;
        }
        case 3:
            for (uint32_t i = 0; i < *static_cast<uint32_t*>(levels); ++i)
                gHost.Acquire();
            return true;
        default:
            return false;
    }
}

TEST_F(ZepServerTest, CloseWaitsForReleasesUnderTheHostLockItHolds) {
    Open({}, HostLockCallback);
    auto bridge = ZepBridge::Connect(url_, nullptr);
    ZepInterfacePair p = bridge->Resolve("test.Echo", EchoUik());
    ASSERT_FALSE(p.IsNull());
    ASSERT_TRUE(Eventually([&] { return echo_.refs == 1; }));
    // Like the host's thread: it holds its lock while it closes the server. The peer's
    // reference is released under that lock, and before Close returns.
    gHost.Acquire();
    acceptor_->Close();
    EXPECT_EQ(echo_.refs, 0) << "a release was left to run after Close";
    EXPECT_EQ(gHost.owner.load(), std::this_thread::get_id());
    EXPECT_EQ(gHost.depth, 1u);
    gHost.Release();
    EXPECT_TRUE(Eventually([&] { return echo_.refs == 0; }));
    p.vmt->release(p.object);
    bridge->Close();
}

std::atomic<int> gLetGoWhileHeld{0};

bool CountingHostLockCallback(int32_t operation, void* levels, void* unused) {
    if (operation == 2 && gHost.owner.load() == std::this_thread::get_id())
        ++gLetGoWhileHeld;
    return HostLockCallback(operation, levels, unused);
}

// A call served while its frame arrives waits for a stalled rest without the host's lock, so
// that a slow peer does not hold up the host; it is answered once the rest comes.
TEST_F(ZepServerTest, ACallWaitingForTheRestOfItsFrameLetsGoOfTheHostLock) {
    gLetGoWhileHeld = 0;
    Open({}, CountingHostLockCallback);
    const int fd = Raw();
    const uint32_t number = RawResolve(fd);
    ASSERT_NE(number, 0u);
    const std::string text = CyclingLetters(1u << 20, 23);
    const std::vector<uint8_t> frame = CallFrame(false, 5, number, 4, StringValue(text));
    const size_t half = frame.size() / 2;
    ASSERT_EQ(send(fd, frame.data(), half, MSG_NOSIGNAL), static_cast<ssize_t>(half));
    ASSERT_TRUE(Eventually([] { return gLetGoWhileHeld > 0; }));
    ASSERT_TRUE(gHost.mutex.try_lock()) << "held while the call waits for its bytes";
    gHost.mutex.unlock();
    ASSERT_EQ(send(fd, frame.data() + half, frame.size() - half, MSG_NOSIGNAL),
              static_cast<ssize_t>(frame.size() - half));
    std::vector<uint8_t> reply;
    ASSERT_TRUE(ReadFrame(fd, reply));
    EXPECT_EQ(ReversedOf(reply), std::string(text.rbegin(), text.rend()));
}

// The thread that reads a call serves it and hands the loop on: while served calls wait, the
// other connections are still read and answered, a large call whose frame comes in pieces
// among them.
TEST_F(ZepServerTest, OtherConnectionsAreReadWhileTheCallsTheirReadersServeWait) {
    Open({});
    {
        std::lock_guard lock(echo_.mutex);
        echo_.gateClosed = true;
    }
    std::vector<std::shared_ptr<ZepBridge>> waiting;
    std::vector<ZepInterfacePair> held;
    for (int i = 0; i < 3; ++i) {
        waiting.push_back(ZepBridge::Connect(url_, nullptr));
        held.push_back(waiting.back()->Resolve("test.Echo", EchoUik()));
        ASSERT_FALSE(held.back().IsNull());
        Record(held.back(), 0);  // waits at the gate in its server
    }
    EXPECT_TRUE(GoodCallWorks());
    const int fd = Raw();
    const uint32_t number = RawResolve(fd);
    ASSERT_NE(number, 0u);
    const std::string text = CyclingLetters(300u << 10, 19);
    const std::vector<uint8_t> frame = CallFrame(false, 5, number, 4, StringValue(text));
    for (size_t sent = 0, piece = frame.size() / 5 + 1; sent < frame.size(); sent += piece) {
        const size_t n = std::min(piece, frame.size() - sent);
        ASSERT_EQ(send(fd, frame.data() + sent, n, MSG_NOSIGNAL), static_cast<ssize_t>(n));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::vector<uint8_t> reply;
    ASSERT_TRUE(ReadFrame(fd, reply));
    EXPECT_EQ(ReversedOf(reply), std::string(text.rbegin(), text.rend()));
    {
        std::lock_guard lock(echo_.mutex);
        EXPECT_TRUE(echo_.oneWays.empty());
    }
    echo_.OpenGate();
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard lock(echo_.mutex);
        return echo_.oneWays.size() == 3;
    }));
    {
        std::lock_guard lock(echo_.mutex);
        EXPECT_FALSE(echo_.gateTimedOut);
    }
    for (auto& p : held)
        p.vmt->release(p.object);
    for (auto& b : waiting)
        b->Close();
}

// A host lock that served code takes only once the gate is open; the closing thread holds none.
std::atomic<bool> gGateOpen{true};

bool GatedLockCallback(int32_t operation, void* levels, void*) {
    switch (operation) {
        case 0:
            while (!gGateOpen)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return true;
        case 2:
            *static_cast<uint32_t*>(levels) = 0;
            return true;
        case 1:
        case 3:
            return true;
        default:
            return false;
    }
}

TEST_F(ZepServerTest, CloseWaitsForTheReleasesOfAPeerThatLeftBefore) {
    Open({}, GatedLockCallback);
    auto gone = ZepBridge::Connect(url_, nullptr);
    ZepInterfacePair p = gone->Resolve("test.Echo", EchoUik());
    ASSERT_FALSE(p.IsNull());
    ASSERT_TRUE(Eventually([&] { return echo_.refs == 1; }));
    // The peer leaves; the server's release of its reference waits at the gate.
    gGateOpen = false;
    gone->Close();
    ASSERT_TRUE(Eventually([&] { return acceptor_->ConnectionCount() == 0; }));
    // The acceptor tidies its list of connections when the next peer arrives.
    auto next = ZepBridge::Connect(url_, nullptr);
    ASSERT_TRUE(next);
    ASSERT_TRUE(Eventually([&] { return acceptor_->ConnectionCount() == 1; }));
    // A Close that does not wait returns with the gate still shut; one that waits returns once
    // the gate opens, a moment later.
    std::atomic<bool> closed{false};
    std::thread opener([&] {
        for (int i = 0; i < 300 && !closed; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        gGateOpen = true;
    });
    acceptor_->Close();
    const int refsAtClose = echo_.refs;
    closed = true;
    opener.join();
    EXPECT_EQ(refsAtClose, 0) << "a release was left to run after Close";
    EXPECT_TRUE(Eventually([&] { return echo_.refs == 0; }));
    p.vmt->release(p.object);
    next->Close();
}

// Peers connecting while the server closes: a connection accepted as Close runs is closed with
// the others, never left served after Close returned.
TEST_F(ZepServerTest, CloseLeavesNoConnectionThatArrivedMeanwhile) {
    for (int round = 0; round < 100; ++round) {
        Open({});
        std::atomic<bool> stop{false};
        std::vector<int> clients;
        std::thread connecting([&] {
            while (!stop) {
                clients.push_back(RawConnect(acceptor_->Port(), 10));
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        // Once the first connection is in, close in the middle of the stream of new ones.
        ASSERT_TRUE(Eventually([&] { return acceptor_->ConnectionCount() > 0; }));
        acceptor_->Close();
        stop = true;
        connecting.join();
        EXPECT_EQ(acceptor_->ConnectionCount(), 0u) << "round " << round;
        acceptor_.reset();
        for (int fd : clients) {
            if (fd >= 0)
                close(fd);
        }
    }
}

// The server in a child process with few descriptors: a flood of connections uses them up,
// and once it ends a good client is served. The child must never sit at its limit (with no
// descriptor left even the sanitizer runtime fails) nor end but through its input.
TEST(ZepDescriptorLimit, AGoodClientIsServedAfterAFlood) {
    RegisterEcho();
    int toChild[2], fromChild[2];
    ASSERT_EQ(pipe2(toChild, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(fromChild, O_CLOEXEC), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        execl(TIDE_ZEP_TEST_SERVER, TIDE_ZEP_TEST_SERVER, "--nofile", "64", nullptr);
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    char line[64] = {};
    FILE* out = fdopen(fromChild[0], "r");
    ASSERT_TRUE(out && std::fgets(line, sizeof line, out)) << "the server did not start";
    unsigned port = 0;
    ASSERT_EQ(std::sscanf(line, "port %u", &port), 1) << line;

    // More connections than the server has descriptors, each announcing a large frame.
    constexpr int kFlood = 200;
    std::vector<int> flood;
    for (int i = 0; i < kFlood; ++i) {
        int fd = RawConnect(static_cast<uint16_t>(port), 10);
        ASSERT_GE(fd, 0);
        SendAll(fd, AnnouncedFrame(16u << 20, 1));
        flood.push_back(fd);
    }
    // Those beyond its descriptors are closed at once instead of waiting in the queue.
    auto closedByServer = [&] {
        int closed = 0;
        for (int fd : flood) {
            pollfd p{fd, POLLIN, 0};
            char c;
            closed += poll(&p, 1, 0) == 1 && recv(fd, &c, 1, MSG_DONTWAIT) == 0;
        }
        return closed;
    };
    EXPECT_TRUE(Eventually([&] { return closedByServer() >= kFlood - 64; }));
    for (int fd : flood)
        close(fd);

    const std::string url = "zep://127.0.0.1:" + std::to_string(port);
    ZepSettings settings;
    settings.callTimeoutMs = 2000;  // an attempt the server cannot take yet is tried again
    EXPECT_TRUE(Eventually(
        [&] {
            auto bridge = ZepBridge::Connect(url, nullptr, settings);
            if (!bridge)
                return false;
            try {
                ZepInterfacePair p = bridge->Resolve("test.Echo", EchoUik());
                if (p.IsNull())
                    return false;
                bool ok = Reverse(p, "good").first == "doog";
                p.vmt->release(p.object);
                return ok;
            } catch (const ZepException&) {
                return false;  // still refused: the server has not seen the flood go yet
            }
        },
        50));

    close(toChild[1]);  // ends the server
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    std::fclose(out);
}

}  // namespace
