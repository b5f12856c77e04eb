// The object stream's form of a text: a 16-bit byte count, high byte first, then every UTF-16
// unit on its own in the modified UTF-8 of the format (U+0000 as C0 80, surrogate halves as
// three bytes each). Streams of version 5020 and lower hold the stream's own 8-bit string in
// Windows-1252 instead.
//
//   TwWriteStringUtf8(stream, ZepString(u"A\u00e9"));   // 00 03 41 C3 A9
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/base/datastream.h"
#include "platform/obj/zepstring.h"

// Stream versions above this read the form above; this and lower the older 8-bit strings.
inline constexpr uint32_t kTwLastNarrowStringVersion = 5020;

// Writes the form; a text whose form exceeds 65,535 bytes is refused (the stream's status
// becomes kLimitExceeded and nothing is written).
void TwWriteStringUtf8(DataStream& stream, const ZepString& text);
// The form of a text of at most kTwPutStringMaxUnits units, whose form always fits its
// count, put at `out` (room for 2 + 3 units a byte); returns the bytes put.
inline constexpr size_t kTwPutStringMaxUnits = 0xFFFF / 3;
size_t TwPutStringUtf8(std::u16string_view text, uint8_t* out);
// Reads the form the stream's version says. Bytes that start no character are skipped; a
// byte the stream cannot supply counts as 0x00 (and the stream's status tells).
void TwReadString(DataStream& stream, ZepString& out);
// Reads the form as TwReadString, for texts that very many records repeat (property names): a
// short ASCII text whose bytes equal those of one read shortly before on the thread is a copy of
// that one (no allocation); the thread keeps a few such texts.
void TwReadRepeatedString(DataStream& stream, ZepString& out);
// Reads the form like TwReadString into a text whose allocation also holds `tailBytes` bytes
// for its holder (ZepString::BuildWithTail); `tail` is null when the text has none (empty, or
// the older 8-bit form).
// With an `arena`, the text and its tail are made in its memory.
void TwReadStringWithTail(DataStream& stream, ZepString& out, size_t tailBytes, void*& tail,
                          ZepBatchArena* arena = nullptr);
// Reads the form like TwReadString, for readers that only look the text up: the units go to
// `room` when they fit, else to `overflow`, and the answer views them.
std::u16string_view TwReadStringUnits(DataStream& stream, std::span<char16_t> room,
                                      std::u16string& overflow);
