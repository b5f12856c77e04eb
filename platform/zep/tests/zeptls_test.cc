// TLS of the connections: calls of every size go through an encrypted connection, a client
// that refuses the server's fingerprint sends nothing and gets no bridge, and a plain client
// gets nothing from an encrypted acceptor.
#include "platform/zep/zeptls.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "platform/zep/tests/zeptestecho.h"

namespace {

namespace fs = std::filesystem;
using namespace zeptest;

class ZepTlsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterEcho();
        dir_ = fs::temp_directory_path() / ("zeptls-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        cert_ = (dir_ / "server.crt").string();
        key_ = (dir_ / "server.key").string();
        std::string error;
        ASSERT_TRUE(ZepMakeSelfSignedCertificate(cert_, key_, "test", error)) << error;
        ZepSettings settings;
        settings.tls = ZepTlsContext::Server(cert_, key_, error);
        ASSERT_TRUE(settings.tls) << error;
        acceptor_ = ZepAcceptor::Open("zep://127.0.0.1:0", EchoRegistry(echo_), nullptr, settings);
        ASSERT_TRUE(acceptor_);
        url_ = "zep://127.0.0.1:" + std::to_string(acceptor_->Port());
    }
    void TearDown() override {
        acceptor_->Close();
        fs::remove_all(dir_);
    }
    ZepSettings Client(bool accept) {
        ZepSettings settings;
        settings.tls = ZepTlsContext::Client([this, accept](const std::string& fingerprint) {
            seen_ = fingerprint;
            return accept;
        });
        return settings;
    }

    fs::path dir_;
    std::string cert_;
    std::string key_;
    Echo echo_;
    std::shared_ptr<ZepAcceptor> acceptor_;
    std::string url_;
    std::string seen_;
};

TEST_F(ZepTlsTest, CallsOfEverySizeGoThrough) {
    auto bridge = ZepBridge::Connect(url_, nullptr, Client(true));
    ASSERT_TRUE(bridge);
    EXPECT_EQ(seen_, ZepCertificateFingerprint(cert_));
    EXPECT_EQ(seen_.size(), 64u);
    ZepInterfacePair p = bridge->Resolve("test.Echo", EchoUik());
    ASSERT_FALSE(p.IsNull());
    // Larger than one TLS record, so a read leaves decrypted bytes in the session.
    for (size_t size : {size_t{3}, size_t{20000}, size_t{1} << 20}) {
        std::string text(size, 'a');
        text.back() = 'z';
        const auto [reversed, length] = Reverse(p, text);
        EXPECT_EQ(reversed.front(), 'z');
        EXPECT_EQ(static_cast<size_t>(length), size);
    }
    p.vmt->release(p.object);
    bridge->Close();
    EXPECT_EQ(fs::status(key_).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// Large calls from two threads on one connection: one frame follows another at once, so the
// session holds bytes past the frame that its served call read; each call gets its own answer.
TEST_F(ZepTlsTest, LargeCallsBackToBackGetTheirOwnAnswers) {
    auto bridge = ZepBridge::Connect(url_, nullptr, Client(true));
    ASSERT_TRUE(bridge);
    ZepInterfacePair p = bridge->Resolve("test.Echo", EchoUik());
    ASSERT_FALSE(p.IsNull());
    auto caller = [&](char first, int& wrong) {
        std::string text(300000, first);
        text.back() = 'z';
        for (int i = 0; i < 4; ++i) {
            const auto [reversed, length] = Reverse(p, text);
            wrong += reversed != std::string(text.rbegin(), text.rend()) ||
                     static_cast<size_t>(length) != text.size();
        }
    };
    int wrongA = 0, wrongB = 0;
    std::thread other(caller, 'b', std::ref(wrongB));
    caller('a', wrongA);
    other.join();
    EXPECT_EQ(wrongA + wrongB, 0);
    p.vmt->release(p.object);
    bridge->Close();
}

TEST_F(ZepTlsTest, ARefusedFingerprintGivesNoBridgeAndAPlainClientNothing) {
    EXPECT_FALSE(ZepBridge::Connect(url_, nullptr, Client(false)));
    EXPECT_FALSE(seen_.empty());
    auto plain = ZepBridge::Connect(url_, nullptr);
    if (plain) {
        try {
            EXPECT_TRUE(plain->Resolve("test.Echo", EchoUik()).IsNull());
        } catch (const ZepSystemException&) {
        }
        plain->Close();
    }
}

}  // namespace
