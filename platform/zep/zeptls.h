// TLS for the connections of the remote component model (OpenSSL, TLS 1.3 only). A server
// context holds the certificate and key the acceptor presents; a client context decides after
// the handshake, from the SHA-256 fingerprint of the server's certificate, whether to go on:
// nothing of the program is sent before that (the caller pins the fingerprint it saw first).
//
// The settings of a bridge or acceptor carry the context; each connection then has a session
// that reads and writes like recv and send on a non-blocking socket.
//
//   ZepMakeSelfSignedCertificate("share.crt", "share.key", "tidewell", error);
//   settings.tls = ZepTlsContext::Server("share.crt", "share.key", error);
//   client.tls = ZepTlsContext::Client([](const std::string& sha256) { return sha256 == pinned; });
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

struct ssl_st;
struct ssl_ctx_st;

class ZepTlsSession;

class ZepTlsContext {
  public:
    // Decides on the server's certificate fingerprint (64 lowercase hex digits).
    using PeerCheck = std::function<bool(const std::string& fingerprint)>;

    // Null with `error` set when the files cannot be used.
    static std::shared_ptr<ZepTlsContext> Server(const std::string& certificateFile,
                                                 const std::string& keyFile, std::string& error);
    static std::shared_ptr<ZepTlsContext> Client(PeerCheck check);
    ~ZepTlsContext();
    ZepTlsContext(const ZepTlsContext&) = delete;
    ZepTlsContext& operator=(const ZepTlsContext&) = delete;

    bool IsServer() const { return server_; }
    // A session on the connected socket `fd`; null when OpenSSL refuses.
    std::unique_ptr<ZepTlsSession> NewSession(int fd) const;
    bool CheckPeer(const std::string& fingerprint) const { return check_ && check_(fingerprint); }

  private:
    ZepTlsContext(ssl_ctx_st* context, bool server, PeerCheck check);
    ssl_ctx_st* context_;
    bool server_;
    PeerCheck check_;
};

class ZepTlsSession {
  public:
    ZepTlsSession(ssl_st* ssl, bool server);
    ~ZepTlsSession();
    ZepTlsSession(const ZepTlsSession&) = delete;
    ZepTlsSession& operator=(const ZepTlsSession&) = delete;

    // Client side: the whole handshake within `timeoutMs` on the non-blocking socket.
    bool Handshake(int fd, int timeoutMs);
    // As recv and send: bytes moved, 0 at the end of the stream, or -1 with errno (EAGAIN when
    // it must wait for the socket). A server completes its handshake in its first reads.
    ssize_t Read(void* into, size_t room);
    ssize_t Write(const void* data, size_t size);
    // Decrypted bytes waiting in the session: read them before waiting for the socket.
    bool Pending() const;
    // SHA-256 of the peer's certificate, hex; empty without one.
    std::string PeerFingerprint() const;

  private:
    mutable std::mutex mutex_;  // OpenSSL sessions are not for two threads at once
    ssl_st* ssl_;
};

// A new EC P-256 key and a self-signed certificate for `commonName`, valid for ten years; the
// key file is made readable by its owner only. False with `error` set on failure.
bool ZepMakeSelfSignedCertificate(const std::string& certificateFile, const std::string& keyFile,
                                  const std::string& commonName, std::string& error);
// SHA-256 of the certificate in a PEM file, hex; empty when it cannot be read.
std::string ZepCertificateFingerprint(const std::string& certificateFile);
