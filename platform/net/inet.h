// The internet library's objects as its callers see them. The library (libpnet.so) is loaded by
// name at run time and exports 13 entry points by their C names; of them the schedule code calls
// INetGlobalInitialize once and NewINetSession for each mail. A session makes message bodies
// through its body factory and sends a message over SMTP (libcurl inside the library).
//
//   INetSession* session = newSession();                 // from the NewINetSession export
//   std::unique_ptr<INetBodyFactory> factory = session->NewBodyFactory();
//   std::unique_ptr<INetMessageBody> body = factory->Create();
//   body->SetContentType("text/html");
//   body->SetBody(html.data(), html.size());
//   session->SendMail(server, envelope, *body);           // 0 when the server took it
//
// Header texts are UTF-8; line breaks in them are sent as blanks, so no text can add a header.
// Envelope addresses holding a line break or an angle bracket are refused.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

// Where and how to send; the password is used for the login only and never written anywhere.
struct INetMailServer {
    std::string url;  // "smtp://host:port" or "smtps://host:port"
    std::string login;
    std::string password;
    long timeoutSeconds = 30;
};

struct INetMailEnvelope {
    std::string fromAddress;  // bare address for the SMTP envelope, empty: none
    std::string fromHeader;   // the From header as shown, empty: fromAddress
    std::string toAddress;
    std::string subject;
};

class INetMessageBody {
  public:
    virtual ~INetMessageBody() = default;
    virtual void SetContentType(const char* type) = 0;
    virtual const std::string& GetContentType() const = 0;
    // Copies the bytes.
    virtual void SetBody(const void* data, size_t size) = 0;
    virtual const std::string& GetBody() const = 0;
};

class INetBodyFactory {
  public:
    virtual ~INetBodyFactory() = default;
    virtual std::unique_ptr<INetMessageBody> Create() = 0;
};

// Results of INetSession::SendMail.
enum INetMailResult : int {
    kINetMailSent = 0,
    kINetMailBadAddress = 1,
    kINetMailTransferFailed = 2,
};

class INetSession {
  public:
    virtual ~INetSession() = default;
    virtual std::unique_ptr<INetBodyFactory> NewBodyFactory() = 0;
    virtual int SendMail(const INetMailServer& server, const INetMailEnvelope& envelope,
                         const INetMessageBody& body) = 0;
};

// The signatures of the entry points the loader calls. The session is the caller's to delete.
using INetGlobalInitializeFunction = int (*)();
using INetNewSessionFunction = INetSession* (*)();
