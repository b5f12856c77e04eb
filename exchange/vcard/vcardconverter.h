// TwVCardConverter: the desktop's address table to and from vCard 2.1 text. Export writes one
// VCARD per row; import and drop append one row per VCARD of the parsed text. Which data
// source and table hold the address book, and which column holds each of the 29 address
// fields, come from the numbered settings 137 ("<source>;<table>") and 13
// ("<field>:<column>;..."); only plain identifiers are taken as names, and the row set quotes
// them in every statement.
//
//   TwVCardConverter c(0, settings);
//   c.ExportAddressBook();
//   std::string text = c.WriteMemory();
//
//   TwVCardConverter in(0, settings);
//   if (in.ParseMemory(text.data(), text.size()))
//       in.ImportAddressBook();       // in.GetStoreFailures(): rows the table refused
//
// A card's UID never becomes the row's key: every appended row gets a new Id.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "exchange/vcalendar/vcobjects.h"
#include "platform/desk/deskdatabase.h"
#include "platform/desk/deskservices.h"

class TwVCardConverter : public TwVCObjects {
  public:
    // The field names in table order (Company first, Id last).
    static constexpr size_t kFieldCount = 29;
    static const char* const kFieldNames[kFieldCount];

    // Null settings: the process's path settings service, when there is one.
    TwVCardConverter(int32_t flavour, ZepRef<DeskPathSettings> settings = nullptr);
    ~TwVCardConverter();

    void ExportAddressBook();
    void ImportAddressBook();
    // Appends a row to `rows` per VCARD of the list (a drop's own row set).
    void ReadVCards(DeskRowSet& rows);
    // One VCARD per row of `rows`.
    void WriteVCards(DeskRowSet& rows);

    uint32_t GetStored() const { return stored_; }
    uint32_t GetStoreFailures() const { return failures_; }
    const std::string& GetFirstFailure() const { return firstFailure_; }
    // The column a field is assigned to; empty when none (or not a plain identifier).
    const std::string& ColumnOf(const char* field) const;

  private:
    struct Open;
    std::unique_ptr<Open> OpenRowSet(std::string& error);
    void ReadVCard(VObject* card, DeskRowSet::Values& values);
    bool GetField(DeskRowSet& rows, const char* field, ZepString& out) const;
    VObject* AddFieldProperty(DeskRowSet& rows, VObject* o, const char* name, const char* field);

    std::vector<std::string> columns_;  // parallel to kFieldNames
    std::filesystem::path dataFolder_;
    std::string sourceName_;
    std::string tableName_;
    uint32_t stored_ = 0;
    uint32_t failures_ = 0;
    std::string firstFailure_;
};
