/*
 * Checks the compiler at three levels: the bytes of single fields, the wording of its errors, and
 * whole module files. The first two tests walk tables of short sources compiled in memory, while
 * the golden test reads its source and expected bytes from paths relative to the working
 * directory. The last test does not call the compiler; it opens modules by name through
 * ResourceManager, so they must already be built where the manager finds them.
 */
#include "platform/resources/compiler/resourcecompiler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/base/resourcemanager.h"
#include "platform/base/resourcerecord.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(ResourceCompiler, FieldEncodings) {
    struct Row {
        const char* name;
        const char* source;
        // Texts end in a zero and are padded to an even length: "a" and "bc" take 2 + 3 bytes
        // after the count word, so one more zero follows.
        Bytes expected;
    } rows[] = {
        {"empty control", "control { }", {0, 0}},
        {"size high word first", "size 0x00010002", {1, 0, 2, 0}},
        {"word little-endian", "word 0x1234", {0x34, 0x12}},
        {"four-character name", "control { name \"Name\" }", {0, 1, 'N', 'a', 'm', 'e', 0, 0}},
        {"fields in bit order", "control { hidden minwidth 8 }", {0x81, 0, 0, 0, 8, 0, 1, 0}},
        {"string list", "strings { \"a\" \"bc\" }", {2, 0, 'a', 0, 'b', 'c', 0, 0}},
        {"nested record", "child 410 { word 5 }", {8, 0, 0x9a, 1, 10, 0, 0, 0, 5, 0}},
        {"flag word 13", "control { disabled }", {0, 0x20, 1, 0}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ResourceCompiler::CompileFields(row.source), row.expected) << row.name;
    }
}

// Messages are matched as substrings, so a row may leave out the "x.rc:1:" prefix when only the
// wording matters.
TEST(ResourceCompiler, ReportsErrorsWithTheLine) {
    struct Row {
        const char* name;
        const char* source;
        const char* message;
    } rows[] = {
        {"unknown item", "string 1 \"a\"\nwidget 3", "x.rc:2: unknown item"},
        {"unterminated", "string 1 \"abc", "x.rc:1: unterminated text"},
        {"range", "string 70000 \"a\"", "number out of range"},
        {"twice", "string 1 \"a\" string 1 \"b\"", "defined twice"},
        {"repeated field", "record 400 1 { control { hidden hidden } }", "field given twice"},
    };
    for (const auto& row : rows) {
        ResourceCompiler rc;
        try {
            rc.AddSource(row.source, "x.rc");
            ADD_FAILURE() << row.name << ": no error";
        } catch (const ResourceCompileError& e) {
            EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos)
                << row.name << ": " << e.what();
        }
    }
}

TEST(ResourceCompiler, ModuleFileMatchesItsGolden) {
    ResourceCompiler rc;
    rc.AddFile("tests/golden/module.rc");
    std::ifstream in("tests/golden/module.res", std::ios::binary);
    ASSERT_TRUE(in);
    Bytes golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rc.Module(), golden);
}

TEST(ResourceCompiler, BuildsModulesTheManagerReads) {
    auto test = ResourceManager::OpenModule("tidetest");
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(test->GetString(100), ZepString(u"Grid and text"));
    EXPECT_EQ(test->GetString(101), ZepString(u"Caf\u00e9"));
    auto image = test->GetImage(300);
    // The PNG signature is eight bytes with 'P' second, so the size must be known before image[1]
    // is read.
    ASSERT_GE(image.size(), 8u);
    EXPECT_EQ(image[1], 'P');
    for (const char* name : {"tw505", "tc505"}) {
        EXPECT_NE(ResourceManager::OpenModule(name), nullptr) << name;
    }
}

}  // namespace
