// The debug listing written to a file: the earlier file is replaced only by a complete listing.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "exchange/vobject/tests/test_support.h"

namespace tide::vobject::testing {
namespace {

// Checks that printing a listing to a path either replaces the old file completely or leaves it as
// it was. Each test starts in a fresh temporary folder holding one small file with a known text
// and mode, calls the print functions, then compares contents and folder entries, so a leftover
// temporary file shows up as an extra name. The cases are success, a write that breaks off, and an
// unusable path.
class PrintFile : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vobject-print-XXXXXX";
        // mkdtemp writes the final name over the X's in place, so it needs a writable string.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        path_ = dir_ + "/dump.txt";
        std::ofstream(path_) << "earlier\n";
        chmod(path_.c_str(), 0640);
    }
    void TearDown() override {
        // rmdir removes only an empty folder, so whatever a test left behind has to go first.
        for (const std::string& name : Names())
            unlink((dir_ + "/" + name).c_str());
        rmdir(dir_.c_str());
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(dir_.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string name = e->d_name;
                if (name != "." && name != "..")
                    names.push_back(name);
            }
            closedir(d);
        }
        return names;
    }

    // Two equal objects whose listing is far longer than a few kilobytes.
    static ObjectList LongList() {
        VObject* list = nullptr;
        for (int card = 0; card < 2; ++card) {
            VObject* o = newVObject("VCARD");
            for (int i = 0; i < 2000; ++i)
                addPropValue(o, "NOTE", "a line of the listing");
            addList(&list, o);
        }
        return ObjectList(list);
    }

    std::string dir_;
    std::string path_;
};

TEST_F(PrintFile, ReplacesTheEarlierFileAndKeepsItsMode) {
    ObjectList list = LongList();
    const std::string all = Dump(list.get());
    printVObjectsToFile(path_.c_str(), list.get());
    EXPECT_EQ(ReadFile(path_), all);
    printVObjectToFile(path_.c_str(), list.get());  // the first of two equal objects
    // Two equal objects list as the same text twice, so the first half is what one object alone
    // gives.
    EXPECT_EQ(ReadFile(path_), all.substr(0, all.size() / 2));
    struct stat st;
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Names(), std::vector<std::string>{"dump.txt"});
}

TEST_F(PrintFile, AFailedWriteLeavesTheEarlierFileWhole) {
    ObjectList list = LongList();
    // A file size limit far below the listing makes the write fail part-way.
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write beyond the limit return an
    // error to the code under test.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, since an unprivileged process could not raise the hard limit
    // again.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    printVObjectsToFile(path_.c_str(), list.get());
    printVObjectToFile(path_.c_str(), list.get());
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(ReadFile(path_), "earlier\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"dump.txt"});
}

TEST_F(PrintFile, AFolderThatDoesNotExistWritesNothing) {
    ObjectList list = LongList();
    printVObjectToFile((dir_ + "/missing/dump.txt").c_str(), list.get());
    printVObjectToFile(nullptr, list.get());
    EXPECT_EQ(Names(), std::vector<std::string>{"dump.txt"});
}

}  // namespace
}  // namespace tide::vobject::testing
