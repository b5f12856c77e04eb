/*
 * Splits a URL text at its first '?' and joins it again, percent-codes bytes and counts separated
 * parts. The coding helpers work byte by byte and keep no state, and malformed escapes pass
 * through decoding without an error.
 */
#include "platform/base/url.h"

namespace {

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

Url::Url(std::string_view text) {
    size_t mark = text.find('?');
    if (mark == std::string_view::npos) {
        main_ = text;
    } else {
        main_ = text.substr(0, mark);
        param_ = text.substr(mark + 1);
    }
}

std::string Url::Text() const {
    // A text ending in a bare '?' comes back without it, since an empty argument part is not told
    // apart from a missing one.
    return param_.empty() ? main_ : main_ + "?" + param_;
}

std::string UrlEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Where char is signed, a byte such as 0xE9 would be negative and index outside kHex;
        // unsigned, it gives 14 and 9, so "%E9".
        auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

std::string UrlDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text: for "%4", i + 2 equals the size 2, so the '%' is
        // copied literally.
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = HexValue(text[i + 1]);
            int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

size_t NarrowTokenCount(std::string_view text, char separator) {
    if (text.empty())
        return 0;
    size_t count = 1;
    for (char c : text)
        count += c == separator;
    return count;
}
