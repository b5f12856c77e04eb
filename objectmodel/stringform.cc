#include "objectmodel/stringform.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "objectmodel/asciiunits.h"

namespace {

// Units up to this many are encoded, and decoded, through buffers on the stack.
constexpr size_t kStackUnits = 256;

// Four units to four bytes, as TwNarrowAscii8 in the stream's form.
unsigned NarrowAscii4(const char16_t* units, uint8_t* out) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(units));
    const __m128i over = _mm_subs_epu16(_mm_sub_epi16(v, _mm_set1_epi16(1)), _mm_set1_epi16(0x7E));
    const int packed = _mm_cvtsi128_si32(_mm_packus_epi16(v, v));
    std::memcpy(out, &packed, 4);
    return (static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(over, _mm_setzero_si128()))) &
            0xFFu) ^
           0xFFu;
#else
    unsigned other = 0;
    for (size_t k = 0; k < 4; ++k) {
        out[k] = static_cast<uint8_t>(units[k]);
        other |= static_cast<uint16_t>(units[k] - 1) >= 0x7F;
    }
    return other;
#endif
}

// Eight bytes to eight units; the bytes or-ed together (0x80 and above: not all ASCII).
unsigned WidenAscii8(const uint8_t* bytes, char16_t* text) {
#if defined(__SSE2__)
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(text), _mm_unpacklo_epi8(b, _mm_setzero_si128()));
    return (static_cast<unsigned>(_mm_movemask_epi8(b)) & 0xFFu) ? 0x80u : 0u;
#else
    unsigned high = 0;
    for (size_t k = 0; k < 8; ++k) {
        text[k] = bytes[k];
        high |= bytes[k];
    }
    return high;
#endif
}

// The format's UTF-8 of `view` at `out` (room for three bytes a unit); the byte count.
size_t EncodeUnits(std::u16string_view view, uint8_t* out) {
    // Plain ASCII (U+0001..U+007F, one byte each), the usual text, eight units at a time (the
    // last eight overlapping the ones before).
    const char16_t* units = view.data();
    const size_t n = view.size();
    unsigned other = 0;
    size_t plain = 0;  // the units from the start known to be ASCII, already put as bytes
    if (n >= 8) {
        for (size_t at = 0; at + 8 <= n; at += 8) {
            other |= TwNarrowAscii8<TwAsciiForm::kStream>(units + at, out + at);
            if (other == 0)
                plain = at + 8;
        }
        other |= TwNarrowAscii8<TwAsciiForm::kStream>(units + n - 8, out + n - 8);
    } else if (n >= 4) {
        // Two overlapping fours.
        other = NarrowAscii4(units, out) | NarrowAscii4(units + n - 4, out + n - 4);
    } else {
        for (size_t i = 0; i < n; ++i) {
            out[i] = static_cast<uint8_t>(units[i]);
            other |= static_cast<uint16_t>(units[i] - 1) >= 0x7F;
        }
    }
    if (other == 0)
        return n;
    uint8_t* at = out + plain;
    for (char16_t u : view.substr(plain)) {
        if (u >= 0x0001 && u <= 0x007F) {
            *at++ = static_cast<uint8_t>(u);
        } else if (u <= 0x07FF) {
            *at++ = static_cast<uint8_t>(0xC0 | (u >> 6 & 0x1F));
            *at++ = static_cast<uint8_t>(0x80 | (u & 0x3F));
        } else {
            *at++ = static_cast<uint8_t>(0xE0 | u >> 12);
            *at++ = static_cast<uint8_t>(0x80 | (u >> 6 & 0x3F));
            *at++ = static_cast<uint8_t>(0x80 | (u & 0x3F));
        }
    }
    return static_cast<size_t>(at - out);
}

}  // namespace

size_t TwPutStringUtf8(std::u16string_view text, uint8_t* out) {
    const size_t n = EncodeUnits(text, out + 2);
    out[0] = static_cast<uint8_t>(n >> 8);
    out[1] = static_cast<uint8_t>(n);
    return 2 + n;
}

void TwWriteStringUtf8(DataStream& stream, const ZepString& text) {
    const std::u16string_view view = text.View();
    // The usual text goes out in one write through a buffer on the stack.
    if (view.size() <= kStackUnits) {
        uint8_t form[2 + 3 * kStackUnits];
        stream.Write(form, TwPutStringUtf8(view, form));
        return;
    }
    std::vector<uint8_t> bytes(3 * view.size());
    bytes.resize(EncodeUnits(view, bytes.data()));
    if (bytes.size() > 0xFFFF) {
        stream.SetError(StreamStatus::kLimitExceeded);
        return;
    }
    const uint8_t count[2] = {static_cast<uint8_t>(bytes.size() >> 8),
                              static_cast<uint8_t>(bytes.size())};
    stream.Write(count, sizeof count);
    stream.Write(bytes.data(), bytes.size());
}

namespace {

// The usual text: a counted form of `n` (> 0) bytes of plain ASCII that the stream holds in
// memory, widened into `text`. False, with the stream where it was, for any other.
bool WidenInPlace(DataStream& stream, size_t n, char16_t* text) {
    const uint8_t* bytes = stream.PeekInPlace(n);
    if (!bytes)
        return false;
    unsigned high = 0;
    if (n >= 8) {
        // Eight bytes at a time, the last eight overlapping the ones before.
        for (size_t at = 0; at + 8 <= n; at += 8)
            high |= WidenAscii8(bytes + at, text + at);
        high |= WidenAscii8(bytes + n - 8, text + n - 8);
    } else if (n >= 4 && stream.BufferedReadBytes() >= 8) {
        // Eight bytes can be read here: widen them, check and keep the first n (two
        // overlapping copies of four units).
        const uint64_t word = TwLoadFirstBytes(bytes, n);  // the bytes after the form read as 0
        uint8_t head[8];
        std::memcpy(head, &word, 8);
        char16_t wide[8];
        high = WidenAscii8(head, wide);
        std::memcpy(text, wide, 4 * sizeof(char16_t));
        std::memcpy(text + n - 4, wide + n - 4, 4 * sizeof(char16_t));
    } else {
        for (size_t i = 0; i < n; ++i) {
            text[i] = bytes[i];
            high |= bytes[i];
        }
    }
    if (high >= 0x80)
        return false;
    stream.ReadInPlace(n);
    return true;
}

// The units of a counted form of `n` (> 0) bytes, the count already read, into `text` (room
// for n units: every character takes at least one counted byte); returns how many.
[[gnu::noinline]] size_t DecodeCarefully(DataStream& stream, size_t n, char16_t* text) {
    if (!stream.IsOk()) {
        std::fill_n(text, n, u'\0');
        return n;
    }
    // The counted bytes where the stream holds them, else in one read; a character whose
    // bytes run past the count takes them from the stream after it, as a byte-wise reader
    // would.
    const uint8_t* bytes = stream.ReadInPlace(n);
    size_t got = n;
    size_t plain = 0;
    std::vector<uint8_t> copy;
    if (!bytes) {
        copy.resize(n);
        got = stream.Read(copy.data(), n);
        bytes = copy.data();
    }
    if (got == n) {
        // Plain ASCII, the usual text, eight bytes at a time (the last eight overlapping the
        // ones before).
        unsigned high = 0;
        if (n >= 8) {
            for (size_t at = 0; at + 8 <= n; at += 8) {
                high |= WidenAscii8(bytes + at, text + at);
                if (high < 0x80)
                    plain = at + 8;
            }
            high |= WidenAscii8(bytes + n - 8, text + n - 8);
        } else {
            for (size_t i = 0; i < n; ++i) {
                text[i] = bytes[i];
                high |= bytes[i];
            }
        }
        if (high < 0x80)
            return n;
    }
    // The bytes from the start known to be ASCII are their units already.
    size_t length = plain;
    size_t at = plain;
    if (got == n) {
        // Characters whose bytes all lie inside the count, straight; the careful loop below
        // takes the last ones.
        while (at + 3 <= n) {
            const uint8_t b = bytes[at];
            if (b <= 0x7F) {
                text[length++] = b;
                at += 1;
            } else if (b >= 0xC0 && b <= 0xDF) {
                text[length++] = static_cast<char16_t>((b & 0x1F) << 6 | (bytes[at + 1] & 0x3F));
                at += 2;
            } else if (b >= 0xE0 && b <= 0xEF) {
                text[length++] = static_cast<char16_t>(
                    (b & 0x0F) << 12 | (bytes[at + 1] & 0x3F) << 6 | (bytes[at + 2] & 0x3F));
                at += 3;
            } else {
                at += 1;  // starts no character: skipped
            }
        }
    }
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
    size_t consumed = at;
    while (consumed < n) {
        if (past) {
            // Past the end every byte reads as 0x00: the rest of the count is that many U+0000.
            std::fill_n(text + length, n - consumed, u'\0');
            length += n - consumed;
            break;
        }
        const uint8_t b = next();
        ++consumed;
        if (b <= 0x7F) {
            text[length++] = b;
        } else if (b >= 0xC0 && b <= 0xDF) {
            const uint8_t c = next();
            ++consumed;
            text[length++] = static_cast<char16_t>((b & 0x1F) << 6 | (c & 0x3F));
        } else if (b >= 0xE0 && b <= 0xEF) {
            const uint8_t c1 = next();
            const uint8_t c2 = next();
            consumed += 2;
            text[length++] =
                static_cast<char16_t>((b & 0x0F) << 12 | (c1 & 0x3F) << 6 | (c2 & 0x3F));
        }
        // Any other byte starts no character and is skipped.
    }
    return length;
}

size_t DecodeCounted(DataStream& stream, size_t n, char16_t* text) {
    if (stream.IsOk() && WidenInPlace(stream, n, text))
        return n;
    return DecodeCarefully(stream, n, text);
}

// The byte count of the form; false when the stream cannot supply it.
bool ReadCount(DataStream& stream, size_t& n) {
    uint8_t count[2] = {0, 0};
    if (stream.Read(count, sizeof count) < sizeof count)
        return false;
    n = static_cast<size_t>(count[0]) << 8 | count[1];
    return true;
}

}  // namespace

void TwReadString(DataStream& stream, ZepString& out) {
    if (stream.Version() <= kTwLastNarrowStringVersion) {
        out = ZepString(stream.ReadNarrowString(), kTextEncodingWindows1252);
        return;
    }
    size_t n = 0;
    if (!ReadCount(stream, n) || n == 0) {
        out = ZepString();
        return;
    }
    out = ZepString::Build(n, [&](char16_t* units) { return DecodeCounted(stream, n, units); });
}

namespace {

// The texts a thread read last through TwReadRepeatedString, by a hash of their form's bytes:
// a few kilobytes a thread, each text at most kRepeatedBytes long in its form.
constexpr size_t kRepeatedBytes = 30;
constexpr unsigned kRepeatedSlotBits = 6;

struct RepeatedText {
    // The form's bytes after the count: their first and last eight (all of them, packed, when
    // fewer), and every byte for the middle of a longer one.
    uint64_t first = 0;
    uint64_t last = 0;
    uint8_t length = 0;  // 0 for none yet
    uint8_t bytes[kRepeatedBytes];
    ZepString text;
};

thread_local RepeatedText repeatedTexts[size_t{1} << kRepeatedSlotBits];

struct RepeatedKey {
    uint64_t first = 0;
    uint64_t last = 0;
};

// The key of the `n` bytes at `bytes`, of which `readable` (at least n) may be read.
RepeatedKey KeyOf(const uint8_t* bytes, size_t n, size_t readable) {
    RepeatedKey key;
    if (n >= 8) {
        std::memcpy(&key.first, bytes, 8);
        std::memcpy(&key.last, bytes + n - 8, 8);
    } else if (std::endian::native == std::endian::little && readable >= 8) {
        // The usual short name: eight bytes read at once, those after it cleared.
        key.first = TwLoadFirstBytes(bytes, n);
    } else {
        for (size_t i = 0; i < n; ++i)
            key.first |= uint64_t{bytes[i]} << (8 * i);
    }
    return key;
}

RepeatedText& RepeatedSlot(const RepeatedKey& key, size_t n) {
    const uint64_t h =
        (key.first ^ std::rotl(key.last * 0xC2B2AE3D27D4EB4FULL, 31) ^ n) * 0x9E3779B97F4A7C15ULL;
    return repeatedTexts[h >> (64 - kRepeatedSlotBits)];
}

}  // namespace

void TwReadRepeatedString(DataStream& stream, ZepString& out) {
    // Equal bytes of a whole form of plain ASCII in memory decode to equal texts and end where
    // the count says; anything else is read as usual.
    const uint8_t* count = stream.IsOk() && stream.Version() > kTwLastNarrowStringVersion
                               ? stream.PeekInPlace(2)
                               : nullptr;
    const size_t n = count ? (static_cast<size_t>(count[0]) << 8 | count[1]) : 0;
    const uint8_t* form = n != 0 && n <= kRepeatedBytes ? stream.PeekInPlace(2 + n) : nullptr;
    if (!form) {
        TwReadString(stream, out);
        return;
    }
    const RepeatedKey key = KeyOf(form + 2, n, stream.BufferedReadBytes() - 2);
    RepeatedText& slot = RepeatedSlot(key, n);
    if (slot.length == n && slot.first == key.first && slot.last == key.last &&
        (n <= 16 || std::memcmp(slot.bytes + 8, form + 2 + 8, n - 16) == 0)) {
        stream.ReadInPlace(2 + n);
        out = slot.text;
        return;
    }
    // Only plain ASCII is kept: a form that ends inside a character reads on past its count.
    uint8_t bytes[kRepeatedBytes];
    std::memcpy(bytes, form + 2, n);
    uint8_t high = 0;
    for (size_t i = 0; i < n; ++i)
        high |= bytes[i];
    TwReadString(stream, out);
    if (!stream.IsOk() || high >= 0x80)
        return;
    slot.length = 0;  // while the text is replaced
    slot.text = out;
    slot.first = key.first;
    slot.last = key.last;
    std::memcpy(slot.bytes, bytes, n);
    slot.length = static_cast<uint8_t>(n);
}

void TwReadStringWithTail(DataStream& stream, ZepString& out, size_t tailBytes, void*& tail,
                          ZepBatchArena* arena) {
    tail = nullptr;
    if (stream.Version() <= kTwLastNarrowStringVersion) {
        TwReadString(stream, out);
        return;
    }
    size_t n = 0;
    if (!ReadCount(stream, n) || n == 0) {
        out = ZepString();
        return;
    }
    out = ZepString::BuildWithTail(
        n, tailBytes, tail, [&](char16_t* units) { return DecodeCounted(stream, n, units); },
        arena);
}

std::u16string_view TwReadStringUnits(DataStream& stream, std::span<char16_t> room,
                                      std::u16string& overflow) {
    if (stream.Version() <= kTwLastNarrowStringVersion) {
        overflow = ZepString(stream.ReadNarrowString(), kTextEncodingWindows1252).View();
        return overflow;
    }
    size_t n = 0;
    if (!ReadCount(stream, n) || n == 0)
        return {};
    char16_t* text = room.data();
    if (n > room.size()) {
        overflow.resize(n);
        text = overflow.data();
    }
    return std::u16string_view(text, DecodeCounted(stream, n, text));
}
