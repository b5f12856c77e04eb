/*
 * Sends one finished message in a single blocking libcurl transfer. SendOverSmtp sets up a fresh
 * handle per call, and while curl_easy_perform runs, libcurl calls ReadMessage repeatedly to fetch
 * the text. The Upload on the stack carries the read position between those calls. Handle and
 * recipient list are freed on every return path by their owners.
 */
#include "platform/net/smtpsender.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>

namespace pnet {
namespace {

struct Upload {
    // Borrowed, not owned: the message must outlive the transfer.
    const std::string* text;
    size_t at = 0;
};

size_t ReadMessage(char* buffer, size_t size, size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    size_t room = size * count;
    size_t left = upload->text->size() - upload->at;
    // A text of 100 bytes read with room for 64 gives 64, then 36, then 0; the 0 tells libcurl
    // that the upload is complete.
    size_t n = left < room ? left : room;
    std::memcpy(buffer, upload->text->data() + upload->at, n);
    upload->at += n;
    return n;
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

int SendOverSmtp(const INetMailServer& server, const std::string& from, const std::string& to,
                 const std::string& message) {
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return kINetMailTransferFailed;
    // libcurl does not copy this list, so it must live until the transfer is over. The address
    // string itself is copied by curl_slist_append.
    std::unique_ptr<curl_slist, ListDeleter> recipients(
        curl_slist_append(nullptr, ("<" + to + ">").c_str()));
    if (!recipients)
        return kINetMailTransferFailed;
    Upload upload{&message};
    CURL* c = curl.get();
    // Only mail protocols, also after a redirect: a setting cannot turn this into a file read.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_URL, server.url.c_str());
    // Without a login, no credentials are set.
    if (!server.login.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, server.login.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, server.password.c_str());
    }
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, ("<" + from + ">").c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &ReadMessage);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    // Keeps libcurl from using signals for timeouts, which matters in a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Zero or less means 30 seconds here, since libcurl would read 0 as no limit.
    curl_easy_setopt(c, CURLOPT_TIMEOUT, server.timeoutSeconds > 0 ? server.timeoutSeconds : 30L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
    CURLcode result = curl_easy_perform(c);
    return result == CURLE_OK ? kINetMailSent : kINetMailTransferFailed;
}

}  // namespace pnet
