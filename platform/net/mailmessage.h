// Building the text of one mail: RFC 5322 headers (non-ASCII header texts as RFC 2047 encoded
// words) and the body in base64, so any body bytes travel over SMTP unchanged.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "platform/net/inet.h"

namespace pnet {

// A header value on one line: CR and LF become blanks; UTF-8 beyond ASCII as encoded words.
std::string HeaderText(std::string_view text);

// True when the address can stand in an SMTP envelope (not empty, no line break, no < or >).
bool IsEnvelopeAddress(std::string_view address);

std::string Base64Lines(std::string_view bytes);

std::string BuildMessage(const INetMailEnvelope& envelope, const INetMessageBody& body,
                         std::time_t date);

}  // namespace pnet
