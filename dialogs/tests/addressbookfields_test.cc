// The address-book fields service reads the desktop's settings 137 and 13.
#include <gtest/gtest.h>

#include "dialogs/addressbookfields.h"
#include "platform/desk/deskobjects.h"
#include "platform/desk/deskservices.h"

namespace {

// Turns the sequence into plain strings, so that a whole list can be compared with one EXPECT_EQ.
std::vector<std::string> Texts(const ZepSequence& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.Length(); ++i)
        out.push_back(s.At<ZepString>(i).ToUtf8());
    return out;
}

TEST(AddressBookFields, SplitsTheFieldAssignment) {
    struct Row {
        const char* text;
        std::vector<std::string> fields, columns;
    };
    // Semicolons part the assignments and a colon parts field from column. "Note" has no column
    // and yields an empty one, which keeps both lists equally long; in "Id:ID:extra" the third
    // part is dropped; an empty text yields no pair, not one empty pair.
    const Row rows[] = {
        {"LastName:NAME;FirstName:FIRST", {"LastName", "FirstName"}, {"NAME", "FIRST"}},
        {"Note", {"Note"}, {""}},
        {"Id:ID:extra", {"Id"}, {"ID"}},
        {"", {}, {}},
    };
    for (const Row& row : rows) {
        ZepSequence fields, columns;
        TwSplitFieldAssignment(ZepString::FromUtf8(row.text), fields, columns);
        EXPECT_EQ(Texts(fields), row.fields) << row.text;
        EXPECT_EQ(Texts(columns), row.columns) << row.text;
    }
}

TEST(AddressBookFields, ReadsTheDesktopSettings) {
    AddressBookFields service;
    ZepString source = u"untouched";
    ZepSequence fields, columns;
    // Without a global service manager there are no settings to find, so this first call must
    // leave `source` as it was.
    pobj::SetGlobalServiceManager(nullptr);
    service.getAddressBookInfo(source, fields, columns);
    EXPECT_EQ(source, ZepString(u"untouched")) << "no settings: the outputs stay";

    ZepRef<ZepServiceManager> manager = pobj::CreateDefaultServiceManager();
    auto paths = ZepRef<DeskPathSettingsObject>::Make(u"/c", u"/d");
    paths->SetItem(kDeskSettingAddressSource, u"Addresses;address");
    paths->SetItem(kDeskSettingAddressFields, u"LastName:NAME;Id:ID");
    // The factory hands out the very object filled above, so the service reads these two settings.
    manager->RegisterFactory(
        kDeskPathSettingsService,
        DeskSingletonFactory(kDeskPathSettingsService,
                             ZepRef<ZepInterface>(static_cast<DeskPathSettings*>(paths.Get()))));
    service.getAddressBookInfo(source, fields, columns);
    EXPECT_EQ(source, ZepString(u"Addresses;address"));
    EXPECT_EQ(Texts(fields), (std::vector<std::string>{"LastName", "Id"}));
    EXPECT_EQ(Texts(columns), (std::vector<std::string>{"NAME", "ID"}));
    // Clears the process-wide manager, so later tests do not meet these settings.
    pobj::SetGlobalServiceManager(nullptr);
}

}  // namespace
