/*
 * Table-driven checks of two functions that work on archive member names: one splits a name into
 * path parts or refuses it, the other matches a name against a DOS wildcard pattern. Each test
 * walks its rows with EXPECT checks and prints the input on a mismatch, so one bad row does not
 * hide the others.
 */
#include "setuploader/core/member_path.h"

#include <gtest/gtest.h>

namespace kickoff {
namespace {

TEST(SafeMemberPath, SplitsOrRefuses) {
    using Parts = std::vector<std::string>;
    struct Row {
        const char* name;
        std::optional<Parts> expected;
    } rows[] = {
        {"setup.exe", Parts{"setup.exe"}},
        {"a/b/c.txt", Parts{"a", "b", "c.txt"}},
        {"a\\b\\c.txt", Parts{"a", "b", "c.txt"}},
        {"dir/", Parts{"dir"}},
        {"./a//b", Parts{"a", "b"}},
        {"a..b/..c", Parts{"a..b", "..c"}},
        {"", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"\\windows\\x", std::nullopt},
        {"C:x", std::nullopt},
        {"c:\\x", std::nullopt},
        {"a/../b", std::nullopt},
        {"..", std::nullopt},
        {"a\\..", std::nullopt},
        {"file:stream", std::nullopt},
        {"./", std::nullopt},
    };
    for (const Row& r : rows)
        EXPECT_EQ(SafeMemberPath(r.name), r.expected) << r.name;
    // The table holds C strings, which would end at the NUL, so this name with an embedded NUL is
    // passed with its length of 3.
    EXPECT_EQ(SafeMemberPath(std::string_view("a\0b", 3)), std::nullopt);
}

TEST(MatchesPattern, DosWildcards) {
    struct Row {
        const char* pattern;
        const char* name;
        bool expected;
    } rows[] = {
        {"*.*", "setup.exe", true},
        {"*.*", "README", true},
        {"*.*", "dir/x", true},
        {"*.exe", "SETUP.EXE", true},
        {"*.exe", "setup.ex", false},
        {"set?p.*", "setup.ini", true},
        {"set?p.*", "setp.ini", false},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"*", "", true},
        {"x", "x", true},
        {"x", "xy", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(MatchesPattern(r.pattern, r.name), r.expected) << r.pattern << " " << r.name;
}

}  // namespace
}  // namespace kickoff
