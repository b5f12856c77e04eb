// The suite's mail folders, as far as the reminder mail uses them: a mail root (from the mail
// settings) with the user's own address and an outbox. A message is put into the outbox with
// its recipient, sender and subject; its body follows as a content item; a send request hands
// every complete, unsent message to the internet library's session for SMTP.
//
//   MailFolders folders(settings);
//   if (MailOutbox* outbox = folders.FindOutbox()) {
//       size_t m = outbox->PutMessage({to, from, subject});
//       outbox->PutContent(m, std::move(body));
//       outbox->RequestSend(*session);
//   }
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/net/inet.h"

struct MailSettings {
    std::string rootUrl;     // empty: no mail configured
    std::string ownAddress;  // the user's address, may be empty
    bool hasOutbox = true;
    INetMailServer server;  // its password is never written out
};

struct MailOutboxMessage {
    std::string recipient;
    std::string sender;
    std::string subject;
    std::unique_ptr<INetMessageBody> body;  // null until the content arrives
    int result = -1;                        // -1 not sent yet, else the session's answer
};

class MailOutbox {
  public:
    MailOutbox(const MailSettings& settings) : settings_(settings) {}
    // Answers the message's index in the outbox.
    size_t PutMessage(MailOutboxMessage header);
    void PutContent(size_t message, std::unique_ptr<INetMessageBody> body);
    // Sends every message that has a body and was not sent; a failed one stays for the next.
    void RequestSend(INetSession& session);
    const std::vector<MailOutboxMessage>& Messages() const { return messages_; }

  private:
    const MailSettings& settings_;
    std::vector<MailOutboxMessage> messages_;
};

class MailFolders {
  public:
    explicit MailFolders(MailSettings settings);
    const std::string& GetRootUrl() const { return settings_.rootUrl; }
    const std::string& GetOwnAddress() const { return settings_.ownAddress; }
    // Null when the root has no outbox.
    MailOutbox* FindOutbox() { return settings_.hasOutbox ? &outbox_ : nullptr; }

  private:
    MailSettings settings_;
    MailOutbox outbox_;
};
