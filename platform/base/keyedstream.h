// KeyedMemoryStream: a MemoryStream in the keyed scrambling mode. What is written to it is kept
// in clear while the stream is open; StoredBytes() gives the form it stores, sealed with a key
// derived from a key text (libsodium crypto_secretbox: a fresh random nonce, then the
// authenticated ciphertext). A stream opened over stored bytes unseals them first; bytes sealed
// with another key, or changed in any way, open as an empty stream whose status is
// kInvalidData, so a reader never sees altered plain text.
//
//   KeyedMemoryStream out("pvekw");
//   out.WriteUInt32(42);
//   std::vector<uint8_t> stored = out.StoredBytes();   // the value never appears in clear
//   KeyedMemoryStream in(stored, "pvekw");
//   in.ReadUInt32();                                   // 42; with another key: 0, !IsOk()
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/base/memorystream.h"

class KeyedMemoryStream : public MemoryStream {
  public:
    // An empty stream for writing, sealed with `keyText`.
    explicit KeyedMemoryStream(std::string_view keyText, size_t initialCapacity = 512,
                               size_t growBy = 64);
    // Opens `stored` (made by StoredBytes with the same key text), positioned at the start.
    KeyedMemoryStream(std::span<const uint8_t> stored, std::string_view keyText);

    // Replaces the key for the next StoredBytes().
    void SetKey(std::string_view keyText);
    // The sealed form of the bytes held from `from` to the end of the stream.
    std::vector<uint8_t> StoredBytes(size_t from = 0) const;

    // Bytes the sealed form adds to the plain bytes.
    static size_t Overhead();

  private:
    std::array<uint8_t, 32> key_{};
};
