/*
 * Turns passwords into Argon2id strings and checks a login against a stored value. Both paths need
 * libsodium started through SodiumReady; when that fails, hashing gives an empty string and
 * checking gives false. Each works on a UTF-8 copy of the password and wipes that copy before
 * returning.
 */
#include "datastore/passwordhash.h"

#include <sodium.h>

#include <string>

namespace {

bool SodiumReady() {
    // A static local runs sodium_init once; it returns 1 when the library was already started, so
    // that counts as ready too.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

ZepString TwHashPassword(const ZepString& password) {
    if (!SodiumReady())
        return {};
    std::string plain = password.ToUtf8();
    char hash[crypto_pwhash_STRBYTES];
    const int result =
        crypto_pwhash_str(hash, plain.data(), plain.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE);
    sodium_memzero(plain.data(), plain.size());
    return result == 0 ? ZepString::FromUtf8(hash) : ZepString();
}

bool TwIsPasswordHash(const ZepString& stored) {
    return stored.StartsWith(u"$argon2id$");
}

bool TwVerifyPassword(const ZepString& stored, const ZepString& password) {
    if (!SodiumReady())
        return false;
    std::string plain = password.ToUtf8();
    bool ok = false;
    if (TwIsPasswordHash(stored)) {
        const std::string hash = stored.ToUtf8();
        ok = crypto_pwhash_str_verify(hash.c_str(), plain.data(), plain.size()) == 0;
    } else {
        const std::string legacy = stored.ToUtf8();
        // sodium_memcmp reads the same number of bytes from both buffers, so the sizes must match
        // before it is called.
        ok = legacy.size() == plain.size() &&
             sodium_memcmp(legacy.data(), plain.data(), plain.size()) == 0;
    }
    sodium_memzero(plain.data(), plain.size());
    return ok;
}
