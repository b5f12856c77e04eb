/*
 * Turns an envelope and a body into the full text of one mail, ready to be sent. BuildMessage
 * writes the headers, each ended by CRLF, then a blank line, then the body through Base64Lines.
 * Texts taken from the envelope pass through HeaderText, and the content type through OneLine, so
 * a line break in a value cannot start a header of its own. The functions share no state.
 */
#include "platform/net/mailmessage.h"

#include <algorithm>

namespace pnet {
namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(std::string_view bytes) {
    std::string out;
    // Four characters for each started group of three bytes: 100 bytes give 102 / 3 * 4 = 136.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t v =
            (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += kBase64[v & 63];
    }
    // One or two bytes are left. "ab" becomes 0x616200 and gives "YWI="; a single byte gives two
    // characters and "==".
    if (i < bytes.size()) {
        uint32_t v = uint8_t(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= uint8_t(bytes[i + 1]) << 8;
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kBase64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string OneLine(std::string_view text) {
    std::string out(text);
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return out;
}

}  // namespace

std::string HeaderText(std::string_view text) {
    // Line breaks go first, so the plain and the encoded result both come from the cleaned text.
    std::string line = OneLine(text);
    bool plain = std::all_of(line.begin(), line.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (plain)
        return line;
    return "=?UTF-8?B?" + Base64(line) + "?=";
}

bool IsEnvelopeAddress(std::string_view address) {
    return !address.empty() && address.find_first_of("\r\n<>") == std::string_view::npos;
}

std::string Base64Lines(std::string_view bytes) {
    std::string encoded = Base64(bytes);
    std::string out;
    for (size_t at = 0; at < encoded.size(); at += 76) {
        // append stops at the end of the text, so the last line may be shorter than 76.
        out.append(encoded, at, 76);
        out += "\r\n";
    }
    return out;
}

std::string BuildMessage(const INetMailEnvelope& envelope, const INetMessageBody& body,
                         std::time_t date) {
    char when[64] = "";
    std::tm parts{};
    // If the date cannot be converted, the Date header is written with an empty value.
    if (gmtime_r(&date, &parts))
        std::strftime(when, sizeof when, "%a, %d %b %Y %H:%M:%S +0000", &parts);
    const std::string& from =
        envelope.fromHeader.empty() ? envelope.fromAddress : envelope.fromHeader;
    std::string type =
        body.GetContentType().empty() ? "text/plain" : OneLine(body.GetContentType());
    std::string text;
    text += "Date: " + std::string(when) + "\r\n";
    if (!from.empty())
        text += "From: " + HeaderText(from) + "\r\n";
    text += "To: " + HeaderText(envelope.toAddress) + "\r\n";
    text += "Subject: " + HeaderText(envelope.subject) + "\r\n";
    text += "MIME-Version: 1.0\r\n";
    text += "Content-Type: " + type + "; charset=UTF-8\r\n";
    text += "Content-Transfer-Encoding: base64\r\n\r\n";
    text += Base64Lines(body.GetBody());
    return text;
}

}  // namespace pnet
