/*
 * Runs TLS 1.3 over a non-blocking socket owned by the caller, and makes and fingerprints
 * certificates for it. A context is built once, from a server's files or a client's check, and
 * then makes a session for each socket. A client completes its handshake in Handshake, a server
 * inside its first reads. Sessions turn OpenSSL's results into the return values and errno of recv
 * and send. Their calls share one mutex per session, and fatal failures empty the thread's OpenSSL
 * error queue, because SSL_get_error also looks at that queue.
 */
#include "platform/zep/zeptls.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace {

// Takes the oldest queued error and drops the rest, so that they cannot distort a later
// SSL_get_error on this thread.
std::string LastError() {
    const unsigned long code = ERR_get_error();
    if (code == 0)
        return "TLS failure";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    return text;
}

std::string Hex(const unsigned char* bytes, unsigned length) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned i = 0; i < length; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// The digest covers the whole encoded certificate, so a renewed one has a new fingerprint even
// with the same key. A null certificate gives an empty string.
std::string FingerprintOf(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (!certificate || X509_digest(certificate, EVP_sha256(), digest, &length) != 1)
        return {};
    return Hex(digest, length);
}

// The socket BIO of OpenSSL writes with write(), which raises SIGPIPE when the peer has gone;
// this one sends with MSG_NOSIGNAL, so a closed peer is a failed write like any other.
int BioWrite(BIO* bio, const char* data, int size) {
    BIO_clear_retry_flags(bio);
    const ssize_t n = send(static_cast<int>(BIO_get_fd(bio, nullptr)), data,
                           static_cast<size_t>(size), MSG_NOSIGNAL);
    // Without the retry flag SSL_get_error would report a full socket buffer as a fatal error
    // instead of WANT_WRITE.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_write(bio);
    return static_cast<int>(n);
}

int BioRead(BIO* bio, char* into, int size) {
    BIO_clear_retry_flags(bio);
    const ssize_t n =
        recv(static_cast<int>(BIO_get_fd(bio, nullptr)), into, static_cast<size_t>(size), 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_read(bio);
    return static_cast<int>(n);
}

// Built on first use and kept for the life of the process, since the sessions' BIOs refer to it.
// Create, destroy and control come from the plain socket BIO, which is why BIO_set_fd and
// BIO_get_fd work on it.
const BIO_METHOD* SocketMethod() {
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_TYPE_SOCKET | BIO_get_new_index(), "zep socket");
        const BIO_METHOD* plain = BIO_s_socket();
        BIO_meth_set_write(m, BioWrite);
        BIO_meth_set_read(m, BioRead);
        BIO_meth_set_puts(m, BIO_meth_get_puts(plain));
        BIO_meth_set_ctrl(m, BIO_meth_get_ctrl(plain));
        BIO_meth_set_create(m, BIO_meth_get_create(plain));
        BIO_meth_set_destroy(m, BIO_meth_get_destroy(plain));
        return m;
    }();
    return method;
}

ssl_ctx_st* NewContext(bool server) {
    SSL_CTX* context = SSL_CTX_new(server ? TLS_server_method() : TLS_client_method());
    if (!context)
        return nullptr;
    SSL_CTX_set_min_proto_version(context, TLS1_3_VERSION);
    SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION);
    // Partial writes let SSL_write report the records already sent instead of insisting on the
    // whole buffer. The moving buffer lets a retry pass the same bytes from another address, which
    // OpenSSL would otherwise refuse.
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    return context;
}

}  // namespace

ZepTlsContext::ZepTlsContext(ssl_ctx_st* context, bool server, PeerCheck check)
    : context_(context), server_(server), check_(std::move(check)) {}

// Sessions hold their own reference to the SSL_CTX, so they may outlive this object.
ZepTlsContext::~ZepTlsContext() {
    SSL_CTX_free(context_);
}

std::shared_ptr<ZepTlsContext> ZepTlsContext::Server(const std::string& certificateFile,
                                                     const std::string& keyFile,
                                                     std::string& error) {
    SSL_CTX* context = NewContext(true);
    if (!context) {
        error = LastError();
        return nullptr;
    }
    if (SSL_CTX_use_certificate_chain_file(context, certificateFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(context) != 1) {
        error = "cannot use " + certificateFile + " and " + keyFile + ": " + LastError();
        SSL_CTX_free(context);
        return nullptr;
    }
    return std::shared_ptr<ZepTlsContext>(new ZepTlsContext(context, true, nullptr));
}

// The check is only stored here. Handshake does not call it, so the caller has to pass
// PeerFingerprint to CheckPeer before sending anything.
std::shared_ptr<ZepTlsContext> ZepTlsContext::Client(PeerCheck check) {
    SSL_CTX* context = NewContext(false);
    if (!context)
        return nullptr;
    // No authority signs a desktop's certificate: the caller pins the fingerprint instead.
    SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
    return std::shared_ptr<ZepTlsContext>(new ZepTlsContext(context, false, std::move(check)));
}

std::unique_ptr<ZepTlsSession> ZepTlsContext::NewSession(int fd) const {
    SSL* ssl = SSL_new(context_);
    if (!ssl)
        return nullptr;
    BIO* bio = BIO_new(SocketMethod());
    if (!bio) {
        SSL_free(ssl);
        return nullptr;
    }
    // BIO_NOCLOSE leaves the descriptor with the caller: freeing the session does not close it.
    BIO_set_fd(bio, fd, BIO_NOCLOSE);
    // One BIO serves both directions, and the session takes over its single reference, so SSL_free
    // releases it too.
    SSL_set_bio(ssl, bio, bio);
    if (server_)
        SSL_set_accept_state(ssl);
    else
        SSL_set_connect_state(ssl);
    return std::make_unique<ZepTlsSession>(ssl, server_);
}

ZepTlsSession::ZepTlsSession(ssl_st* ssl, bool) : ssl_(ssl) {}

ZepTlsSession::~ZepTlsSession() {
    SSL_free(ssl_);
}

bool ZepTlsSession::Handshake(int fd, int timeoutMs) {
    // A deadline fixed at the start keeps repeated waits from adding up: with 5000 ms allowed and
    // 1200 used, the next poll gets 3800.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int result;
        int wanted;
        {
            // The result and its meaning are read under one lock, as another call on the session
            // could change the answer between them. The lock ends before poll, so other threads do
            // not wait out the timeout.
            std::lock_guard lock(mutex_);
            result = SSL_do_handshake(ssl_);
            wanted = result == 1 ? SSL_ERROR_NONE : SSL_get_error(ssl_, result);
        }
        if (result == 1)
            return true;
        if (wanted != SSL_ERROR_WANT_READ && wanted != SSL_ERROR_WANT_WRITE) {
            ERR_clear_error();
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            return false;
        pollfd p{fd, static_cast<short>(wanted == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0 && errno != EINTR)
            return false;
    }
}

ssize_t ZepTlsSession::Read(void* into, size_t room) {
    std::lock_guard lock(mutex_);
    const int n = SSL_read(ssl_, into, static_cast<int>(std::min<size_t>(room, 1 << 30)));
    if (n > 0)
        return n;
    switch (SSL_get_error(ssl_, n)) {
        // Either direction can hold up a read, since TLS also sends messages of its own.
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE:
            errno = EAGAIN;
            return -1;
        // Only a proper close notification counts as the end of the stream. A connection cut
        // without one reaches the default branch, so truncated data does not look complete.
        case SSL_ERROR_ZERO_RETURN:
            return 0;
        default:
            ERR_clear_error();
            errno = ECONNRESET;
            return -1;
    }
}

// May take fewer bytes than given; the caller goes on from there. After EAGAIN the next call must
// start with the same bytes, because OpenSSL may already have encrypted them.
ssize_t ZepTlsSession::Write(const void* data, size_t size) {
    std::lock_guard lock(mutex_);
    const int n = SSL_write(ssl_, data, static_cast<int>(std::min<size_t>(size, 1 << 30)));
    if (n > 0)
        return n;
    switch (SSL_get_error(ssl_, n)) {
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE:
            errno = EAGAIN;
            return -1;
        default:
            ERR_clear_error();
            errno = ECONNRESET;
            return -1;
    }
}

// Reading 4096 bytes of a decrypted 16384-byte record leaves 12288 here, which poll on the socket
// cannot see.
bool ZepTlsSession::Pending() const {
    std::lock_guard lock(mutex_);
    return SSL_pending(ssl_) > 0;
}

std::string ZepTlsSession::PeerFingerprint() const {
    std::lock_guard lock(mutex_);
    // This returns a reference of our own, released below, or null when the peer has shown no
    // certificate.
    X509* certificate = SSL_get1_peer_certificate(ssl_);
    std::string fingerprint = FingerprintOf(certificate);
    X509_free(certificate);
    return fingerprint;
}

bool ZepMakeSelfSignedCertificate(const std::string& certificateFile, const std::string& keyFile,
                                  const std::string& commonName, std::string& error) {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509* certificate = X509_new();
    bool ok = key && certificate;
    if (ok) {
        unsigned char serial[16];
        RAND_bytes(serial, sizeof serial);
        // Keeps the serial number within 16 encoded bytes, as DER puts a zero byte before a first
        // byte of 0x80 or more: 0x9c becomes 0x1c.
        serial[0] &= 0x7f;
        BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
        ok = number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate));
        BN_free(number);
        // Versions count from zero, so 2 means X.509 v3.
        X509_set_version(certificate, 2);
        // Starting a minute in the past allows for a peer whose clock is slightly behind.
        X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 10L * 365 * 24 * 3600);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                                   -1, 0);
        // An issuer equal to the subject marks the certificate as self-signed. Signing comes last
        // because the signature covers the fields set above.
        X509_set_issuer_name(certificate, name);
        ok = ok && X509_set_pubkey(certificate, key) == 1 &&
             X509_sign(certificate, key, EVP_sha256()) > 0;
    }
    if (ok) {
        // The key is written into a file only its owner may read, made new.
        unlink(keyFile.c_str());
        // The mode applies only to a file being created, so O_EXCL makes open fail rather than
        // reuse one that appeared after the unlink.
        const int fd = open(keyFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        std::FILE* out = fd >= 0 ? fdopen(fd, "w") : nullptr;
        ok = out && PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
        // Buffered data may be written only in fclose, so its result counts too. It stands first
        // in the expression so that the file is closed even after a failed write.
        if (out)
            ok = std::fclose(out) == 0 && ok;
        else if (fd >= 0)
            close(fd);
        if (!ok)
            error = "cannot write the key " + keyFile;
    }
    if (ok) {
        std::FILE* out = std::fopen(certificateFile.c_str(), "w");
        ok = out && PEM_write_X509(out, certificate) == 1;
        if (out)
            ok = std::fclose(out) == 0 && ok;
        if (!ok)
            error = "cannot write the certificate " + certificateFile;
    } else if (error.empty()) {
        error = LastError();
    }
    X509_free(certificate);
    EVP_PKEY_free(key);
    return ok;
}

// Uses the same digest as PeerFingerprint, so the two can be compared directly.
std::string ZepCertificateFingerprint(const std::string& certificateFile) {
    std::FILE* in = std::fopen(certificateFile.c_str(), "r");
    if (!in)
        return {};
    X509* certificate = PEM_read_X509(in, nullptr, nullptr, nullptr);
    std::fclose(in);
    std::string fingerprint = FingerprintOf(certificate);
    X509_free(certificate);
    return fingerprint;
}
