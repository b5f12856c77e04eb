/*
 * Queues messages by index and sends those that have a body, recording each answer in the message
 * itself.
 */
#include "platform/doc/mailfolders.h"

// The outbox refers to settings_, the member, so settings_ must be declared before it.
MailFolders::MailFolders(MailSettings settings)
    : settings_(std::move(settings)), outbox_(settings_) {}

size_t MailOutbox::PutMessage(MailOutboxMessage header) {
    messages_.push_back(std::move(header));
    return messages_.size() - 1;
}

// An unknown index is ignored and the body is destroyed.
void MailOutbox::PutContent(size_t message, std::unique_ptr<INetMessageBody> body) {
    if (message < messages_.size())
        messages_[message].body = std::move(body);
}

void MailOutbox::RequestSend(INetSession& session) {
    for (MailOutboxMessage& message : messages_) {
        if (!message.body || message.result == kINetMailSent)
            continue;
        INetMailEnvelope envelope{settings_.ownAddress, message.sender, message.recipient,
                                  message.subject};
        message.result = session.SendMail(settings_.server, envelope, *message.body);
    }
}
