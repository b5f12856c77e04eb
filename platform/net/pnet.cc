// The exported entry points of the internet library. Only sessions and the mail path do work;
// the other factories are present and answer null.
#include <curl/curl.h>

#include <atomic>
#include <ctime>

#include "platform/net/inet.h"
#include "platform/net/mailmessage.h"
#include "platform/net/smtpsender.h"

// C linkage keeps the names unmangled, so they can be looked up by their plain text; default
// visibility exports them even when the build hides other symbols.
#define PNET_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Atomic, so calls on several threads each count. INetGlobalCleanup leaves it alone: it counts
// starts, not users at present.
std::atomic<int> initializations{0};

class Body : public INetMessageBody {
  public:
    // Null is stored as an empty type, which BuildMessage later writes as "text/plain".
    void SetContentType(const char* type) override { type_ = type ? type : ""; }
    const std::string& GetContentType() const override { return type_; }
    void SetBody(const void* data, size_t size) override {
        // Copies by length, so zero bytes inside the data are kept and the caller may free its
        // buffer afterwards.
        body_.assign(static_cast<const char*>(data), size);
    }
    const std::string& GetBody() const override { return body_; }

  private:
    std::string type_;
    std::string body_;
};

class BodyFactory : public INetBodyFactory {
  public:
    std::unique_ptr<INetMessageBody> Create() override { return std::make_unique<Body>(); }
};

class Session : public INetSession {
  public:
    std::unique_ptr<INetBodyFactory> NewBodyFactory() override {
        return std::make_unique<BodyFactory>();
    }
    int SendMail(const INetMailServer& server, const INetMailEnvelope& envelope,
                 const INetMessageBody& body) override {
        // Both addresses are checked before a message is built or a connection opened. An empty
        // sender is refused too, although the From header has a text of its own.
        if (!pnet::IsEnvelopeAddress(envelope.fromAddress) ||
            !pnet::IsEnvelopeAddress(envelope.toAddress))
            return kINetMailBadAddress;
        // The Date header carries the moment of this call.
        std::string message = pnet::BuildMessage(envelope, body, std::time(nullptr));
        return pnet::SendOverSmtp(server, envelope.fromAddress, envelope.toAddress, message);
    }
};

}  // namespace

PNET_EXPORT int INetGlobalInitialize() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // Returns the new count, so the first call answers 1. The result of curl_global_init is not
    // part of it.
    return ++initializations;
}

PNET_EXPORT void INetGlobalCleanup() {
    // libcurl expects one cleanup for each successful global init, so callers should pair the two
    // entry points.
    curl_global_cleanup();
}

#ifndef PNET_WITHOUT_CONFIG
PNET_EXPORT void* GetINetConfig() {
    return nullptr;
}
#endif

PNET_EXPORT INetSession* NewINetSession() {
    return std::make_unique<Session>().release();  // the caller owns it
}

PNET_EXPORT void* NewPlugInManager() {
    return nullptr;
}
PNET_EXPORT void* NewPlugInManager2() {
    return nullptr;
}
PNET_EXPORT void* NewINetFileDialog() {
    return nullptr;
}
PNET_EXPORT void* NewINetHbci() {
    return nullptr;
}
PNET_EXPORT void* NewINetImapMailer() {
    return nullptr;
}
PNET_EXPORT void* NewINetCoreFTPConnection() {
    return nullptr;
}
PNET_EXPORT void* NewINetCoreHTTPWrapper() {
    return nullptr;
}
PNET_EXPORT void* NewINetCoreLDAPWrapper() {
    return nullptr;
}
#ifndef PNET_WITHOUT_MAILER
PNET_EXPORT void* NewINetCoreMailer() {
    return nullptr;
}
#endif

// Not one of the entry points the schedule code looks up: how often the library was started.
PNET_EXPORT int INetGlobalInitializeCount() {
    return initializations;
}
