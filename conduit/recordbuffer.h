// RecordBuffer: one handheld record as the conduit exchanges it with the sync manager: the
// record header (id, index, attributes, category, size) and a data block the buffer owns.
// A new buffer has a 64000-byte block, since a record's size is only known once it is read;
// Shrink then keeps just the record's bytes, so long lists of records stay small.
//
// CategoryBlockBuffer: the request for a database's application block, named after the
// database, with a block of its own.
//
//   RecordBuffer r(handle);
//   if (SYNC20::ReadRecordByIndex(r.Raw()) == 0) { r.Shrink(); use(r.Data()); }
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/sync/sync20.h"

class RecordBuffer {
  public:
    static constexpr uint16_t kBlockSize = 64000;

    explicit RecordBuffer(uint8_t handle);
    RecordBuffer(const RecordBuffer&) = delete;
    RecordBuffer& operator=(const RecordBuffer&) = delete;

    // The header the sync manager reads and fills; its data points at this buffer's block.
    SyncRecordBuffer& Raw() { return raw_; }
    const SyncRecordBuffer& Raw() const { return raw_; }

    uint32_t RecordId() const { return raw_.recordId; }
    void SetRecordId(uint32_t id) { raw_.recordId = id; }
    uint8_t Attributes() const { return raw_.attributes; }
    void SetAttributes(uint8_t attributes) { raw_.attributes = attributes; }
    uint16_t Category() const { return raw_.category; }
    void SetCategory(uint16_t category) { raw_.category = category; }
    bool Has(uint8_t attribute) const { return (raw_.attributes & attribute) != 0; }

    // The record's bytes (size bytes, never past the block).
    std::span<const uint8_t> Data() const;
    // The whole block, for packers; SetSize records how much of it is the record.
    std::span<uint8_t> Block() { return block_; }
    void SetSize(uint32_t size);

    // Replaces the block by one of exactly the record's size holding the same bytes.
    void Shrink();
    // Back to a full block (the record's bytes kept), so it can be packed again.
    void Grow();

  private:
    std::vector<uint8_t> block_;
    SyncRecordBuffer raw_;
};

class CategoryBlockBuffer {
  public:
    static constexpr uint16_t kCapacity = 800;
    static constexpr size_t kBlockSize = 64000;

    // The name is cut to 31 bytes (the conduit's names are at most 10).
    explicit CategoryBlockBuffer(std::string_view databaseName);
    CategoryBlockBuffer(const CategoryBlockBuffer&) = delete;
    CategoryBlockBuffer& operator=(const CategoryBlockBuffer&) = delete;

    SyncCategoryBlock& Raw() { return raw_; }
    // The bytes the last read delivered (or that a write will store).
    std::span<const uint8_t> Data() const { return {block_.data(), raw_.bytes}; }
    std::span<uint8_t> Block() { return block_; }

  private:
    std::vector<uint8_t> block_;
    SyncCategoryBlock raw_;
};
