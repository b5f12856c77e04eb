// The runtime over a real loopback connection, with a small hand-made interface: calls with
// in, out and result values, one-way order, the generic error, call-backs to a blocked caller,
// references counted per connection and released when it closes, and malformed frames.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/zep/zepconnection.h"
#include "platform/zep/zepexception.h"
#include "platform/zep/zepruntime.h"
#include "platform/zep/zepstream.h"

namespace {

// The served object: counts its references, records one-way values.
struct Echo {
    std::atomic<int> refs{0};
    std::mutex mutex;
    std::vector<int32_t> oneWays;
};

ZepUik EchoUik() {
    ZepUik u{};
    u.bytes[0] = 0xEC;
    return u;
}

void EchoAcquire(void* o) {
    static_cast<Echo*>(o)->refs++;
}
void EchoRelease(void* o) {
    static_cast<Echo*>(o)->refs--;
}
void EchoQuery(void* o, const ZepUik& uik, ZepInterfacePair* out);

// Method 4: in string, out string (the input reversed), result int32 (its length).
const ZepParamDescriptor kReverseCallee[] = {{kZepTypeString, kZepRead, nullptr},
                                             {kZepTypeString, kZepWrite, nullptr},
                                             {kZepTypeInt32, kZepWrite, nullptr}};
const ZepParamDescriptor kReverseCaller[] = {{kZepTypeString, kZepWrite, nullptr},
                                             {kZepTypeString, kZepRead, nullptr},
                                             {kZepTypeInt32, kZepRead, nullptr}};
// Method 5 (one-way): in int32.
const ZepParamDescriptor kRecordCallee[] = {{kZepTypeInt32, kZepRead, nullptr}};
const ZepParamDescriptor kRecordCaller[] = {{kZepTypeInt32, kZepWrite, nullptr}};

const ZepMethodTable kEchoVmt{EchoQuery, EchoAcquire, EchoRelease, nullptr, 0};
const ZepMethodTable kEchoMarshalVmt{pzep::RemoteQueryInterface, pzep::RemoteAcquire,
                                     pzep::RemoteRelease, nullptr, 0};

void EchoQuery(void* o, const ZepUik& uik, ZepInterfacePair* out) {
    *out = {};
    if (uik == EchoUik()) {
        EchoAcquire(o);
        *out = {o, &kEchoVmt};
    }
}

int EchoDispatch(ZepInterfacePair* pair, uint16_t method, ZepStream& stream) {
    auto* echo = static_cast<Echo*>(pair->object);
    switch (method) {
        case kZepMethodQueryInterface:
            return pzep::HandleQueryInterface(pair, stream);
        case 4: {
            ZepStringHandle in = pzep::StringNew();
            ZepStringHandle out = pzep::StringNew();
            int32_t length = 0;
            void* values[] = {&in, &out, &length};
            if (pzep::UnmarshalValues(stream, values, kReverseCallee, 3)) {
                std::string text(pzep::StringChars(in));
                std::string reversed(text.rbegin(), text.rend());
                pzep::ValueRelease(out);
                out = pzep::StringFromChars(reversed);
                length = static_cast<int32_t>(text.size());
                if (text == "fail") {
                    pzep::RuntimeErrorText("asked to fail");
                    pzep::RuntimeErrorRaise();
                }
                pzep::MarshalValues(stream, values, kReverseCallee, 3);
                pzep::ReplyEnd(stream);
            }
            pzep::ValueRelease(in);
            pzep::ValueRelease(out);
            return 1;
        }
        case 5: {
            int32_t value = 0;
            void* values[] = {&value};
            if (pzep::UnmarshalValues(stream, values, kRecordCallee, 1)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(value == 0 ? 50 : 0));
                std::lock_guard lock(echo->mutex);
                echo->oneWays.push_back(value);
            }
            return 1;
        }
        default:
            return 0;
    }
}

void RegisterEcho() {
    static std::once_flag once;
    std::call_once(once,
                   [] { pzep::InterfaceRegister(EchoUik(), &kEchoMarshalVmt, EchoDispatch); });
}

class ZepRuntimeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterEcho();
        registry_ = std::make_shared<ZepObjectRegistry>();
        registry_->Register("test.Echo", [this](const ZepUik& uik) {
            ZepInterfacePair p;
            EchoQuery(&echo_, uik, &p);
            return p;
        });
        acceptor_ = ZepAcceptor::Open("zep://127.0.0.1:0", registry_, nullptr);
        ASSERT_TRUE(acceptor_);
        url_ = "zep://127.0.0.1:" + std::to_string(acceptor_->Port());
    }
    void TearDown() override {
        if (acceptor_)
            acceptor_->Close();
    }

    // Calls method 4; answers the out string and result.
    static std::pair<std::string, int32_t> Reverse(const ZepInterfacePair& p, std::string in) {
        ZepStringHandle a = pzep::StringFromChars(in);
        ZepStringHandle b = pzep::StringNew();
        int32_t result = -1;
        void* values[] = {&a, &b, &result};
        pzep::InvokeMethod(p.object, 4, 0, values, kReverseCaller, 3);
        std::string out(pzep::StringChars(b));
        pzep::ValueRelease(a);
        pzep::ValueRelease(b);
        pzep::RaisePending(3);
        return {out, result};
    }

    template <class Pred>
    static bool Eventually(Pred pred) {
        for (int i = 0; i < 500; ++i) {
            if (pred())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return pred();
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
    auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < 20; ++i) {
        void* values[] = {&i};
        pzep::InvokeMethod(p.object, 5, kZepOneWay, values, kRecordCaller, 1);
    }
    // The first one sleeps 50 ms on the server; sending did not wait for it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard lock(echo_.mutex);
        return echo_.oneWays.size() == 20;
    }));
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
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        timeval timeout{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(acceptor_->Port());
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
        char c;
        EXPECT_EQ(recv(fd, &c, 1, 0), 0) << "the server closes a bad connection";
        close(fd);
        EXPECT_EQ(Reverse(p, "ab").first, "ba");
    }
    p.vmt->release(p.object);
}

TEST(ZepStalledPeer, AFrameLeftHalfSentClosesItsConnection) {
    ZepSettings settings;
    settings.callTimeoutMs = 200;
    auto acceptor = ZepAcceptor::Open("zep://127.0.0.1:0", std::make_shared<ZepObjectRegistry>(),
                                      nullptr, settings);
    ASSERT_TRUE(acceptor);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(acceptor->Port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const uint8_t half[] = {40, 0, 0, 0, 1, 2, 3};  // 40 bytes announced, 3 sent
    ASSERT_EQ(send(fd, half, sizeof half, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof half));
    char c;
    EXPECT_EQ(recv(fd, &c, 1, 0), 0) << "closed after the time-out, not held for ever";
    close(fd);
    acceptor->Close();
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

}  // namespace
