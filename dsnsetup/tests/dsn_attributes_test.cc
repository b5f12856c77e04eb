/*
 * Runs ParseDsnAttributes over a table of attribute lists and compares the three optional results
 * with the expected ones. Each row becomes a test of its own, named by its label. A null list has
 * a separate test, since the std::string in a row cannot stand for a null pointer.
 */
#include "dsnsetup/dsn_attributes.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace dsnsetup {
namespace {

using std::string_literals::operator""s;

// In the expected fields {} means the keyword was absent and "" that it was present with no text;
// comparing optionals keeps the two apart.
struct AttributeRow {
    const char* label;
    std::string list;  // the zero-terminated texts, ended by an empty one
    std::optional<std::string> name;
    std::optional<std::string> path;
    std::optional<std::string> description;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const AttributeRow& row, std::ostream* out) {
    *out << row.label;
}

class ParseDsnAttributesTest : public testing::TestWithParam<AttributeRow> {};

TEST_P(ParseDsnAttributesTest, ReadsKeywordsWithoutRegardToCase) {
    const AttributeRow& row = GetParam();
    const DsnAttributes parsed = ParseDsnAttributes(row.list.c_str());
    EXPECT_EQ(parsed.name, row.name);
    EXPECT_EQ(parsed.path, row.path);
    EXPECT_EQ(parsed.description, row.description);
}

// The s suffix keeps the inner zeros. Without it "DSN=Sales\0DBQ=..." would be converted as a C
// string and end after "DSN=Sales". In "StopsAtEmptyText" the second DSN lies behind the empty
// text, so "A" is expected although a later keyword would otherwise win.
const AttributeRow kRows[] = {
    {"Empty", "\0"s, {}, {}, {}},
    {"AllThree", "DSN=Sales\0DBQ=C:\\data\\sales.vt1\0DSCR=Monthly figures\0\0"s, "Sales",
     "C:\\data\\sales.vt1", "Monthly figures"},
    {"LowerCase", "dsn=Sales\0DSCR=Monthly figures\0\0"s, "Sales", {}, "Monthly figures"},
    {"MixedCase", "Dsn=A\0dBq=B\0DsCr=C\0\0"s, "A", "B", "C"},
    {"LaterWins", "DSN=First\0DSN=Second\0\0"s, "Second", {}, {}},
    {"EmptyValueIsPresent", "DSN=\0DBQ=\0\0"s, "", "", {}},
    {"UnknownKeywordsIgnored", "DBMODE=2\0UID=x\0DSN=Sales\0\0"s, "Sales", {}, {}},
    {"KeywordNeedsEquals", "DSN\0DSNX=Other\0DBQX=1\0\0"s, {}, {}, {}},
    {"ValueKeepsEqualsAndSpaces", "DSCR= a=b \0\0"s, {}, {}, " a=b "},
    {"StopsAtEmptyText", "DSN=A\0\0DSN=B\0\0"s, "A", {}, {}},
    {"ShortTextsDoNotMatch", "DS\0D\0DBQ=x\0\0"s, {}, "x", {}},
};

INSTANTIATE_TEST_SUITE_P(Rows, ParseDsnAttributesTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<AttributeRow>& info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // wants each name once, which limits what a label may be.
                             return std::string(info.param.label);
                         });

TEST(ParseDsnAttributes, NullListIsEmpty) {
    const DsnAttributes parsed = ParseDsnAttributes(nullptr);
    EXPECT_FALSE(parsed.name);
    EXPECT_FALSE(parsed.path);
    EXPECT_FALSE(parsed.description);
}

}  // namespace
}  // namespace dsnsetup
