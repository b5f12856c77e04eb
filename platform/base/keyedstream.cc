/*
 * Seals and unseals the contents of a memory stream with a key hashed from a text. Both
 * constructors derive the key before anything else, which also initializes libsodium for the later
 * calls. The stored layout is nonce, then authentication tag and ciphertext, and StoredBytes and
 * the opening constructor must agree on it.
 */
#include "platform/base/keyedstream.h"

#include <sodium.h>

#include <cstdlib>
#include <mutex>

namespace {

static_assert(crypto_secretbox_KEYBYTES == 32, "key size of crypto_secretbox");

// Fixed context so that the same key text yields a key of its own for this use only.
constexpr unsigned char kKeyContext[crypto_generichash_KEYBYTES] = "tidewell.keyed-stream.v1";

// libsodium must be initialized before its other functions are used; call_once lets several
// threads arrive here together.
void EnsureSodium() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0)
            std::abort();  // no usable random source: nothing can be sealed safely
    });
}

std::array<uint8_t, 32> DeriveKey(std::string_view keyText) {
    EnsureSodium();
    std::array<uint8_t, 32> key{};
    // The whole context array, zero padding included, keys the hash. Changing it changes every
    // derived key, and bytes stored earlier no longer open.
    crypto_generichash(key.data(), key.size(),
                       reinterpret_cast<const unsigned char*>(keyText.data()), keyText.size(),
                       kKeyContext, sizeof kKeyContext);
    return key;
}

}  // namespace

KeyedMemoryStream::KeyedMemoryStream(std::string_view keyText, size_t initialCapacity,
                                     size_t growBy)
    : MemoryStream(initialCapacity, growBy), key_(DeriveKey(keyText)) {}

KeyedMemoryStream::KeyedMemoryStream(std::span<const uint8_t> stored, std::string_view keyText)
    : MemoryStream(64, 64), key_(DeriveKey(keyText)) {
    const size_t overhead = Overhead();
    // Exactly Overhead() bytes is a valid input: it is a sealed empty stream.
    if (stored.size() < overhead) {
        SetError(StreamStatus::kInvalidData);
        return;
    }
    std::vector<uint8_t> plain(stored.size() - overhead);
    const uint8_t* nonce = stored.data();
    const uint8_t* box = stored.data() + crypto_secretbox_NONCEBYTES;
    // The tag is verified before anything is released, so on failure the stream keeps its empty
    // buffer.
    if (crypto_secretbox_open_easy(plain.data(), box, stored.size() - crypto_secretbox_NONCEBYTES,
                                   nonce, key_.data()) != 0) {
        SetError(StreamStatus::kInvalidData);
        return;
    }
    SetContents(plain);
    // SetContents has copied the bytes, so wiping this temporary leaves the stream intact.
    sodium_memzero(plain.data(), plain.size());
}

void KeyedMemoryStream::SetKey(std::string_view keyText) {
    key_ = DeriveKey(keyText);
}

std::vector<uint8_t> KeyedMemoryStream::StoredBytes(size_t from) const {
    const std::vector<uint8_t>& plain = Bytes();
    // A start beyond the end seals zero bytes; without this bound the subtraction below would wrap
    // around.
    if (from > plain.size())
        from = plain.size();
    const size_t length = plain.size() - from;
    std::vector<uint8_t> stored(Overhead() + length);
    // Each call needs a new nonce, because repeating one under the same key would expose relations
    // between plain texts. Sealing the same bytes twice therefore gives different results.
    randombytes_buf(stored.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(stored.data() + crypto_secretbox_NONCEBYTES, plain.data() + from, length,
                          stored.data(), key_.data());
    return stored;
}

size_t KeyedMemoryStream::Overhead() {
    return crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
}
