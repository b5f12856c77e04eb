/*
 * Converts between bytes in a numbered encoding and UTF-16 units. Both directions choose alike:
 * UTF-8 has its own code, the numbers in a small table go through iconv, and any other number is
 * taken as Windows-1252. DecodeTextInto asks the caller's callback for room once the number of
 * units is known, then writes there; DecodeText uses the same path with a string as the room,
 * except that it returns an iconv result directly. Malformed input does not stop a conversion: the
 * UTF-8 and iconv decoders put U+FFFD in its place, and the iconv and Windows-1252 encoders write
 * '?' for what they cannot express.
 */
#include "platform/obj/textencoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Encodings beyond 1 and 9, by number, as iconv names them.
struct IconvEncoding {
    TextEncoding number;
    const char* name;
};
constexpr IconvEncoding kIconvEncodings[] = {
    {2, "MACINTOSH"},   {3, "IBM437"}, {4, "IBM850"}, {5, "ISO-8859-1"},
    {6, "ISO-8859-15"}, {7, "IBM865"}, {8, "KOI8-R"},
};

// Null means only that the number is not in the table, so callers deal with UTF-8 themselves and
// let the rest fall to Windows-1252.
const char* IconvName(TextEncoding encoding) {
    for (const IconvEncoding& e : kIconvEncodings) {
        if (e.number == encoding)
            return e.name;
    }
    return nullptr;
}

// Room in a std::u16string.
char16_t* IntoString(void* context, size_t units) {
    auto& text = *static_cast<std::u16string*>(context);
    // Sized before the pointer is taken, since resizing may move the units.
    text.resize(units);
    return text.data();
}

// --- UTF-8 ---

// The length of the leading run of ASCII bytes, eight at a time where it can.
size_t AsciiPrefix(std::string_view bytes) {
    const char* p = bytes.data();
    const size_t n = bytes.size();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        // Copied rather than read through a cast pointer, as the address need not be aligned for a
        // 64-bit word.
        std::memcpy(&word, p + i, sizeof word);
        // Tests the top bit of all eight bytes at once. On a hit, i stays at the block's start and
        // the byte loop below finds the exact place: for seven digits followed by C3 A9, the first
        // block stops at 0 and the loop counts on to 7.
        if (word & 0x8080808080808080u)
            break;
    }
    while (i < n && static_cast<uint8_t>(p[i]) < 0x80)
        ++i;
    return i;
}

// The units of `bytes` from `i` on, each handed to `put`.
template <class Put>
void ScanUtf8(std::string_view bytes, size_t i, Put&& put) {
    // DecodeUtf8 runs this twice over the same bytes, to count and then to write, so the number of
    // units put may depend on nothing but the bytes.
    while (i < bytes.size()) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        if (b < 0x80) {
            put(b);
            ++i;
            continue;
        }
        int extra;
        uint32_t cp;
        uint32_t min;
        // The lead byte gives the number of bytes to follow, its own payload bits, and the
        // smallest code point that needs this length.
        if ((b & 0xE0) == 0xC0) {
            extra = 1, cp = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, cp = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, cp = b & 0x07, min = 0x10000;
        } else {
            put(kReplacement);
            ++i;
            continue;
        }
        if (i + static_cast<size_t>(extra) >= bytes.size()) {
            // Not enough bytes left for the sequence.
            put(kReplacement);
            // Only the lead byte is passed over, here and after the other errors, so the next byte
            // is judged afresh. A text ending in E2 82 thus gives two replacements.
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<uint8_t>(bytes[i + k]);
            if ((c & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = cp << 6 | (c & 0x3F);
        }
        // The minimum rejects overlong forms: C0 AF yields 0x2F, below 0x80. F4 90 80 80 yields
        // 0x110000, past the last code point.
        if (!ok || cp < min || cp > 0x10FFFF) {
            put(kReplacement);
            ++i;
            continue;
        }
        i += extra + 1;
        if (cp >= 0x10000) {
            // For example, 0x1F600 leaves 0xF600, whose upper bits 0x3D give D83D and whose lower
            // ten bits 0x200 give DE00.
            cp -= 0x10000;
            put(static_cast<char16_t>(0xD800 + (cp >> 10)));
            put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            // Surrogate halves encoded on their own come back as themselves.
            put(static_cast<char16_t>(cp));
        }
    }
}

// Most texts (uids, names, type names) are ASCII: those are widened in one go. Others are
// counted first, so that the room is made once and exactly.
void DecodeUtf8(std::string_view bytes, TextRoom room, void* context) {
    const size_t ascii = AsciiPrefix(bytes);
    size_t length = ascii;
    if (ascii < bytes.size())
        ScanUtf8(bytes, ascii, [&](char16_t) { ++length; });
    char16_t* out = room(context, length);
    // These bytes are all below 0x80, so widening them cannot extend a sign even where char is
    // signed.
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(ascii), out);
    if (ascii < bytes.size()) {
        out += ascii;
        ScanUtf8(bytes, ascii, [&](char16_t u) { *out++ = u; });
    }
}

// Writes the shortest form and does not check for surrogate halves. 0x20AC, for example, becomes
// E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | cp >> 6));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | cp >> 12));
        out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | cp >> 18));
        out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string EncodeUtf8(std::u16string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] < 0x80)
        ++i;
    std::string out(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(i));
    if (i == text.size())
        return out;
    // A lower bound only, as each unit from here on may take up to three bytes.
    out.reserve(text.size());
    for (; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((u - 0xD800u) << 10) + (text[i + 1] - 0xDC00u));
            ++i;
        } else {
            // A half without its partner is written as three bytes, D800 as ED A0 80, which
            // ScanUtf8 turns back into the same unit.
            AppendUtf8(out, u);
        }
    }
    return out;
}

// --- Windows-1252 ---

// 0x80..0x9F; the five bytes the code page leaves undefined map to the C1 controls of the
// same value, as the system conversion does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void DecodeCp1252(std::string_view bytes, TextRoom room, void* context) {
    // Each byte gives exactly one unit, so the room is known without a counting pass.
    char16_t* out = room(context, bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        *out++ = b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b;
    }
}

std::u16string DecodeCp1252(std::string_view bytes) {
    std::u16string out;
    DecodeCp1252(bytes, IntoString, &out);
    return out;
}

std::string EncodeCp1252(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t u : text) {
        // Here the unit's value is the byte itself. Units 0x80 to 0x9F must go through the table:
        // 0x81 is found there and keeps its value, while 0x80 is not and becomes '?'.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.push_back(static_cast<char>(u));
            continue;
        }
        char byte = '?';
        for (int k = 0; k < 32; ++k) {
            if (kCp1252High[k] == u) {
                byte = static_cast<char>(0x80 + k);
                break;
            }
        }
        out.push_back(byte);
    }
    return out;
}

// --- iconv ---

struct IconvCloser {
    void operator()(iconv_t cd) const { iconv_close(cd); }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

// iconv_open reports failure as -1, not null; turning it into null lets callers test the handle
// and keeps the closer from running on it.
IconvHandle Open(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    return IconvHandle(cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd);
}

std::u16string DecodeIconv(std::string_view bytes, const char* name) {
    IconvHandle cd = Open("UTF-16LE", name);
    if (!cd)
        return DecodeCp1252(bytes);
    std::u16string out;
    // The extra 16 bytes leave room even for very short input; should the buffer still fill, the
    // loop empties it and goes on.
    std::vector<char> buffer(bytes.size() * 4 + 16);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        const size_t r = iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft);
        // Units are put together from their bytes, low one first, so the result does not depend on
        // the machine's byte order.
        for (char* p = buffer.data(); p + 1 < outPtr; p += 2)
            out.push_back(static_cast<char16_t>(static_cast<uint8_t>(p[0]) |
                                                static_cast<uint8_t>(p[1]) << 8));
        // E2BIG only means that the buffer is full: what was converted is already taken, and the
        // next pass continues from the advanced input.
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // An invalid or incomplete byte: replace it and go on behind it.
            out.push_back(kReplacement);
            // Stepping over one byte guarantees progress, so the loop ends on any input.
            ++in;
            --inLeft;
        }
    }
    return out;
}

std::string EncodeIconv(std::u16string_view text, const char* name) {
    IconvHandle cd = Open(name, "UTF-16LE");
    if (!cd)
        return EncodeCp1252(text);
    std::string out;
    char buffer[256];
    for (char16_t u : text) {
        // One unit at a time, so a character the encoding lacks becomes one '?'.
        char unit[2] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
        char* in = unit;
        size_t inLeft = sizeof unit;
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        if (iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
            // Puts the descriptor back into its initial state, so that a failed unit does not
            // affect the next.
            iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
            out.push_back('?');
            continue;
        }
        out.append(buffer, outPtr);
    }
    return out;
}

}  // namespace

std::u16string DecodeText(std::string_view bytes, TextEncoding encoding) {
    if (encoding != kTextEncodingUtf8) {
        if (const char* name = IconvName(encoding))
            return DecodeIconv(bytes, name);
    }
    std::u16string out;
    DecodeTextInto(bytes, encoding, IntoString, &out);
    return out;
}

// On each path room is called exactly once, for empty input too, and must return space for that
// many units. No terminator is written.
void DecodeTextInto(std::string_view bytes, TextEncoding encoding, TextRoom room, void* context) {
    if (encoding == kTextEncodingUtf8) {
        DecodeUtf8(bytes, room, context);
        return;
    }
    if (const char* name = IconvName(encoding)) {
        // Seldom used: decoded apart, then copied.
        const std::u16string text = DecodeIconv(bytes, name);
        // The number of units is known only after the conversion, so room cannot be asked for
        // earlier.
        std::copy(text.begin(), text.end(), room(context, text.size()));
        return;
    }
    DecodeCp1252(bytes, room, context);
}

std::string EncodeText(std::u16string_view text, TextEncoding encoding) {
    if (encoding == kTextEncodingUtf8)
        return EncodeUtf8(text);
    if (const char* name = IconvName(encoding))
        return EncodeIconv(text, name);
    return EncodeCp1252(text);
}
