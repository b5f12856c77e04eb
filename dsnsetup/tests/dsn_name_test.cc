/*
 * Pins down the rules for data source names: what CheckDsnName accepts, which names
 * NameLooksLikePath takes for a path, and the message for each outcome. The name check runs over a
 * table built at run time, partly by a loop, and the other two functions are tested by direct
 * calls.
 */
#include "dsnsetup/dsn_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace dsnsetup {
namespace {

struct NameRow {
    const char* label;
    std::string name;
    DsnNameCheck expected;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const NameRow& row, std::ostream* out) {
    *out << row.label;
}

class CheckDsnNameTest : public testing::TestWithParam<NameRow> {};

TEST_P(CheckDsnNameTest, FollowsTheOdbcRules) {
    EXPECT_EQ(CheckDsnName(GetParam().name), GetParam().expected);
}

// Yields 36 rows: the 8 listed and 2 for each of 14 forbidden characters. Lengths 32 and 33 sit on
// either side of the limit. Forty "[" break two rules at once and must be reported as too long, so
// length takes precedence over illegal characters.
std::vector<NameRow> Rows() {
    std::vector<NameRow> rows = {
        {"Plain", "Sales", DsnNameCheck::kValid},
        {"SpacesAndDots", "Monthly Sales 2.0 - West", DsnNameCheck::kValid},
        {"Empty", "", DsnNameCheck::kBlank},
        {"ThirtyTwo", std::string(32, 'a'), DsnNameCheck::kValid},
        {"ThirtyThree", std::string(33, 'a'), DsnNameCheck::kTooLong},
        {"LongAndIllegal", std::string(40, '['), DsnNameCheck::kTooLong},
        {"FilePath", "C:\\data\\sales.vt1", DsnNameCheck::kIllegalCharacter},
        {"RegistryPath", "..\\..\\Classes", DsnNameCheck::kIllegalCharacter},
    };
    // Each of the characters the ODBC rules forbid, alone and inside a name.
    for (const char c : std::string("[]{}(),;?*=!@\\")) {
        // For "[" the two rows hold "Sa[les" and "[", so a check that skipped the first character
        // would be noticed.
        rows.push_back(
            {"Forbidden", std::string("Sa") + c + "les", DsnNameCheck::kIllegalCharacter});
        rows.push_back({"ForbiddenAlone", std::string(1, c), DsnNameCheck::kIllegalCharacter});
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, CheckDsnNameTest, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<NameRow>& info) {
                             // The loop repeats its labels, and test names must be unique, so the
                             // row's index is added: "Plain0", "Forbidden8", "ForbiddenAlone9".
                             return std::string(info.param.label) + std::to_string(info.index);
                         });

// A colon or backslash counts from the second character on: "C:sales.vt1" has one at index 1,
// while "\sales" has its only one at index 0.
TEST(NameLooksLikePath, OnlyAfterTheFirstCharacter) {
    EXPECT_TRUE(NameLooksLikePath("C:\\data\\sales.vt1"));
    EXPECT_TRUE(NameLooksLikePath("C:sales.vt1"));
    EXPECT_TRUE(NameLooksLikePath("data\\sales.vt1"));
    EXPECT_FALSE(NameLooksLikePath("\\sales"));
    EXPECT_FALSE(NameLooksLikePath(":"));
    EXPECT_FALSE(NameLooksLikePath("Sales"));
    EXPECT_FALSE(NameLooksLikePath(""));
}

// The texts are compared in full, so a change of wording has to be made here too. A valid name
// must give an empty string, not a null pointer, which EXPECT_STREQ tells apart.
TEST(DsnNameProblemText, NamesEachProblem) {
    EXPECT_STREQ(DsnNameProblemText(DsnNameCheck::kValid), "");
    EXPECT_STREQ(DsnNameProblemText(DsnNameCheck::kBlank), "Data Source Name cannot be blank");
    EXPECT_STREQ(DsnNameProblemText(DsnNameCheck::kIllegalCharacter),
                 "Illegal character in Data Source Name");
    EXPECT_STREQ(DsnNameProblemText(DsnNameCheck::kTooLong),
                 "Data Source Name is longer than 32 characters");
}

}  // namespace
}  // namespace dsnsetup
