#include "platform/obj/zepstring.h"

#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

bool IsBlank(char16_t u) {
    return u == u' ' || u == u'\t';
}

}  // namespace

ZepString::ZepString(std::u16string_view text) {
    if (!text.empty())
        std::memcpy(Allocate(text.size()), text.data(), text.size() * sizeof(char16_t));
}

char16_t* ZepString::Allocate(size_t length) {
    static_assert(alignof(Rep) >= alignof(char16_t) && sizeof(Rep) % alignof(char16_t) == 0);
    if (length >= UINT32_MAX / sizeof(char16_t))
        throw std::length_error("text too long");
    // One unit more for a terminating U+0000, so that the units can be handed on as a C text.
    void* memory = ::operator new(sizeof(Rep) + (length + 1) * sizeof(char16_t));
    Release();
    rep_ = new (memory) Rep{{1}, static_cast<uint32_t>(length)};
    rep_->Units()[length] = u'\0';
    return rep_->Units();
}

void ZepString::Free(Rep* rep) noexcept {
    rep->~Rep();
    ::operator delete(static_cast<void*>(rep));
}

ZepString::ZepString(std::string_view bytes, TextEncoding encoding)
    : ZepString(DecodeText(bytes, encoding)) {}

uint32_t ZepString::Hash(std::u16string_view units) {
    uint32_t h = 2166136261u;
    for (char16_t u : units) {
        h ^= u & 0xFF;
        h *= 16777619u;
        h ^= u >> 8;
        h *= 16777619u;
    }
    return h;
}

int ZepString::Compare(const ZepString& other) const {
    if (rep_ == other.rep_)
        return 0;
    return View().compare(other.View());
}

int32_t ZepString::Find(std::u16string_view needle, size_t from) const {
    const size_t at = View().find(needle, from);
    return at == std::u16string_view::npos ? -1 : static_cast<int32_t>(at);
}

int32_t ZepString::Find(char16_t unit, size_t from) const {
    const size_t at = View().find(unit, from);
    return at == std::u16string_view::npos ? -1 : static_cast<int32_t>(at);
}

int32_t ZepString::FindLast(char16_t unit) const {
    const size_t at = View().rfind(unit);
    return at == std::u16string_view::npos ? -1 : static_cast<int32_t>(at);
}

ZepString ZepString::Substring(size_t start, size_t length) const {
    if (start >= Length())
        return ZepString();
    if (start == 0 && length >= Length())
        return *this;
    return ZepString(View().substr(start, length));
}

ZepString ZepString::Trimmed() const {
    const std::u16string_view v = View();
    size_t b = 0;
    size_t e = v.size();
    while (b < e && IsBlank(v[b]))
        ++b;
    while (e > b && IsBlank(v[e - 1]))
        --e;
    return Substring(b, e - b);
}

size_t ZepString::TokenCount(char16_t separator) const {
    if (IsEmpty())
        return 0;
    size_t n = 1;
    for (char16_t u : View())
        n += u == separator ? 1 : 0;
    return n;
}

ZepString ZepString::Token(size_t index, char16_t separator) const {
    const std::u16string_view v = View();
    size_t start = 0;
    for (size_t i = 0; i < index; ++i) {
        const size_t at = v.find(separator, start);
        if (at == std::u16string_view::npos)
            return ZepString();
        start = at + 1;
    }
    const size_t end = v.find(separator, start);
    return Substring(start, end == std::u16string_view::npos ? npos : end - start);
}

int32_t ZepString::ToInt32() const {
    const std::u16string_view v = View();
    size_t i = 0;
    while (i < v.size() && IsBlank(v[i]))
        ++i;
    bool negative = false;
    if (i < v.size() && (v[i] == u'-' || v[i] == u'+'))
        negative = v[i++] == u'-';
    int64_t n = 0;
    for (; i < v.size() && v[i] >= u'0' && v[i] <= u'9'; ++i) {
        n = n * 10 + (v[i] - u'0');
        if (n > static_cast<int64_t>(INT32_MAX) + 1)
            n = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative)
        n = -n;
    if (n > INT32_MAX)
        n = INT32_MAX;
    return static_cast<int32_t>(n);
}

ZepString operator+(const ZepString& a, const ZepString& b) {
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    const std::u16string_view first = a.View();
    const std::u16string_view second = b.View();
    return ZepString::Build(first.size() + second.size(), [&](char16_t* units) {
        std::memcpy(units, first.data(), first.size() * sizeof(char16_t));
        std::memcpy(units + first.size(), second.data(), second.size() * sizeof(char16_t));
    });
}
