#include "objectmodel/stringform.h"

#include <string>
#include <vector>

void TwWriteStringUtf8(DataStream& stream, const ZepString& text) {
    const std::u16string_view view = text.View();
    // Plain ASCII, the usual text, goes out through a buffer on the stack.
    if (view.size() <= 256) {
        uint8_t ascii[2 + 256];
        size_t n = 0;
        for (char16_t u : view) {
            if (u < 0x0001 || u > 0x007F)
                break;
            ascii[2 + n++] = static_cast<uint8_t>(u);
        }
        if (n == view.size()) {
            ascii[0] = static_cast<uint8_t>(n >> 8);
            ascii[1] = static_cast<uint8_t>(n);
            stream.Write(ascii, 2 + n);
            return;
        }
    }
    std::string bytes;
    bytes.reserve(text.Length());
    for (char16_t u : view) {
        if (u >= 0x0001 && u <= 0x007F) {
            bytes.push_back(static_cast<char>(u));
        } else if (u <= 0x07FF) {
            bytes.push_back(static_cast<char>(0xC0 | (u >> 6 & 0x1F)));
            bytes.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else {
            bytes.push_back(static_cast<char>(0xE0 | u >> 12));
            bytes.push_back(static_cast<char>(0x80 | (u >> 6 & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
    if (bytes.size() > 0xFFFF) {
        stream.SetError(StreamStatus::kLimitExceeded);
        return;
    }
    const uint8_t count[2] = {static_cast<uint8_t>(bytes.size() >> 8),
                              static_cast<uint8_t>(bytes.size())};
    stream.Write(count, sizeof count);
    stream.Write(bytes.data(), bytes.size());
}

void TwReadString(DataStream& stream, ZepString& out) {
    if (stream.Version() <= kTwLastNarrowStringVersion) {
        out = ZepString(stream.ReadNarrowString(), kTextEncodingWindows1252);
        return;
    }
    uint8_t count[2] = {0, 0};
    if (stream.Read(count, sizeof count) < sizeof count) {
        out = ZepString();
        return;
    }
    const size_t n = static_cast<size_t>(count[0]) << 8 | count[1];
    if (!stream.IsOk()) {
        out = ZepString(std::u16string(n, u'\0'));
        return;
    }
    // The counted bytes in one read; a character whose bytes run past the count takes them
    // from the stream after it, as a byte-wise reader would.
    uint8_t small[256];
    std::vector<uint8_t> large;
    uint8_t* bytes = small;
    if (n > sizeof small) {
        large.resize(n);
        bytes = large.data();
    }
    const size_t got = stream.Read(bytes, n);
    if (got == n) {
        size_t ascii = 0;
        while (ascii < n && bytes[ascii] <= 0x7F)
            ++ascii;
        if (ascii == n) {
            // Decoded straight into the text's own allocation.
            out = ZepString(std::string_view(reinterpret_cast<const char*>(bytes), n),
                            kTextEncodingUtf8);
            return;
        }
    }
    std::u16string text;
    text.reserve(n);
    size_t at = 0;
    bool past = false;  // a byte past the end of the stream was taken
    auto next = [&]() -> uint8_t {
        if (at < n) {
            past = past || at >= got;
            return bytes[at++];
        }
        const uint8_t b = stream.ReadUInt8();
        past = past || !stream.IsOk();
        return b;
    };
    size_t consumed = 0;
    while (consumed < n) {
        if (past) {
            // Past the end every byte reads as 0x00: the rest of the count is that many U+0000.
            text.append(n - consumed, u'\0');
            break;
        }
        const uint8_t b = next();
        ++consumed;
        if (b <= 0x7F) {
            text.push_back(b);
        } else if (b >= 0xC0 && b <= 0xDF) {
            const uint8_t c = next();
            ++consumed;
            text.push_back(static_cast<char16_t>((b & 0x1F) << 6 | (c & 0x3F)));
        } else if (b >= 0xE0 && b <= 0xEF) {
            const uint8_t c1 = next();
            const uint8_t c2 = next();
            consumed += 2;
            text.push_back(
                static_cast<char16_t>((b & 0x0F) << 12 | (c1 & 0x3F) << 6 | (c2 & 0x3F)));
        }
        // Any other byte starts no character and is skipped.
    }
    out = ZepString(std::move(text));
}
