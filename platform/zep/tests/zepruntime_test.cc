// The runtime over a real loopback connection, with a small hand-made interface: calls with
// in, out and result values, one-way order, the generic error, call-backs to a blocked caller,
// references counted per connection and released when it closes, and malformed frames.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/zep/tests/zeptestecho.h"

namespace {

using namespace zeptest;

class ZepRuntimeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registry_ = EchoRegistry(echo_);
        acceptor_ = ZepAcceptor::Open("zep://127.0.0.1:0", registry_, nullptr);
        ASSERT_TRUE(acceptor_);
        url_ = "zep://127.0.0.1:" + std::to_string(acceptor_->Port());
    }
    void TearDown() override {
        if (acceptor_)
            acceptor_->Close();
    }

    // Sends `bytes` on a raw connection (then ends its writing side when `halfClose`): the
    // server closes the connection.
    void ExpectClosedAfter(const std::vector<uint8_t>& bytes, bool halfClose) {
        const int fd = RawConnect(acceptor_->Port(), 5);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
        if (halfClose)
            shutdown(fd, SHUT_WR);
        char c;
        EXPECT_EQ(recv(fd, &c, 1, 0), 0) << "the server closes a bad connection";
        close(fd);
    }

    // A raw connection, and the number the echo object is resolved as on it.
    void ConnectToEcho(int& fd, uint32_t& number) {
        fd = RawConnect(acceptor_->Port(), 5);
        ASSERT_GE(fd, 0);
        number = RawResolve(fd);
        ASSERT_NE(number, 0u);
    }

    Echo echo_;
    std::shared_ptr<ZepObjectRegistry> registry_;
    std::shared_ptr<ZepAcceptor> acceptor_;
    std::string url_;
};

TEST_F(ZepRuntimeTest, CallsCarryInOutAndResultValues) {
    auto bridge = ZepBridge::Connect(url_, nullptr);
    ASSERT_TRUE(bridge);
    ZepInterfacePair p = bridge->Resolve("test.Echo", EchoUik());
    ASSERT_FALSE(p.IsNull());
    EXPECT_EQ(Reverse(p, "abc"), std::make_pair(std::string("cba"), 3));
    EXPECT_EQ(Reverse(p, ""), std::make_pair(std::string(""), 0));
    EXPECT_TRUE(bridge->Resolve("test.Missing", EchoUik()).IsNull());
    p.vmt->release(p.object);
}

TEST_F(ZepRuntimeTest, ServerErrorsArriveAsTheGenericErrorAndTheServerGoesOn) {
    auto bridge = ZepBridge::Connect(url_, nullptr);
    ZepInterfacePair p = bridge->Resolve("test.Echo", EchoUik());
    try {
        Reverse(p, "fail");
        FAIL() << "no exception";
    } catch (const ZepSystemException&) {
        FAIL() << "a served error is not a transport failure";
    } catch (const ZepRuntimeException& e) {
        EXPECT_STREQ(e.what(), "asked to fail");
    }
    EXPECT_EQ(Reverse(p, "ok").first, "ko");
    // An unknown method index is reported, not fatal.
    void* none[] = {nullptr};
    pzep::InvokeMethod(p.object, 77, 0, none, nullptr, 0);
    EXPECT_THROW(pzep::RaisePending(3), ZepRuntimeException);
    EXPECT_EQ(Reverse(p, "xy").first, "yx");
    p.vmt->release(p.object);
}

TEST_F(ZepRuntimeTest, OneWayCallsKeepTheirOrderAndDoNotWait) {
    auto bridge = ZepBridge::Connect(url_, nullptr);
    ZepInterfacePair p = bridge->Resolve("test.Echo", EchoUik());
    // The first one waits on the server until the gate opens, which happens only after all
    // were sent: had sending waited for the server, the gate would have timed out.
    {
        std::lock_guard lock(echo_.mutex);
        echo_.gateClosed = true;
    }
    for (int32_t i = 0; i < 20; ++i)
        Record(p, i);
    echo_.OpenGate();
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard lock(echo_.mutex);
        return echo_.oneWays.size() == 20;
    }));
    EXPECT_FALSE(echo_.gateTimedOut) << "sending a one-way call waited for the server";
    for (int32_t i = 0; i < 20; ++i)
        EXPECT_EQ(echo_.oneWays[i], i);
    p.vmt->release(p.object);
}

TEST_F(ZepRuntimeTest, ReferencesAreCountedPerConnectionAndReleasedWhenItCloses) {
    auto bridge = ZepBridge::Connect(url_, nullptr);
    ZepInterfacePair a = bridge->Resolve("test.Echo", EchoUik());
    ZepInterfacePair b = bridge->Resolve("test.Echo", EchoUik());
    EXPECT_EQ(a.object, b.object) << "one proxy per object and connection";
    EXPECT_TRUE(Eventually([&] { return echo_.refs == 2; }));
    a.vmt->release(a.object);
    Reverse(b, "still there");
    b.vmt->release(b.object);
    EXPECT_TRUE(Eventually([&] { return echo_.refs == 0; }));

    ZepInterfacePair c = bridge->Resolve("test.Echo", EchoUik());
    EXPECT_TRUE(Eventually([&] { return echo_.refs == 1; }));
    bridge->Close();  // the peer's references go with the connection
    EXPECT_TRUE(Eventually([&] { return echo_.refs == 0; }));
    EXPECT_THROW(Reverse(c, "gone"), ZepSystemException);
    c.vmt->release(c.object);
}

TEST_F(ZepRuntimeTest, MalformedFramesCloseOnlyTheirConnection) {
    auto good = ZepBridge::Connect(url_, nullptr);
    ZepInterfacePair p = good->Resolve("test.Echo", EchoUik());
    const std::vector<std::vector<uint8_t>> garbage = {
        {0xff, 0xff, 0xff, 0x7f},                        // oversized length
        {0, 0, 0, 0},                                    // empty body
        {3, 0, 0, 0, 99, 1, 2},                          // unknown kind
        {6, 0, 0, 0, 5, 1, 0, 0, 0, 1},                  // release without its count
        {7, 0, 0, 0, 6, 1, 0, 0, 0, 1, 2},               // resolve without its name
        {11, 0, 0, 0, 1, 1, 0, 0, 0, 7, 0, 0, 0, 0, 0},  // call header cut short
    };
    for (const auto& bytes : garbage) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        ExpectClosedAfter(bytes, false);
        EXPECT_EQ(Reverse(p, "ab").first, "ba");
    }
    p.vmt->release(p.object);
}

TEST_F(ZepRuntimeTest, FramesOfEverySizeArriveWholeOnOneConnection) {
    // Bodies reuse the storage of served ones: each must hold its own bytes and no more, from
    // small ones after large ones to those beyond what is kept, both ways.
    auto bridge = ZepBridge::Connect(url_, nullptr);
    ZepInterfacePair p = bridge->Resolve("test.Echo", EchoUik());
    const size_t sizes[] = {300000, 10, 1u << 20, 4097, 5u << 20, 200000, 3, 600000, 4096};
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < std::size(sizes); ++i) {
            SCOPED_TRACE(sizes[i]);
            std::string text(sizes[i], 'a');
            for (size_t k = 0; k < text.size(); ++k)
                text[k] = static_cast<char>('a' + (k * 7 + i + round) % 26);
            auto [reversed, length] = Reverse(p, text);
            ASSERT_EQ(length, static_cast<int32_t>(text.size()));
            ASSERT_TRUE(std::equal(reversed.begin(), reversed.end(), text.rbegin(), text.rend()));
        }
    }
    p.vmt->release(p.object);
}

TEST_F(ZepRuntimeTest, BadFramesAfterLargeOnesAreStillRefused) {
    auto bridge = ZepBridge::Connect(url_, nullptr);
    ZepInterfacePair p = bridge->Resolve("test.Echo", EchoUik());
    ASSERT_EQ(Reverse(p, std::string(1u << 20, 'x')).second, 1 << 20);  // storage is kept now
    const std::vector<std::vector<uint8_t>> garbage = {
        {0xff, 0xff, 0xff, 0x7f},              // oversized length
        {0x01, 0x00, 0x00, 0x01},              // just over the 16 MiB limit
        {0x00, 0x20, 0x00, 0x00, 1, 1, 0, 0},  // 8 KiB announced, the peer leaves after 4
    };
    for (const auto& bytes : garbage) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        ExpectClosedAfter(bytes, true);
        EXPECT_EQ(Reverse(p, "ab").first, "ba");
    }
    p.vmt->release(p.object);
}

// Large calls are served while their frames arrive, yet only from whole frames: a call cut
// short, or one whose values run past its frame, is never served.
TEST_F(ZepRuntimeTest, LargeCallsArrivingInPiecesAreServedOnlyWhole) {
    std::string text(300000, 'a');
    for (size_t k = 0; k < text.size(); ++k)
        text[k] = static_cast<char>('a' + k * 7 % 26);
    const std::string reversed(text.rbegin(), text.rend());
    // A one-way record of `value` with bytes after it that no value reads.
    auto recordWithTail = [](uint8_t value) {
        std::vector<uint8_t> b = {value, 0, 0, 0};
        b.resize(200000, 0x5A);
        return b;
    };
    std::vector<uint8_t> overlong;
    PutU32(overlong, static_cast<uint32_t>(2 * text.size()));
    overlong.insert(overlong.end(), text.begin(), text.end());
    struct Row {
        const char* what;
        bool oneWay;
        uint16_t method;
        std::vector<uint8_t> values;
        bool cut;  // the peer leaves before the last part
        bool served;
    };
    const Row rows[] = {
        {"a call", false, 4, StringValue(text), false, true},
        {"a call cut short", false, 4, StringValue(text), true, false},
        {"a one-way call with bytes after its value", true, 5, recordWithTail(42), false, true},
        {"the same cut short in those bytes", true, 5, recordWithTail(43), true, false},
        {"a string running past its frame", false, 4, overlong, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        int fd = -1;
        uint32_t number = 0;
        ASSERT_NO_FATAL_FAILURE(ConnectToEcho(fd, number));
        const std::vector<uint8_t> frame = CallFrame(row.oneWay, 9, number, row.method, row.values);
        // The header and a first part, then up to the middle, then the rest: the server has
        // the call before its frame is whole.
        const size_t parts[] = {4 + 19 + 1000, frame.size() / 2,
                                row.cut ? frame.size() - 1000 : frame.size()};
        size_t at = 0;
        for (size_t to : parts) {
            // A bad frame may be refused before the peer is done sending it.
            if (send(fd, frame.data() + at, to - at, MSG_NOSIGNAL) !=
                static_cast<ssize_t>(to - at)) {
                ASSERT_FALSE(row.served);
                break;
            }
            at = to;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (row.cut)
            shutdown(fd, SHUT_WR);
        if (!row.oneWay) {
            std::vector<uint8_t> reply;
            const bool replied = ReadFrame(fd, reply);
            EXPECT_EQ(replied && ReversedOf(reply) == reversed, row.served);
        }
        if (!row.served) {
            EXPECT_TRUE(PeerClosed(fd)) << "a bad frame closes its connection";
        }
        close(fd);
    }
    acceptor_->Close();  // waits for what is still served
    EXPECT_EQ(echo_.oneWays, std::vector<int32_t>{42});
}

// Whatever follows a large one-way call served while its frame arrives (a call, a small or a
// large one-way call, one in pieces, the end at once or later), every call is served once and
// in order, and the connection's references go when it ends.
TEST_F(ZepRuntimeTest, WhatFollowsALargeOneWayCallIsServedInOrder) {
    auto large = [](uint8_t value) {
        std::vector<uint8_t> b = {value, 0, 0, 0};
        b.resize(200000, 0x5A);  // bytes after the value, which no value reads
        return b;
    };
    auto small = [](uint8_t value) { return std::vector<uint8_t>{value, 0, 0, 0}; };
    struct Step {
        const char* what;
        std::vector<uint8_t> frame;
        size_t pause;  // ms before the next step: the worker done with the last, or not
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        int fd = -1;
        uint32_t number = 0;
        ASSERT_NO_FATAL_FAILURE(ConnectToEcho(fd, number));
        {
            std::lock_guard lock(echo_.mutex);
            echo_.oneWays.clear();
        }
        const Step steps[] = {
            {"a large one-way call", CallFrame(true, 0, number, 5, large(1)), 20},
            {"a call", CallFrame(false, 9, number, 4, StringValue("abc")), 20},
            {"a large one-way call", CallFrame(true, 0, number, 5, large(2)), 0},
            {"a small one-way call right after it", CallFrame(true, 0, number, 5, small(3)), 20},
            {"a large one-way call in pieces", CallFrame(true, 0, number, 5, large(4)), 70},
            {"a large one-way call", CallFrame(true, 0, number, 5, large(5)), 0},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            const size_t parts[] = {step.pause == 70 ? 4 + 19 + 100 : step.frame.size(),
                                    step.frame.size()};
            size_t at = 0;
            for (size_t to : parts) {
                ASSERT_EQ(send(fd, step.frame.data() + at, to - at, MSG_NOSIGNAL),
                          static_cast<ssize_t>(to - at));
                at = to;
                std::this_thread::sleep_for(std::chrono::milliseconds(step.pause / 2));
            }
            if (step.frame[4] == 1) {
                std::vector<uint8_t> reply;
                ASSERT_TRUE(ReadFrame(fd, reply));
                EXPECT_EQ(ReversedOf(reply), "cba");
            }
        }
        // The end comes while the last one's worker may be waiting for more, or at once.
        if (round > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(round == 1 ? 5 : 100));
        close(fd);
        // What arrived is delivered before the references go.
        ASSERT_TRUE(Eventually([&] { return echo_.refs == 0; }))
            << "the ended connection's references are released";
        std::lock_guard lock(echo_.mutex);
        EXPECT_EQ(echo_.oneWays, (std::vector<int32_t>{1, 2, 3, 4, 5}));
    }
}

// Large calls that no values are read from (an unknown method or object, the runtime's own
// methods) are answered only once their frame came whole too: one cut short gets no answer.
TEST_F(ZepRuntimeTest, LargeCallsReadingNoValuesAreAnsweredOnlyWhole) {
    struct Row {
        const char* what;
        bool toEcho;  // else to an object number nothing is exported as
        uint16_t method;
        bool cut;
    };
    const Row rows[] = {
        {"an unknown method", true, 99, false},
        {"an unknown method cut short", true, 99, true},
        {"an unknown object", false, 4, false},
        {"an unknown object cut short", false, 4, true},
        {"the interface asked for", true, kZepMethodQueryInterface, false},
        {"the interface asked for, cut short", true, kZepMethodQueryInterface, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        int fd = -1;
        uint32_t number = 0;
        ASSERT_NO_FATAL_FAILURE(ConnectToEcho(fd, number));
        const ZepUik uik = EchoUik();
        std::vector<uint8_t> values(uik.bytes, uik.bytes + 16);
        values.resize(200000, 0x5A);
        const std::vector<uint8_t> frame =
            CallFrame(false, 9, row.toEcho ? number : number + 1000, row.method, values);
        // The header and a first part, then the rest but for its last bytes when cut.
        const size_t parts[] = {4 + 19 + 1000, row.cut ? frame.size() - 1000 : frame.size()};
        size_t at = 0;
        for (size_t to : parts) {
            ASSERT_EQ(send(fd, frame.data() + at, to - at, MSG_NOSIGNAL),
                      static_cast<ssize_t>(to - at));
            at = to;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (row.cut)
            shutdown(fd, SHUT_WR);
        std::vector<uint8_t> reply;
        EXPECT_EQ(ReadFrame(fd, reply), !row.cut);
        close(fd);
    }
}

TEST(ZepStalledPeer, AFrameLeftHalfSentClosesItsConnection) {
    ZepSettings settings;
    settings.callTimeoutMs = 200;
    auto acceptor = ZepAcceptor::Open("zep://127.0.0.1:0", std::make_shared<ZepObjectRegistry>(),
                                      nullptr, settings);
    ASSERT_TRUE(acceptor);
    const int fd = RawConnect(acceptor->Port(), 5);
    ASSERT_GE(fd, 0);
    const uint8_t half[] = {40, 0, 0, 0, 1, 2, 3};  // 40 bytes announced, 3 sent
    ASSERT_EQ(send(fd, half, sizeof half, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof half));
    char c;
    EXPECT_EQ(recv(fd, &c, 1, 0), 0) << "closed after the time-out, not held for ever";
    close(fd);
    acceptor->Close();
}

// A large call stops mid-frame while its server already decodes what arrived: the call
// time-out closes its connection, the connect time-out when it is the first frame, and a server
// closed meanwhile closes it too and returns. None is answered.
TEST(ZepStalledPeer, ALargeCallLeftHalfSentClosesItsConnection) {
    struct Row {
        const char* what;
        int callTimeoutMs;
        int connectTimeoutMs;
        bool resolveFirst;
        bool closeServer;
    };
    const Row rows[] = {
        {"stalled after a first frame", 200, 0, true, false},
        {"stalled in the first frame", 0, 300, false, false},
        {"the server closed meanwhile", 0, 0, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Echo echo;
        ZepSettings settings;
        settings.callTimeoutMs = row.callTimeoutMs;
        settings.connectTimeoutMs = row.connectTimeoutMs;
        auto acceptor =
            ZepAcceptor::Open("zep://127.0.0.1:0", EchoRegistry(echo), nullptr, settings);
        ASSERT_TRUE(acceptor);
        const int fd = RawConnect(acceptor->Port(), 5);
        ASSERT_GE(fd, 0);
        const uint32_t number = row.resolveFirst ? RawResolve(fd) : 1;
        const std::vector<uint8_t> frame =
            CallFrame(false, 9, number, 4, StringValue(std::string(300000, 'a')));
        const size_t half = frame.size() / 2;
        ASSERT_EQ(send(fd, frame.data(), half, MSG_NOSIGNAL), static_cast<ssize_t>(half));
        if (row.closeServer) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the call reads on
            acceptor->Close();
        }
        EXPECT_TRUE(PeerClosed(fd)) << "closed, with no answer";
        close(fd);
        acceptor->Close();
        EXPECT_EQ(echo.refs, 0);
    }
}

TEST_F(ZepRuntimeTest, ACallToAStalledPeerTimesOut) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t length = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
    ZepSettings settings;
    settings.callTimeoutMs = 200;
    auto bridge = ZepBridge::Connect("zep://127.0.0.1:" + std::to_string(ntohs(a.sin_port)),
                                     nullptr, settings);
    ASSERT_TRUE(bridge);
    EXPECT_THROW(bridge->Resolve("anything", EchoUik()), ZepSystemException);
    bridge->Close();
    close(listener);
}

TEST(ZepUrl, OnlyZepUrlsConnectOrListen) {
    for (const char* url :
         {"http://127.0.0.1:80", "zep://127.0.0.1", "zep://:5", "zep://h:99999", "zep://h:x1"}) {
        EXPECT_FALSE(ZepBridge::Connect(url, nullptr)) << url;
        EXPECT_FALSE(ZepAcceptor::Open(url, nullptr, nullptr)) << url;
    }
}

// A port is refused when out of range, never cut to 16 bits: each URL below would reach a real
// listener if it were.
TEST(ZepUrl, PortsOutsideTheirRangeAreRefused) {
    // A listener on a port that still fits five digits when 65536 is added.
    std::shared_ptr<ZepAcceptor> acceptor;
    uint32_t port = 20000;
    for (; !acceptor && port < 34000; ++port)
        acceptor = ZepAcceptor::Open("zep://127.0.0.1:" + std::to_string(port), nullptr, nullptr);
    ASSERT_TRUE(acceptor);
    port = acceptor->Port();
    ASSERT_TRUE(ZepBridge::Connect("zep://127.0.0.1:" + std::to_string(port), nullptr));
    for (uint64_t refused : {uint64_t{port} + 65536, (uint64_t{1} << 32) + port, uint64_t{0}}) {
        std::string url = "zep://127.0.0.1:" + std::to_string(refused);
        EXPECT_FALSE(ZepBridge::Connect(url, nullptr)) << url;
    }
    // 65536 cut would be 0, any free port.
    EXPECT_FALSE(ZepAcceptor::Open("zep://127.0.0.1:65536", nullptr, nullptr));
    EXPECT_TRUE(ZepAcceptor::Open("zep://127.0.0.1:0", nullptr, nullptr)) << "0: any free port";
    acceptor->Close();
}

}  // namespace
