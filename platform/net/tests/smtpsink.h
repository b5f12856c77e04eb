// A tiny SMTP server for tests: it listens on 127.0.0.1 with an ephemeral port, takes one
// message per connection and keeps the envelope and the message text. It answers every command
// with success; with `rejectRecipients` it refuses RCPT. It offers AUTH PLAIN and keeps the
// mechanism and the credentials it was sent. Every wait is bounded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace smtptest {

struct ReceivedMail {
    std::string commands;  // every command line but the message text, "\n" after each
    std::string from;
    std::vector<std::string> to;
    std::string data;  // the message text without the closing dot line
    std::string auth;  // the AUTH command's argument, empty without a login
};

class SmtpSink {
  public:
    explicit SmtpSink(bool rejectRecipients = false) : reject_(rejectRecipients) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 4);
        socklen_t size = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~SmtpSink() {
        stop_ = true;
        thread_.join();
        close(listener_);
    }
    std::string Url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }
    std::vector<ReceivedMail> Mails() {
        std::lock_guard<std::mutex> lock(mutex_);
        return mails_;
    }
    int Connections() const { return connections_; }

  private:
    void Run() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            int client = accept(listener_, nullptr, nullptr);
            if (client < 0)
                continue;
            ++connections_;
            Serve(client);
            close(client);
        }
    }
    // One line without its CRLF; false on end, error or 5 s of silence.
    bool ReadLine(int client, std::string& buffer, std::string& line) {
        for (;;) {
            size_t end = buffer.find("\r\n");
            if (end != std::string::npos) {
                line = buffer.substr(0, end);
                buffer.erase(0, end + 2);
                return true;
            }
            pollfd p{client, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0)
                return false;
            char chunk[4096];
            ssize_t n = recv(client, chunk, sizeof chunk, 0);
            if (n <= 0)
                return false;
            buffer.append(chunk, static_cast<size_t>(n));
        }
    }
    static void Say(int client, const std::string& text) {
        std::string line = text + "\r\n";
        send(client, line.data(), line.size(), MSG_NOSIGNAL);
    }
    void Serve(int client) {
        Say(client, "220 sink ready");
        std::string buffer, line;
        ReceivedMail mail;
        while (ReadLine(client, buffer, line)) {
            std::string verb = line.substr(0, 4);
            for (char& c : verb)
                c = static_cast<char>(toupper(c));
            mail.commands += line + "\n";
            if (verb == "EHLO") {
                Say(client, "250-sink");
                Say(client, "250 AUTH PLAIN");
            } else if (verb == "HELO") {
                Say(client, "250 sink");
            } else if (verb == "AUTH") {
                mail.auth = line.substr(5);
                if (mail.auth.find(' ') == std::string::npos) {  // the credentials follow
                    Say(client, "334 ");
                    if (!ReadLine(client, buffer, line))
                        return;
                    mail.auth += " " + line;
                }
                Say(client, "235 accepted");
            } else if (verb == "MAIL") {
                mail.from = line.substr(10);
                Say(client, "250 ok");
            } else if (verb == "RCPT") {
                if (reject_) {
                    Say(client, "550 no such user");
                    continue;
                }
                mail.to.push_back(line.substr(8));
                Say(client, "250 ok");
            } else if (verb == "DATA") {
                Say(client, "354 go on");
                std::string text;
                while (ReadLine(client, buffer, line) && line != ".")
                    text += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\r\n";
                mail.data = text;
                {
                    // Kept before the answer: a sender that has its 250 finds the mail here.
                    std::lock_guard<std::mutex> lock(mutex_);
                    mails_.push_back(mail);
                }
                Say(client, "250 queued");
            } else if (verb == "QUIT") {
                Say(client, "221 bye");
                return;
            } else {
                Say(client, "250 ok");
            }
        }
    }

    bool reject_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::mutex mutex_;
    std::vector<ReceivedMail> mails_;
    std::thread thread_;
};

// Decodes base64 text as mail bodies carry it; characters outside the alphabet are skipped.
inline std::string Base64Decode(const std::string& text) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        size_t v = alphabet.find(c);
        if (v == std::string::npos)
            continue;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        if ((count += 6) >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

}  // namespace smtptest
