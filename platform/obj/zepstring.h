// ZepString: immutable Unicode text as UTF-16 code units, shared by reference count. Copies
// are one counter update; every operation that "changes" a text returns a new one. Safe to
// copy and read from several threads at once.
//
// Positions and lengths count UTF-16 units. Comparison is by code unit (so it orders like
// the texts' unit sequences); the hash is stable across runs.
//
//   ZepString s(u"Meeting room");
//   s.Find(u"room");                 // 8
//   s.Substring(0, 7);               // "Meeting"
//   ZepString::FromUtf8("caf\xc3\xa9").ToNarrow(kTextEncodingWindows1252);   // "caf\xe9"
//   ZepString(u" a , b ,c").TokenCount(u',');                                // 3
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/obj/textencoding.h"

class ZepString {
  public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    ZepString() = default;
    ZepString(const char16_t* text) : ZepString(std::u16string_view(text)) {}
    ZepString(std::u16string_view text);
    explicit ZepString(std::u16string&& text);
    // 8-bit text in a numbered encoding.
    ZepString(std::string_view bytes, TextEncoding encoding);
    static ZepString FromUtf8(std::string_view bytes) {
        return ZepString(bytes, kTextEncodingUtf8);
    }

    std::string ToNarrow(TextEncoding encoding) const { return EncodeText(View(), encoding); }
    std::string ToUtf8() const { return ToNarrow(kTextEncodingUtf8); }

    size_t Length() const { return rep_ ? rep_->size() : 0; }
    bool IsEmpty() const { return Length() == 0; }
    // The unit at `index`, 0 past the end.
    char16_t operator[](size_t index) const { return index < Length() ? (*rep_)[index] : 0; }
    std::u16string_view View() const { return rep_ ? std::u16string_view(*rep_) : u""; }

    // FNV-1a over the code units.
    uint32_t Hash() const;
    // <0, 0 or >0 as this text sorts before, equal to or after `other`.
    int Compare(const ZepString& other) const;

    // Index of the first occurrence at or after `from`, or -1.
    int32_t Find(std::u16string_view needle, size_t from = 0) const;
    int32_t Find(char16_t unit, size_t from = 0) const;
    // Index of the last occurrence, or -1.
    int32_t FindLast(char16_t unit) const;
    bool StartsWith(std::u16string_view prefix) const { return View().starts_with(prefix); }
    bool EndsWith(std::u16string_view suffix) const { return View().ends_with(suffix); }

    // The units from `start` on, at most `length` of them; clamped to the text.
    ZepString Substring(size_t start, size_t length = npos) const;
    // Without blanks (space and tab) at both ends.
    ZepString Trimmed() const;

    // Separator-delimited parts: an empty text has none, otherwise there is one more part
    // than separators. Token(n) is part n unchanged, empty past the last.
    size_t TokenCount(char16_t separator) const;
    ZepString Token(size_t index, char16_t separator) const;

    // The leading decimal number after optional blanks and sign; 0 when there is none. Digits
    // beyond the range of 32 bits saturate.
    int32_t ToInt32() const;

    friend ZepString operator+(const ZepString& a, const ZepString& b);
    friend bool operator==(const ZepString& a, const ZepString& b) { return a.View() == b.View(); }
    // Against a literal without making a string of it first.
    friend bool operator==(const ZepString& a, const char16_t* b) {
        return a.View() == std::u16string_view(b);
    }
    friend std::strong_ordering operator<=>(const ZepString& a, const ZepString& b) {
        return a.Compare(b) <=> 0;
    }

  private:
    std::shared_ptr<const std::u16string> rep_;  // null for the empty text
};

template <>
struct std::hash<ZepString> {
    size_t operator()(const ZepString& s) const { return s.Hash(); }
};
