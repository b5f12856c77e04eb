/*
 * Checks how help keys get their 16-bit ids and how the tables of keys and ids are read, written
 * and generated. The simpler tests mostly drive a registry through string streams, with a
 * directory that does not exist, while the TwHelpIdGeneration fixture runs a generation over a
 * module's records and compares the files it leaves in a fresh directory. A registry made with
 * true works on twhelp.all, one made with false on twhelp.hid. The creators, application mode and
 * config directory belong to the whole process, so the fixture resets them after its tests.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "dialogkit/tests/testdialogcontrols.h"
#include "dialogkit/twhelpidregistry.h"
#include "platform/resources/compiler/resourcecompiler.h"
#include "objectmodel/registration.h"
#include "platform/base/resourcemanager.h"
#include "platform/win/uiapplication.h"

namespace dialogtest {
namespace {

namespace fs = std::filesystem;

// A fresh directory for one test's registry files, removed afterwards.
class TempDir {
  public:
    // Process id and counter keep names apart between parallel runs and within one run. A
    // directory left by an earlier process with the same id is removed first, as its files would
    // otherwise be read as the test's own.
    TempDir() {
        path_ = fs::temp_directory_path() /
                ("tide-helpids-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() {
        // The overload with an error code does not throw on a failed removal, which matters in a
        // destructor.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    void Write(const char* name, const std::string& text) const {
        // Binary mode keeps line ends exactly as given, which the carriage return cases need. The
        // temporary stream closes at the end of the statement, so the file is complete before a
        // registry opens it.
        std::ofstream(path_ / name, std::ios::binary) << text;
    }
    // A file that cannot be opened gives an empty string, so a missing file shows up as a mismatch
    // with the expected text.
    std::string Read(const char* name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

  private:
    static inline int counter_ = 0;
    fs::path path_;
};

TEST(TwHelpIdRegistry, ReadsTheRegistryFile) {
    TempDir dir;
    dir.Write("twhelp.hid", "abc 36170\n");
    TwHelpIdRegistry registry(false, dir.path());
    EXPECT_EQ(registry.GetFilePath(), dir.path() / "twhelp.hid");
    // Lookup matches the whole key and answers 0 for an unknown one, which is why 0 is not
    // accepted as an id in the file.
    EXPECT_EQ(registry.Lookup(u"abc"), 36170);
    EXPECT_EQ(registry.Lookup(u"abd"), 0);
    EXPECT_EQ(registry.Lookup(u""), 0);

    TempDir empty;
    TwHelpIdRegistry missing(false, empty.path());
    EXPECT_EQ(missing.Count(), 0u) << "a missing file gives an empty registry";
    EXPECT_EQ(TwHelpIdRegistry(true, dir.path()).GetFilePath(), dir.path() / "twhelp.all");
}

TEST(TwHelpIdRegistry, MalformedLinesArePassedOver) {
    struct Row {
        const char* name;
        const char* line;
        uint16_t id;  // for the key "k"; 0: the line was passed over
    } rows[] = {
        {"plain", "k 36170", 36170},
        {"carriage return", "k 36171\r", 36171},
        {"further tokens ignored", "k 36172 extra", 36172},
        {"no blank", "k36170", 0},
        {"no key", " 36170", 0},
        {"two blanks", "k  36170", 0},
        {"text for the id", "k abc", 0},
        {"id with text after", "k 36170x", 0},
        {"id 0", "k 0", 0},
        {"id past 16 bits", "k 70000", 0},
        {"huge id", "k 99999999999999999999", 0},
        {"no id", "k ", 0},
        {"empty", "", 0},
    };
    for (const Row& row : rows) {
        // A new registry for each row: a known key keeps its first id, so with a shared one the id
        // of an earlier row would still answer for k.
        TwHelpIdRegistry registry(false, "/nonexistent-tide-dir");
        std::istringstream in(std::string(row.line) + "\nnext 36180\n");
        registry.ReadFile(in);
        // An id that does not fit is refused, not cut down: 70000 kept in 16 bits would come out
        // as 4464, but the row expects 0.
        EXPECT_EQ(registry.Lookup(u"k"), row.id) << row.name;
        EXPECT_EQ(registry.Lookup(u"next"), 36180) << row.name << ": the next line is read";
        EXPECT_EQ(registry.Count(), row.id ? 2u : 1u) << row.name;
    }
}

TEST(TwHelpIdRegistry, NewKeysTakeTheNextFreeIds) {
    TwHelpIdRegistry registry(true, "/nonexistent-tide-dir");
    registry.AddKey(u"first", true);
    registry.AddKey(u"second", false);
    // In the file a blank ends the key and a line break ends the entry, so an empty key or one
    // containing either could not be read back.
    registry.AddKey(u"", true);
    registry.AddKey(u"two words", true);
    registry.AddKey(u"line\nbreak", true);
    EXPECT_EQ(registry.Lookup(u"first"), 36168);
    EXPECT_EQ(registry.Lookup(u"second"), 36169);
    EXPECT_EQ(registry.Count(), 2u) << "keys the file cannot hold add nothing";
    // The second argument of AddKey sets the seen mark, which later decides whether WriteFile puts
    // the key in the shorter list.
    EXPECT_FALSE(registry.Find(u"second")->seen);
    registry.AddKey(u"second", true);
    EXPECT_TRUE(registry.Find(u"second")->seen) << "a known key is marked seen";
    EXPECT_EQ(registry.Lookup(u"second"), 36169) << "and keeps its id";

    // Ids taken by the file are passed over.
    registry.AddEntry(u"taken", 36170);
    registry.AddEntry(u"taken", 36171);
    EXPECT_EQ(registry.Lookup(u"taken"), 36170) << "a known key is not added again";
    registry.AddKey(u"third", true);
    // 36171 is passed over although its entry was refused: AddEntry marks the id as used even when
    // the key is already known. With 36168 to 36171 used, the next one is 36172.
    EXPECT_EQ(registry.Lookup(u"third"), 36172);

    // With every id used, new keys all get the first id.
    TwHelpIdRegistry full(true, "/nonexistent-tide-dir");
    // kEndId is exclusive. The range runs from 36168 to 37166, which makes the 999 entries counted
    // below.
    for (uint32_t id = TwHelpIdRegistry::kFirstId; id < TwHelpIdRegistry::kEndId; ++id)
        full.AddEntry(ZepString(u"k") + ZepString(std::to_string(id), kTextEncodingUtf8),
                      static_cast<uint16_t>(id));
    EXPECT_EQ(full.Count(), 999u);
    full.AddKey(u"OneMore", true);
    full.AddKey(u"AndAnother", true);
    // A full range is no error: the keys are still added, but they share 36168 with the entry that
    // already had it.
    EXPECT_EQ(full.Lookup(u"OneMore"), 36168);
    EXPECT_EQ(full.Lookup(u"AndAnother"), 36168);

    // The counter wraps to the ids freed below it.
    TwHelpIdRegistry wrapping(true, "/nonexistent-tide-dir");
    // Fills 36169 to 37166 and leaves 36168 as the one free id, so the search has to come back to
    // the start of the range.
    for (uint32_t id = TwHelpIdRegistry::kFirstId + 1; id < TwHelpIdRegistry::kEndId; ++id)
        wrapping.AddEntry(ZepString(std::to_string(id), kTextEncodingUtf8),
                          static_cast<uint16_t>(id));
    EXPECT_EQ(wrapping.NextFreeId(), 36168);
}

TEST(TwHelpIdRegistry, WritesOneEntryALine) {
    TwHelpIdRegistry registry(true, "/nonexistent-tide-dir");
    // AddEntry leaves the key unseen, unlike AddKey with true, so Old is missing from the second
    // output.
    registry.AddEntry(u"Old", 36170);
    registry.AddKey(u"New", true);
    registry.AddKey(u"Größe", true);
    std::ostringstream all, seen;
    registry.WriteFile(all, false);
    registry.WriteFile(seen, true);
    // Entries are written in the order they were added, not by id: Old with 36170 stands before
    // New with 36168.
    EXPECT_EQ(all.str(), "Old 36170\nNew 36168\nGröße 36169\n");
    EXPECT_EQ(seen.str(), "New 36168\nGröße 36169\n");
    std::istringstream back(all.str());
    TwHelpIdRegistry reread(false, "/nonexistent-tide-dir");
    reread.ReadFile(back);
    EXPECT_EQ(reread.Lookup(u"Größe"), 36169);
}

class TwHelpIdGeneration : public ::testing::Test {
  protected:
    // Generation builds controls from the module's records, so types and creators must be
    // registered before a test runs. If the module does not open, the fatal assertion keeps the
    // test body from running.
    void SetUp() override {
        TwRegisterBaseTypes();
        RegisterCreators();
        module = ResourceManager::OpenModule("tidetest");
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override {
        KelCreatorRegistry::Clear();
        UiApplication::Instance().SetMode(0);
        // An empty path takes back the directory set by a test; that directory is removed together
        // with the fixture.
        TwHelpIdRegistry::SetConfigDirectory({});
    }
    std::unique_ptr<ResourceManager> module;
    TempDir dir;
};

// The keys of the test module's help-generation roots, in the order the run meets them: the
// top window, then each tree's controls from the last child to the first.
constexpr const char* kTreeKeys[] = {
    "TaskDialog",
    "TaskDialog/KelPushButtonControl(!Cancel)",
    "TaskDialog/KelPushButtonControl(!Ok)",
    "TaskDialog/",
    "TaskDialog/KelEditControl(Unknown)",
    "TaskDialog/Details/KelEditControl(Note)",
    "TaskDialog/Details/KelCheckBoxControl(Private)",
    "TaskDialog/Details/KelEditControl(Location)",
    "TaskDialog/Details/KelEditControl(Subject)",
    "Cycles",
    "Cycles/KelCheckBoxControl(D)",
    "Cycles/KelCheckBoxControl(C)",
    "Cycles/KelCheckBoxControl(B)",
    "Cycles/KelCheckBoxControl(A)",
};

TEST_F(TwHelpIdGeneration, FirstRunNumbersFrom36168) {
    TwHelpIdRegistry generation(true, dir.path());
    // The directory is fresh, so neither twhelp.all nor twhelp.add exists: the run starts from an
    // empty registry and still succeeds. The 14 keys get 36168 to 36181.
    ASSERT_TRUE(generation.GenerateIds(*module, dir.path() / "twhelp.add"));
    std::string expected;
    uint16_t id = 36168;
    for (const char* key : kTreeKeys)
        expected += std::string(key) + " " + std::to_string(id++) + "\n";
    EXPECT_EQ(dir.Read("twhelp.all"), expected);
    EXPECT_EQ(dir.Read("twhelp.hid"), expected);
    // A successful run leaves no such file beside the finished twhelp.all.
    EXPECT_FALSE(fs::exists(dir.path() / "twhelp.all.new"));

    TwHelpIdRegistry runtime(false, dir.path());
    // The ninth key in kTreeKeys, so 36168 + 8 = 36176.
    EXPECT_EQ(runtime.Lookup(u"TaskDialog/Details/KelEditControl(Subject)"), 36176);
    EXPECT_EQ(runtime.Lookup(u"Progress"), 0) << "a cell that is no help-generation root";
}

TEST_F(TwHelpIdGeneration, LaterRunKeepsIdsAndDropsKeysNoLongerMet) {
    // The line without an id is passed over. 36168, 36190 and 36191 are taken, so new keys are
    // numbered from 36169 in the order they are met.
    dir.Write("twhelp.all", "Gone 36168\nTaskDialog 36190\ngarbage\nExtra 36191\n");
    // Extra ends in a carriage return and is followed by an empty line: the first must still match
    // the known key, and the second must add nothing.
    dir.Write("twhelp.add", "Extra\r\n\nTaskDialog/Details/KelEditControl(Subject)\nNew.Command\n");
    TwHelpIdRegistry generation(true, dir.path());
    ASSERT_TRUE(generation.GenerateIds(*module, dir.path() / "twhelp.add"));

    TwHelpIdRegistry all(false, "/nonexistent-tide-dir");
    std::istringstream allText(dir.Read("twhelp.all"));
    all.ReadFile(allText);
    EXPECT_EQ(all.Lookup(u"Gone"), 36168) << "kept in twhelp.all";
    EXPECT_EQ(all.Lookup(u"TaskDialog"), 36190) << "known keys keep their ids";
    EXPECT_EQ(all.Lookup(u"Extra"), 36191);
    EXPECT_EQ(all.Lookup(u"TaskDialog/Details/KelEditControl(Subject)"), 36169)
        << "twhelp.add comes first, and 36168 is taken";
    EXPECT_EQ(all.Lookup(u"New.Command"), 36170);
    EXPECT_EQ(all.Lookup(u"TaskDialog/KelPushButtonControl(!Cancel)"), 36171);

    const std::string hid = dir.Read("twhelp.hid");
    EXPECT_EQ(hid.find("Gone"), std::string::npos) << "keys no longer met leave twhelp.hid";
    EXPECT_NE(hid.find("Extra 36191\n"), std::string::npos);
    size_t count = 0;
    // The blank at the end of the search text makes it match just where the key ends and its id
    // follows.
    for (size_t at = hid.find("KelEditControl(Subject) "); at != std::string::npos;
         at = hid.find("KelEditControl(Subject) ", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << "a key of twhelp.add and a tree is written once";
    std::istringstream hidText(hid);
    TwHelpIdRegistry runtime(false, "/nonexistent-tide-dir");
    runtime.ReadFile(hidText);
    // The 14 tree keys plus Extra and New.Command make 16. Subject comes from both sources but
    // counts once, and Gone is left out.
    EXPECT_EQ(runtime.Count(), std::size(kTreeKeys) + 2);
}

TEST_F(TwHelpIdGeneration, RunsOnlyInMode2) {
    // TwGenerateHelpIds takes no directory, so the test directory has to be set here for the
    // output to land in it.
    TwHelpIdRegistry::SetConfigDirectory(dir.path());
    UiApplication::Instance().SetMode(0);
    // In another mode the call answers false and writes nothing, which the check for the missing
    // file confirms.
    EXPECT_FALSE(TwGenerateHelpIds(*module));
    EXPECT_FALSE(fs::exists(dir.path() / "twhelp.hid"));
    UiApplication::Instance().SetMode(kUiModeHelpIdGeneration);
    EXPECT_TRUE(TwGenerateHelpIds(*module));
    EXPECT_EQ(TwHelpIdRegistry(false, dir.path()).Lookup(u"TaskDialog"), 36168);
}

TEST_F(TwHelpIdGeneration, UnwritableDirectoryFails) {
    // The run does not create the directory it is given, so writing fails and GenerateIds reports
    // false.
    TwHelpIdRegistry generation(true, dir.path() / "missing");
    EXPECT_FALSE(generation.GenerateIds(*module, dir.path() / "twhelp.add"));
}

TEST(GetHelpId, AnswersFromTheProcessRegistry) {
    auto& registry = TwHelpIdRegistry::Instance();
    // The instance is shared by the whole process, so it is cleared before and after to keep
    // entries from leaking between tests.
    registry.Clear();
    registry.AddEntry(u"abc", 36170);
    registry.AddEntry(u"Größe", 36171);
    EXPECT_EQ(GetHelpId("abc"), 36170);
    EXPECT_EQ(GetHelpId("abd"), 0);
    EXPECT_EQ(GetHelpId("Größe"), 36171) << "the key is UTF-8";
    EXPECT_EQ(GetHelpId(""), 0);
    // A null key is answered like an unknown one.
    EXPECT_EQ(GetHelpId(nullptr), 0);
    registry.Clear();
}

TEST_F(TwHelpIdGeneration, MenusAndToolBoxesGiveTheirCommands) {
    ResourceCompiler compiler;
    compiler.AddSource(R"(
record 284 300 {
  word 2
  word 1 word 8 string "File" string "" string ""
  child 284 {
    word 2
    word 10 word 0 string "Open" string ".zep:tw/open" string ""
    word 11 word 0 string "Quit" string "" string ".zep:tw/quitalt"
  }
  word 2 word 0 string "Copy" string ".zep:Copy" string ""
}
record 369 301 {
  word 2
  word 1 word 0 string "Back" string ".zep:tw/back" string ""
  word 0 word 1 string "" string "" string ""
}
)",
                       "menus.rc");
    // The module is compiled and opened in memory, so this test needs no resource file of its own.
    auto menus = ResourceManager::FromBytes("menus", compiler.Module());
    TwHelpIdRegistry generation(true, dir.path());
    // Menu and tool box records build no controls; their items' command strings become keys as
    // they stand. File, Quit and the second tool box item have an empty command and add nothing,
    // which leaves three keys, numbered from 36168.
    ASSERT_TRUE(generation.GenerateIds(*menus, dir.path() / "twhelp.add"));
    // The menu's items last first, submenus when met; the alternative command is no key.
    EXPECT_EQ(dir.Read("twhelp.hid"),
              ".zep:Copy 36168\n.zep:tw/open 36169\n.zep:tw/back 36170\n");
}

}  // namespace
}  // namespace dialogtest
