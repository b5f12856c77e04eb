/*
 * Checks KeyedMemoryStream, which collects plain bytes in memory and hands them out sealed under a
 * key. Seal and Open wrap the two directions: writing then StoredBytes, and construction from
 * stored bytes then reading. Opening verifies the data, so a wrong key or changed bytes show in
 * the status before anything is read.
 */
#include "platform/base/keyedstream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

std::vector<uint8_t> Seal(std::string_view text, std::string_view key) {
    KeyedMemoryStream out(key);
    out.Write(text.data(), text.size());
    return out.StoredBytes();
}

std::string Open(const std::vector<uint8_t>& stored, std::string_view key, bool* ok) {
    KeyedMemoryStream in(stored, key);
    // Refused bytes give a size of 0, so the text comes back empty and the caller must look at ok
    // to tell that from an empty original.
    std::string text(in.Size(), '\0');
    in.Read(text.data(), text.size());
    *ok = in.IsOk();
    return text;
}

TEST(KeyedMemoryStream, PlainTextNeverAppearsAndReadsBackWithTheSameKey) {
    const std::string secret = "correct horse battery";
    const std::vector<uint8_t> stored = Seal(secret, "pvekw");
    // Sealing adds a fixed number of bytes and doesn't pad the text, so the stored size reveals
    // the text's length.
    EXPECT_EQ(stored.size(), secret.size() + KeyedMemoryStream::Overhead());
    EXPECT_EQ(std::search(stored.begin(), stored.end(), secret.begin(), secret.end()),
              stored.end());
    bool ok = false;
    EXPECT_EQ(Open(stored, "pvekw", &ok), secret);
    EXPECT_TRUE(ok);
}

TEST(KeyedMemoryStream, RefusesAnotherKeyAlteredAndShortBytes) {
    std::vector<uint8_t> stored = Seal("secret", "pvekw");
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* key;
    };
    std::vector<uint8_t> flipped = stored;
    // A single changed bit in the last byte must be enough for refusal.
    flipped.back() ^= 1;
    std::vector<Row> rows = {
        {"other key", stored, "pvekx"},
        {"flipped bit", flipped, "pvekw"},
        {"short", std::vector<uint8_t>(stored.begin(), stored.begin() + 10), "pvekw"},
        {"empty", {}, "pvekw"},
    };
    for (const Row& row : rows) {
        KeyedMemoryStream in(row.bytes, row.key);
        EXPECT_EQ(in.Status(), StreamStatus::kInvalidData) << row.name;
        EXPECT_EQ(in.Size(), 0u) << row.name;
    }
}

TEST(KeyedMemoryStream, SealsFromAnOffsetAndEachSealDiffers) {
    KeyedMemoryStream out("k");
    out.WriteUInt32(1);
    out.WriteUInt32(2);
    // The offset counts plain bytes: 4 skips the first number, so the sealed tail opens to the
    // second alone.
    const std::vector<uint8_t> tail = out.StoredBytes(4);
    KeyedMemoryStream in(tail, "k");
    EXPECT_EQ(in.ReadUInt32(), 2u);
    EXPECT_TRUE(in.IsOk());
    EXPECT_NE(out.StoredBytes(), out.StoredBytes());  // fresh nonce per seal
}

}  // namespace
