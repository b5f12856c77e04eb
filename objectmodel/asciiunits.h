// Most texts written (Uids, names, type names, short values) are ASCII, which is its own UTF-8:
// their units are narrowed to bytes eight at a time, with one check of the eight, where the
// processor has the vector instructions for it.
#pragma once

#include <cstddef>
#include <cstdint>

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

// Eight units to eight bytes, each unit's low byte; non-zero when a unit is not ASCII in the
// form (the bytes are then of no use).
template <TwAsciiForm kForm>
[[gnu::always_inline]] inline unsigned TwNarrowAscii8(const char16_t* units, uint8_t* out) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
    // Units beyond the range leave a non-zero lane (in the stream's form u - 1 above 0x7E,
    // unsigned: U+0000 wraps to 0xFFFF).
    const __m128i over =
        kForm == TwAsciiForm::kStream
            ? _mm_subs_epu16(_mm_sub_epi16(v, _mm_set1_epi16(1)), _mm_set1_epi16(0x7E))
            : _mm_and_si128(v, _mm_set1_epi16(-128));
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
