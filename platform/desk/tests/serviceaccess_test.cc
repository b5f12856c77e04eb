/*
 * Checks port parsing against a table, token files in a temporary folder, and the order in which a
 * desktop tells its listeners of its end. The token tests first make a valid file and then spoil
 * one property at a time, so that each refusal has a single cause. The desktop test reaches the
 * object by service name and then by interface number, as a module would.
 */
#include "platform/desk/serviceaccess.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/desk/deskobjects.h"

namespace {

namespace fs = std::filesystem;

TEST(DeskServiceAccess, PortIsANumberFrom1To65535ElseTheDefault) {
    struct Row {
        const char* text;
        uint16_t port;
    } rows[] = {
        {nullptr, 4242},
        {"", 4242},
        {"5000", 5000},
        {"1", 1},
        {"65535", 65535},
        {"0", 4242},
        {"65536", 4242},
        {"-1", 4242},
        {"50x", 4242},
        {" 5000", 4242},
        {"5000 ", 4242},
        {"0x10", 4242},
        {"99999999999999999999", 4242},
    };
    // An unset text needs its own label, because streaming a null char pointer is undefined. The
    // twenty nines are given up at the fifth digit, when the value reaches 99999.
    for (const Row& row : rows)
        EXPECT_EQ(DeskParsePort(row.text), row.port) << (row.text ? row.text : "(unset)");
}

class TokenFile : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("desk-token-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(TokenFile, IsMadeOnceWithMode0600AndReadBack) {
    fs::path path = dir_ / kDeskTokenFileName;
    std::string error;
    std::string token = DeskEnsureTokenFile(path, error);
    ASSERT_EQ(token.size(), 64u) << error;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The second call finds the file and must return its token, not make a new one; a different
    // path gets its own random token.
    EXPECT_EQ(DeskEnsureTokenFile(path, error), token);
    EXPECT_EQ(DeskReadTokenFile(path, error), token);

    fs::path other = dir_ / "other.token";
    EXPECT_NE(DeskEnsureTokenFile(other, error), token);
}

TEST_F(TokenFile, RefusesFilesOthersCanReadLinksAndGarbage) {
    std::string error;
    fs::path path = dir_ / kDeskTokenFileName;
    ASSERT_FALSE(DeskEnsureTokenFile(path, error).empty());

    // 0644 & 077 is 044, so group and others can read. Looking for "0600" in the error shows that
    // the mode was refused, not the content.
    chmod(path.c_str(), 0644);
    EXPECT_TRUE(DeskReadTokenFile(path, error).empty());
    EXPECT_NE(error.find("0600"), std::string::npos);
    // The target is made valid again, so the next refusal can only come from the link.
    chmod(path.c_str(), 0600);

    fs::path link = dir_ / "link.token";
    fs::create_symlink(path, link);
    EXPECT_TRUE(DeskEnsureTokenFile(link, error).empty());

    fs::path garbage = dir_ / "garbage.token";
    std::ofstream(garbage) << "not a token\n";
    // With the mode in order, the check of the content is what refuses this file.
    chmod(garbage.c_str(), 0600);
    EXPECT_TRUE(DeskReadTokenFile(garbage, error).empty());

    // Creation fails in a folder that does not exist, and the folder must not be made on the way.
    EXPECT_TRUE(DeskEnsureTokenFile(dir_ / "missing" / "x.token", error).empty());
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST(DeskObjects, DesktopTellsItsListenersOnceTheLastFirst) {
    struct Listener final : ZepObject, DeskEventListener {
        explicit Listener(std::vector<int>& told, int n) : told_(told), n_(n) {}
        ZEP_OBJECT_FACES
        ZepInterface* QueryInterface(uint32_t id) override { return ZepObject::QueryInterface(id); }
        void Disposing() override { told_.push_back(n_); }
        std::vector<int>& told_;
        int n_;
    };
    // Declared before the desktop so that it outlives the listeners, which keep a reference to it.
    std::vector<int> told;
    auto desktop = ZepRef<DeskDesktopObject>::Make();
    ZepRef<ZepServiceManager> manager = pobj::CreateDefaultServiceManager();
    manager->RegisterFactory(
        kDeskDesktopService,
        DeskSingletonFactory(kDeskDesktopService,
                             ZepRef<ZepInterface>(static_cast<DeskDesktop*>(desktop.Get()))));
    ZepRef<ZepInterface> found = manager->CreateInstance(kDeskDesktopService);
    auto component = ZepQuery<DeskComponent>(found.Get(), kZepIdComponent);
    ASSERT_TRUE(component);
    component->AddEventListener(ZepRef<DeskEventListener>(ZepRef<Listener>::Make(told, 1)));
    component->AddEventListener(ZepRef<DeskEventListener>(ZepRef<Listener>::Make(told, 2)));
    desktop->Terminate();
    // The second call must tell nobody: each number appears once in the result, the later
    // listener's first.
    desktop->Terminate();
    EXPECT_EQ(told, (std::vector<int>{2, 1}));
    EXPECT_FALSE(manager->CreateInstance(u"quendral.nothing"));
    // Leaves no process-wide manager behind for tests that run later in this process.
    pobj::SetGlobalServiceManager(nullptr);
}

}  // namespace
