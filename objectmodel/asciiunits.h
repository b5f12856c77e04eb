// Most texts written and read (Uids, names, type names, short values) are ASCII, which is its own
// UTF-8: their units are narrowed to bytes, and bytes widened to units, eight or sixteen at a
// time with one check of them all, where the processor has the vector instructions for it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Which units are ASCII: U+0000..U+007F in UTF-8, U+0001..U+007F in the object stream's form,
// where U+0000 takes two bytes.
enum class TwAsciiForm { kUtf8, kStream };

template <TwAsciiForm kForm>
[[gnu::always_inline]] inline bool TwIsAscii(char16_t unit) {
    if constexpr (kForm == TwAsciiForm::kStream)
        return static_cast<uint16_t>(unit - 1) < 0x7F;
    return unit < 0x80;
}

#if defined(__SSE2__)
// Eight units' lanes, non-zero for each unit not ASCII in the form (in the stream's form
// u - 1 above 0x7E, unsigned: U+0000 wraps to 0xFFFF).
template <TwAsciiForm kForm>
[[gnu::always_inline]] inline __m128i TwAsciiOver(__m128i v) {
    if constexpr (kForm == TwAsciiForm::kStream)
        return _mm_subs_epu16(_mm_sub_epi16(v, _mm_set1_epi16(1)), _mm_set1_epi16(0x7E));
    else
        return _mm_and_si128(v, _mm_set1_epi16(-128));
}
#endif

// Eight units to eight bytes, each unit's low byte; non-zero when a unit is not ASCII in the
// form (the bytes are then of no use).
template <TwAsciiForm kForm>
[[gnu::always_inline]] inline unsigned TwNarrowAscii8(const char16_t* units, uint8_t* out) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
    const __m128i over = TwAsciiOver<kForm>(v);
    const unsigned other =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(over, _mm_setzero_si128()))) ^
        0xFFFFu;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
    return other;
#else
    unsigned other = 0;
    for (size_t k = 0; k < 8; ++k) {
        out[k] = static_cast<uint8_t>(units[k]);
        other |= !TwIsAscii<kForm>(units[k]);
    }
    return other;
#endif
}

[[gnu::always_inline]] inline uint32_t TwLoad32(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
[[gnu::always_inline]] inline uint64_t TwLoad64(const uint8_t* at) {
    uint64_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// The eight bytes at `at` (all readable) as one word in which only the first `n` (1 to 8)
// count, those after them read as zero: short names and values compared or kept in one word.
[[gnu::always_inline]] inline uint64_t TwLoadFirstBytes(const uint8_t* at, size_t n) {
    const uint64_t word = TwLoad64(at);
    if (n >= 8)
        return word;
    if constexpr (std::endian::native == std::endian::little)
        return word & ((uint64_t{1} << (8 * n)) - 1);
    else
        return word & (~uint64_t{0} << (8 * (8 - n)));
}

// ASCII bytes to as many units, and whether they all were ASCII (below 0x80; otherwise the
// units are of no use): sixteen or eight at a time where the processor has the vector
// instructions for it, the last ones overlapping those before, which writes nothing past the
// units.
inline bool TwWidenAscii(std::string_view bytes, char16_t* units) {
    const auto* from = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    if (n >= 8) {
        auto widen8 = [&](size_t at) {
            const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + at));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(units + at), _mm_unpacklo_epi8(v, zero));
            return v;
        };
        __m128i any = zero;
        size_t at = 0;
        for (; at + 16 <= n; at += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
            any = _mm_or_si128(any, v);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(units + at), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(units + at + 8),
                             _mm_unpackhi_epi8(v, zero));
        }
        if (at + 8 <= n) {
            any = _mm_or_si128(any, widen8(at));
            at += 8;
        }
        if (at < n)
            any = _mm_or_si128(any, widen8(n - 8));
        return _mm_movemask_epi8(any) == 0;
    }
    if (n >= 4) {
        auto widen4 = [&](size_t at) {
            const __m128i v = _mm_cvtsi32_si128(static_cast<int>(TwLoad32(from + at)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(units + at), _mm_unpacklo_epi8(v, zero));
        };
        widen4(0);
        widen4(n - 4);
        return ((TwLoad32(from) | TwLoad32(from + n - 4)) & 0x80808080u) == 0;
    }
#endif
    unsigned high = 0;
    for (size_t at = 0; at < n; ++at) {
        units[at] = from[at];
        high |= from[at];
    }
    return high < 0x80;
}
