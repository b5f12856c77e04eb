// PdbDatabase: one handheld database as a Palm database (PDB) file: a 78-byte header, one
// 8-byte entry per record, the application block and the record data, every number
// big-endian. The emulated handheld (handheld.h) keeps each of its databases in one such file.
//
// Record attributes are the handheld's: 0x80 deleted, 0x40 dirty, 0x20 busy, 0x10 private; the
// low four bits hold the category, except in a deleted record, where 0x08 marks it archived
// (deleted with the wish to keep it on the PC).
//
//   PdbDatabase db;
//   std::string error;
//   if (!ReadPdb(bytes, db, error)) ...          // bounded: a damaged file is an error
//   std::vector<uint8_t> out = WritePdb(db);
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr uint8_t kPdbRecordDeleted = 0x80;
inline constexpr uint8_t kPdbRecordDirty = 0x40;
inline constexpr uint8_t kPdbRecordBusy = 0x20;
inline constexpr uint8_t kPdbRecordPrivate = 0x10;
inline constexpr uint8_t kPdbRecordArchived = 0x08;  // only in a deleted record

struct PdbRecord {
    uint32_t id = 0;         // 24 bits in the file
    uint8_t attributes = 0;  // the flag bits above (0x80, 0x40, 0x20, 0x10, 0x08)
    uint8_t category = 0;    // 0..15
    std::vector<uint8_t> data{};
};

struct PdbDatabase {
    static constexpr size_t kMaxNameLength = 31;
    static constexpr size_t kMaxRecords = 0xFFFF;

    std::string name;
    uint16_t attributes = 0;
    uint16_t version = 0;
    uint32_t creationDate = 0;
    uint32_t modificationDate = 0;
    uint32_t lastBackupDate = 0;
    uint32_t modificationNumber = 0;
    uint32_t type = 0;
    uint32_t creator = 0;
    uint32_t uniqueIdSeed = 0;  // the last record id handed out
    std::vector<uint8_t> appInfo;
    std::vector<uint8_t> sortInfo;  // the sort block, kept apart from the application block
    std::vector<PdbRecord> records;

    // Index of the record with `id`, or -1.
    int FindRecord(uint32_t id) const;
    // A record id not in use (1 .. 0xFFFFFF), advancing the seed; 0 when every id is taken.
    uint32_t NewRecordId();
};

// Reads a whole PDB file. False, with a reason in `error`, when the bytes do not form one: a
// short header, entries or offsets outside the file, offsets out of order, a record count
// beyond what the bytes can hold, an application or sort block outside its place.
bool ReadPdb(std::span<const uint8_t> bytes, PdbDatabase& out, std::string& error);
// The file form of `db` (the name cut to 31 bytes).
std::vector<uint8_t> WritePdb(const PdbDatabase& db);
