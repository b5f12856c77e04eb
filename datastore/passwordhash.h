// Users' passwords at rest: a resource's Password holds an Argon2id hash (libsodium's
// crypto_pwhash_str form, "$argon2id$..."), never the password itself, and is never handed
// to a client, which sees kTwPasswordMask for a set password instead. Files written before
// hashing may still hold a plain password; TwVerifyPassword accepts it so that the login can
// replace it with a hash.
//
//   ZepString stored = TwHashPassword(u"secret");
//   TwVerifyPassword(stored, u"secret");   // true
#pragma once

#include "platform/obj/zepstring.h"

// What a client sees of a password that is set (and may send back unchanged).
inline constexpr const char16_t* kTwPasswordMask = u"********";

// The Argon2id hash of `password`; empty when hashing failed (out of memory).
ZepString TwHashPassword(const ZepString& password);
// Whether `stored` is a hash made by TwHashPassword.
bool TwIsPasswordHash(const ZepString& stored);
// Whether `password` is the one `stored` holds: checked against the hash, or, for a plain
// stored value, compared in constant time.
bool TwVerifyPassword(const ZepString& stored, const ZepString& password);
