// Numbered 8-bit text encodings and the conversions between them and UTF-16.
//
// 9 is UTF-8 and lossless: every UTF-16 text, lone surrogate halves included, comes back
// unchanged from its 8-bit form (halves travel as three-byte sequences). 1 is Windows-1252,
// converted here; a few more numbers go through the C library's iconv (see textencoding.cc).
// A number not known at all converts as encoding 1.
//
// Decoding never fails: bytes that are not valid in the encoding become U+FFFD. Encoding into
// a single-byte encoding writes '?' for characters the encoding lacks.
//
//   std::string bytes = EncodeText(u"caf\u00e9", kTextEncodingWindows1252);   // "caf\xe9"
//   std::u16string text = DecodeText("caf\xc3\xa9", kTextEncodingUtf8);      // u"café"
//
// DecodeTextInto writes the same units into room its caller makes once their number is known,
// so that a text is decoded straight into its final place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using TextEncoding = uint16_t;

inline constexpr TextEncoding kTextEncodingWindows1252 = 1;
inline constexpr TextEncoding kTextEncodingUtf8 = 9;

std::u16string DecodeText(std::string_view bytes, TextEncoding encoding);
// Asked once with the exact number of units, answers room for that many.
using TextRoom = char16_t* (*)(void* context, size_t units);
void DecodeTextInto(std::string_view bytes, TextEncoding encoding, TextRoom room, void* context);
std::string EncodeText(std::u16string_view text, TextEncoding encoding);
