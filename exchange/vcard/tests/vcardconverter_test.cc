/*
 * Checks the vCard converter end to end against a real database in a temporary folder. The fixture
 * creates a people table with one column per converter field and settings that map each field to
 * its column; tests insert rows and inspect the exported text, or import text and inspect the
 * rows. Each helper opens its own data source or converter, so results pass between steps only
 * through the database and the text. The cases cover line layout, sparse rows, a round trip, cards
 * with repeated or preferred entries, and the screening of names taken from the settings.
 */
#include "exchange/vcard/vcardconverter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/desk/deskobjects.h"

namespace {

std::string Fixture(const char* name) {
    // Binary mode keeps the CR LF line ends of the card files as they are on disk.
    std::ifstream in(std::string(TIDE_VCARD_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every field assigned to a column of its own upper-case name.
std::string AllFields() {
    // Builds the mapping in the form the converter splits,
    // "Company:COMPANY;Department:DEPARTMENT;" and so on up to "Id:ID", with no separator at the
    // end.
    std::string out;
    for (const char* f : TwVCardConverter::kFieldNames) {
        std::string column(f);
        for (char& c : column)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out += std::string(out.empty() ? "" : ";") + f + ":" + column;
    }
    return out;
}

// The folder name holds the process id and the test name, so tests running side by side do not
// share a database.
class VCardTest : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("vcard-" + std::to_string(::getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run left behind, and lets a test call SetUp again for an empty
        // table.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        std::string error;
        auto source = DeskDataSource::Open(folder_, "Book", error, true);
        ASSERT_TRUE(source) << error;
        std::string create = "CREATE TABLE people (";
        for (const char* f : TwVCardConverter::kFieldNames) {
            std::string column(f);
            for (char& c : column)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // Only Id gets no trailing comma, so it has to stay the last entry of kFieldNames for
            // the statement to be well formed. UNIQUE makes a repeated key fail on insert.
            create += column + (std::string(f) == "Id" ? " TEXT UNIQUE" : " TEXT, ");
        }
        ASSERT_TRUE(source->Execute(create + ")", error)) << error;
        settings_ = ZepRef<DeskPathSettingsObject>::Make(ZepString::FromUtf8(folder_.string()),
                                                         ZepString::FromUtf8(folder_.string()));
        // Data source name first, then the table, separated by a semicolon.
        settings_->SetItem(kDeskSettingAddressSource, u"Book;people");
        settings_->SetItem(kDeskSettingAddressFields, ZepString::FromUtf8(AllFields()));
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    ZepRef<DeskPathSettings> Settings() {
        return ZepRef<DeskPathSettings>(static_cast<DeskPathSettings*>(settings_.Get()));
    }
    void Insert(const DeskRowSet::Values& values) {
        std::string error;
        auto source = DeskDataSource::Open(folder_, "Book", error);
        std::vector<std::string> columns;
        for (const auto& [column, value] : values)
            columns.push_back(column);
        auto rows = source->OpenRowSet("people", columns, error);
        ASSERT_TRUE(rows) << error;
        ASSERT_TRUE(rows->Insert(values)) << rows->LastError();
    }
    // Reads the table back as one map per row. Empty columns are left out, so a lookup with []
    // gives an empty string for them.
    std::vector<std::map<std::string, std::string>> Rows() {
        std::string error;
        auto source = DeskDataSource::Open(folder_, "Book", error);
        std::vector<std::string> columns;
        for (const char* f : TwVCardConverter::kFieldNames) {
            std::string column(f);
            for (char& c : column)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            columns.push_back(column);
        }
        auto rows = source->OpenRowSet("people", columns, error);
        std::vector<std::map<std::string, std::string>> out;
        for (bool at = rows->MoveFirst(); at; at = rows->MoveNext()) {
            std::map<std::string, std::string> row;
            for (const std::string& c : columns)
                if (!rows->Get(c).empty())
                    row[c] = rows->Get(c);
            out.push_back(row);
        }
        return out;
    }
    std::string Export() {
        TwVCardConverter c(0, Settings());
        c.ExportAddressBook();
        return c.WriteMemory();
    }
    // Returns the number of cards that could not be stored; 0 means each card became a row. A text
    // that does not parse fails the test here.
    uint32_t Import(const std::string& text) {
        TwVCardConverter c(0, Settings());
        EXPECT_TRUE(c.ParseMemory(text.data(), text.size()));
        c.ImportAddressBook();
        return c.GetStoreFailures();
    }

    std::filesystem::path folder_;
    ZepRef<DeskPathSettingsObject> settings_;
};

TEST_F(VCardTest, EveryFieldWritesItsLine) {
    DeskRowSet::Values all;
    for (const char* f : TwVCardConverter::kFieldNames) {
        std::string column(f);
        for (char& c : column)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Each column holds its own field's name as the value, so an exported line shows which
        // field it came from.
        all.emplace_back(column, f);
    }
    Insert(all);
    const std::string text = Export();
    // Each string spans several lines, which pins their order and shows that nothing comes between
    // them.
    for (const char* line :
         {"BEGIN:VCARD\r\nPRODID:-//Quendral GmbH//NONSGML Lumavox 5.0//EN\r\nVERSION:2.1\r\n"
          "ORG:Company;;Department\r\nADR:;;Street;City;State;Zip;Country\r\n",
          "TEL;HOME:PhonePriv\r\nTEL;WORK:PhoneComp\r\n", "TEL;FAX:Fax\r\nTEL;PAGER:Pager\r\n",
          "TEL;CELL:PhoneCell\r\nTEL:PhoneOther\r\nEMAIL;INTERNET:EMail\r\nURL:URL\r\n"
          "N:LastName;FirstName;;AddrForm\r\nTITLE:Position\r\nX-TITLE:Title\r\nNOTE:Note\r\n",
          "X-ALTFIELD4:Altfield4\r\nUID:Id\r\nEND:VCARD\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST_F(VCardTest, SparseRowsAndTheTwoWorkNumbers) {
    Insert({{"COMPANY", "Acme"}, {"ID", "1"}});
    Insert({{"DEPARTMENT", "Sales"}, {"ID", "2"}});
    Insert({{"COUNTRY", "Norway"}, {"ID", "3"}});
    Insert({{"PHONECOMP", "111"}, {"PHONEOFFICE", "222"}, {"NOTE", "a\nb"}, {"ID", "4"}});
    const std::string text = Export();
    // UID straight after ORG shows that the empty ADR and N groups were dropped, not written as
    // bare separators.
    EXPECT_NE(text.find("ORG:Acme\r\nUID:1\r\n"), std::string::npos) << text;
    // The department is the third ORG component, so two semicolons stand before it even without a
    // company.
    EXPECT_NE(text.find("ORG:;;Sales\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ADR:;;;;;;Norway\r\n"), std::string::npos) << text;
    // The line feed turns into =0A, followed by a soft line break, the "=" at the line's end.
    EXPECT_NE(text.find("NOTE;ENCODING=QUOTED-PRINTABLE:a=0A=\r\nb"), std::string::npos) << text;

    // Back into an empty table: both work numbers keep their fields, every row a new key.
    std::filesystem::remove(folder_ / "Book.sqlite");
    SetUp();
    ASSERT_EQ(Import(text), 0u);
    auto rows = Rows();
    ASSERT_EQ(rows.size(), 4u);
    // Index 3 relies on the rows coming back in the order they were inserted.
    EXPECT_EQ(rows[3]["PHONECOMP"], "111");
    EXPECT_EQ(rows[3]["PHONEOFFICE"], "222");
    EXPECT_EQ(rows[3]["NOTE"], "a\nb");
    EXPECT_EQ(rows[1]["DEPARTMENT"], "Sales");
    // The exported UID was 1; a different value shows that import does not reuse it.
    EXPECT_NE(rows[0]["ID"], "1");
    EXPECT_FALSE(rows[0]["ID"].empty());
}

TEST_F(VCardTest, CardsAsOtherProgramsWriteThem) {
    ASSERT_EQ(Import(Fixture("others.vcf")), 0u);
    auto rows = Rows();
    ASSERT_EQ(rows.size(), 3u);  // the VEVENT between them is not a card
    // Preference: the first HOME number marked PREF stays.
    EXPECT_EQ(rows[0]["PHONEPRIV"], "1");
    // The expected name is spelled in UTF-8 bytes, the form the database returns.
    EXPECT_EQ(rows[0]["LASTNAME"], "M\xc3\xbcller");
    EXPECT_EQ(rows[0]["DEPARTMENT"], "Unit 5");
    EXPECT_EQ(rows[0]["PHONEOTHER"], "99");
    // Without PREF the later one wins; HOME and WORK on one line fill both.
    EXPECT_EQ(rows[1]["PHONEPRIV"], "2");
    EXPECT_EQ(rows[1]["PHONECOMP"], "3");
    EXPECT_EQ(rows[1]["NOTE"], "Line one\r\nLine two");
    // A card with a photo: the photo is not a field, the rest reads.
    EXPECT_EQ(rows[2]["FIRSTNAME"], "Pia");
    EXPECT_EQ(rows[2]["EMAIL"], "pia@example.org");
}

TEST_F(VCardTest, NamesFromTheSettingsAreIdentifiersOnly) {
    auto fresh = [&](const char16_t* source, const char16_t* fields) {
        settings_ = ZepRef<DeskPathSettingsObject>::Make(ZepString::FromUtf8(folder_.string()),
                                                         ZepString::FromUtf8(folder_.string()));
        settings_->SetItem(kDeskSettingAddressSource, source);
        settings_->SetItem(kDeskSettingAddressFields, fields);
    };
    // The source splits at each semicolon, so the table is just "people" and the rest is not used.
    // The Id column holds a quote and dashes, is no plain identifier, and leaves the field without
    // a column.
    fresh(u"Book;people; DROP TABLE people", u"Company:COMPANY;Id:ID\"--;Note:NOTE");
    TwVCardConverter c(0, Settings());
    EXPECT_EQ(c.ColumnOf("Company"), "COMPANY");
    EXPECT_EQ(c.ColumnOf("Id"), "");
    // Here the table name itself contains spaces, so opening is refused, the card counts as a
    // failure and the table stays empty.
    fresh(u"Book;people where 1", u"Company:COMPANY");
    EXPECT_GT(Import("BEGIN:VCARD\r\nORG:X\r\nEND:VCARD\r\n"), 0u);
    EXPECT_TRUE(Rows().empty());
}

}  // namespace
