// The interned-string table and the plain string helpers of the vObject library.
//
// Each spelling lands in one of 255 buckets (a position-weighted byte sum); within a bucket a
// lookup matches without regard to ASCII case, so a bucket never holds two entries that differ
// only in case. So each bucket is a hash map keyed by the folded spelling, and lookups stay fast
// however many names a file brings.
#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "exchange/vobject/vobject.h"

namespace {

constexpr unsigned kBuckets = 255;

unsigned BucketOf(std::string_view s) {
    uint32_t sum = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(s[i]))) *
               static_cast<uint32_t>(i);
    }
    return sum % kBuckets;
}

char Fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

struct FoldedHash {
    size_t operator()(std::string_view s) const {
        size_t h = 14695981039346656037ull;
        for (char c : s)
            h = (h ^ static_cast<unsigned char>(Fold(c))) * 1099511628211ull;
        return h;
    }
};

struct FoldedEqual {
    bool operator()(std::string_view a, std::string_view b) const {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (Fold(a[i]) != Fold(b[i]))
                return false;
        }
        return true;
    }
};

struct Entry {
    char* text;
    unsigned uses;
};

// One hash map per bucket, keyed by the folded spelling. Keys view the entry's own text, which
// stays put until the entry is erased.
class StringTable {
  public:
    ~StringTable() { Clear(); }

    const char* Lookup(const char* s) {
        std::string_view key(s);
        Bucket& bucket = buckets_[BucketOf(key)];
        auto it = bucket.find(key);
        if (it != bucket.end()) {
            ++it->second.uses;
            return it->second.text;
        }
        char* copy = dupStr(s, 0);
        if (copy == nullptr)
            return nullptr;
        bucket.emplace(std::string_view(copy, key.size()), Entry{copy, 1});
        return copy;
    }

    void UnUse(const char* s) {
        std::string_view key(s);
        Bucket& bucket = buckets_[BucketOf(key)];
        auto it = bucket.find(key);
        // Only the interned text itself counts: a copy of the same spelling holds no use.
        if (it == bucket.end() || it->second.text != s)
            return;
        if (--it->second.uses == 0) {
            char* text = it->second.text;
            bucket.erase(it);
            std::free(text);
        }
    }

    void Clear() {
        for (Bucket& bucket : buckets_) {
            for (auto& [key, entry] : bucket)
                std::free(entry.text);
            bucket.clear();
        }
    }

  private:
    using Bucket = std::unordered_map<std::string_view, Entry, FoldedHash, FoldedEqual>;
    std::array<Bucket, kBuckets> buckets_;
};

StringTable& Table() {
    static StringTable table;
    return table;
}

}  // namespace

extern "C" {

const char* lookupStr(const char* s) {
    return s ? Table().Lookup(s) : nullptr;
}

void unUseStr(const char* s) {
    if (s)
        Table().UnUse(s);
}

void cleanStrTbl(void) {
    Table().Clear();
}

char* dupStr(const char* s, unsigned int size) {
    size_t n = size ? size : (s ? std::strlen(s) : 0);
    char* t = static_cast<char*>(std::malloc(n + 1));
    if (t == nullptr)
        return nullptr;
    if (n)
        std::memcpy(t, s, n);
    t[n] = '\0';
    return t;
}

void deleteStr(const char* p) {
    std::free(const_cast<char*>(p));
}

char16_t* fakeUnicode(const char* ps, int* bytes) {
    size_t n = ps ? std::strlen(ps) : 0;
    auto* u = static_cast<char16_t*>(std::malloc((n + 1) * sizeof(char16_t)));
    if (u == nullptr)
        return nullptr;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(ps[i]);
        u[i] = c == '\n' ? u'\u2028' : c == '\r' ? u'\u2029' : static_cast<char16_t>(c);
    }
    u[n] = 0;
    if (bytes)
        *bytes = static_cast<int>((n + 1) * sizeof(char16_t));
    return u;
}

int uStrLen(const char16_t* u) {
    int n = 0;
    if (u) {
        while (u[n])
            ++n;
    }
    return n;
}

char* fakeCString(const char16_t* u) {
    if (u == nullptr)
        return nullptr;
    size_t n = static_cast<size_t>(uStrLen(u));
    char* s = static_cast<char*>(std::malloc(n + 1));
    if (s == nullptr)
        return nullptr;
    for (size_t i = 0; i < n; ++i) {
        char16_t c = u[i];
        s[i] = c == u'\u2028' ? '\n' : c == u'\u2029' ? '\r' : static_cast<char>(c & 0xff);
    }
    s[n] = '\0';
    return s;
}

}  // extern "C"
