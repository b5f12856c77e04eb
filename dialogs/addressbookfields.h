// AddressBookFields: the service "quendral.schedule.addressbookfields", which tells the
// handheld conduit where the address book lives and how its fields map to table columns, from
// the desktop's numbered settings: item 137 ("<data source>;<table>") and item 13
// ("<field>:<column>;...").
//
//   ZepRef<XAddressBookFields> fields = ZepRef<AddressBookFields>::Make();
//   fields->getAddressBookInfo(source, fieldNames, columnNames);
#pragma once

#include "platform/obj/zepsequence.h"
#include "platform/zep/zepbridge.h"
#include "remote/interfaces.h"

class AddressBookFields final : public ZepImplementation<XAddressBookFields> {
  public:
    // Leaves the three outputs untouched when the desktop has no settings object.
    void getAddressBookInfo(ZepString& source, ZepSequence& fieldNames,
                            ZepSequence& columnNames) override;
};

// Splits a field assignment into its field and column names: per ';'-separated entry the
// part before the first ':' and the part after it up to the next ':'.
void TwSplitFieldAssignment(const ZepString& text, ZepSequence& fieldNames,
                            ZepSequence& columnNames);
