// Hands one built message to an SMTP server through libcurl.
#pragma once

#include <string>

#include "platform/net/inet.h"

namespace pnet {

// kINetMailSent when the server accepted the message.
int SendOverSmtp(const INetMailServer& server, const std::string& from, const std::string& to,
                 const std::string& message);

}  // namespace pnet
