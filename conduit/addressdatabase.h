// AddressDatabase: the handheld's address book against the suite's address table. The
// desktop's address-book fields service names the data source, the table and the column of
// each address field; the rows are read through the database engine and written back one by
// one, found by their Id column.
//
//   AddressDatabase addresses(0);
//   addresses.Synchronise(session);   // TwServerException when the table cannot be reached
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "conduit/addressinfo.h"
#include "conduit/conduitdatabase.h"

class AddressTable;

class AddressDatabase final : public ConduitDatabase {
  public:
    explicit AddressDatabase(uint16_t flags);
    ~AddressDatabase() override;

  protected:
    void StoreItem(TwObject& image, uint16_t changeType, bool echo) override;
    const TwObjectClass* ItemClass() const override { return TwAddressInfo::StaticClass(); }
    bool PackRecord(TwObject& image, RecordBuffer& record) override;
    bool UnpackRecord(const RecordBuffer& record, TwObject& image, bool isNew) override;
    std::string DatabaseName() const override { return "AddressDB"; }
    uint32_t CreatorId() const override { return 0x61646472; }  // "addr"
    std::string ItemTitle(const TwObject& image) const override;
    void LoadItems(TwSequence& out) override;
    void CarryOver(TwObject& backup, TwObject& fresh) override;

  private:
    std::unique_ptr<AddressTable> table_;
};
