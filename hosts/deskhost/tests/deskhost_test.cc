// The desktop host as a user starts it, in a home folder of its own: the first start makes the
// calendar from the shipped defcal.txt, a second start finds it; a second process reaches the
// local calendar through the host's remote service access only with the user's token.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "objectmodel/registration.h"
#include "platform/desk/serviceaccess.h"
#include "remote/remoteaccess.h"
#include "remote/remoteregistration.h"
#include "remote/tests/loopbackport.h"
#include "remote/tests/serverprocess.h"

namespace {

namespace fs = std::filesystem;

// Used bare and with the token in front, to show that only the second form resolves.
constexpr char kManager[] = "quendral.uvo.schedule.ScheduleManager";

// Gives each test a home folder and a port of its own, so that no calendar, token or listener
// carries over from one test to the next.
class DeskHost : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        TwRegisterBaseTypes();
        TwRegisterRemoteTypes();
    }
    void SetUp() override {
        home_ = fs::temp_directory_path() / ("deskhost-test-" + std::to_string(getpid()));
        // Clears what an earlier run with the same process id may have left; an old calendar would
        // turn a first start into a second one.
        fs::remove_all(home_);
        fs::create_directories(home_);
        SetChildHome(home_);
        port_ = FreeLoopbackPort();
        // The host takes its port from this variable, so it must be set before a test starts the
        // child. The final 1 replaces the value of the previous test.
        setenv("TWPORT", std::to_string(port_).c_str(), 1);
    }
    void TearDown() override { fs::remove_all(home_); }

    // Starts the host and reads its report up to the line saying it runs.
    std::vector<std::string> Start(ChildProcess& host) {
        // Both ways the host can run print a line with this word, after the lines about the
        // calendar and remote access, so the report is complete by then.
        return host.ReadLinesUntil("Running", 30000);
    }
    static bool Has(const std::vector<std::string>& lines, const std::string& text) {
        for (const std::string& line : lines) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    // Works only once a host has started in this home, since the host makes the token file.
    std::string Token() {
        std::string error;
        return DeskReadTokenFile(home_ / ".config" / "tidewell" / kDeskTokenFileName, error);
    }
    std::string Url() const { return "zep://127.0.0.1:" + std::to_string(port_); }

    fs::path home_;
    uint16_t port_ = 0;
};

TEST_F(DeskHost, FirstStartMakesTheCalendarAndASecondStartFindsIt) {
    const fs::path calendar = home_ / ".local" / "share" / "tidewell" / "schedule.cal";
    {
        // The inner scope destroys this process object before the second host starts with the same
        // home and port.
        ChildProcess host({TIDE_DESKHOST});
        ASSERT_TRUE(host.Started());
        std::vector<std::string> lines = Start(host);
        EXPECT_TRUE(Has(lines, "Serving the local calendar " + calendar.string())) << lines.size();
        EXPECT_TRUE(Has(lines, "new calendar, filled from defcal.txt"));
        EXPECT_TRUE(Has(lines, "127.0.0.1:" + std::to_string(port_)));
    }
    EXPECT_TRUE(fs::exists(calendar));
    EXPECT_EQ(fs::status(home_ / ".config" / "tidewell" / kDeskTokenFileName).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    // The host narrows the permissions only of a folder it has just created, which is the case
    // here because SetUp emptied the home.
    EXPECT_EQ(fs::status(home_ / ".local" / "share" / "tidewell").permissions(),
              fs::perms::owner_all);

    ChildProcess again({TIDE_DESKHOST});
    std::vector<std::string> lines = Start(again);
    EXPECT_TRUE(Has(lines, "the calendar of an earlier start"));
    auto bridge = ZepBridge::Connect(Url(), nullptr);
    ASSERT_TRUE(bridge);
    // The host is still running and the token is read from its file, as a second program of the
    // same user would do it.
    auto manager = TwResolveRemote<XRemoteScheduleDataViewManager>(
        *bridge, DeskQualifiedServiceName(Token(), kManager));
    ASSERT_TRUE(manager);
    ZepRef<XRemoteScheduleDataView> view = manager->getDataView(u"");
    ASSERT_TRUE(view);
    // The owner of the shipped default calendar, and its time zones.
    TwSequence names(TwPropertyName::StaticClass());
    // The shipped calendar has exactly one owner, while the time zones have only a lower bound, so
    // adding zones does not break the test.
    EXPECT_EQ(view->query(u"Rights.Resources", u"", TwPropertySetQuery(), names).GetLength(), 1u);
    EXPECT_GE(view->query(u"Rights.TimeZones", u"", TwPropertySetQuery(), names).GetLength(), 4u);
    bridge->Close();
}

TEST_F(DeskHost, WithoutTheTokenAPeerGetsNothing) {
    ChildProcess host({TIDE_DESKHOST});
    // The report is not checked; waiting for it makes sure the host has dealt with its port before
    // the connection is tried.
    Start(host);
    auto bridge = ZepBridge::Connect(Url(), nullptr);
    // Connecting needs no token. The refusal comes when a service is looked up, which the three
    // cases below try with no token, a wrong one, and the data view named directly instead of
    // through its manager.
    ASSERT_TRUE(bridge);
    EXPECT_FALSE(TwResolveRemote<XRemoteScheduleDataViewManager>(*bridge, kManager));
    EXPECT_FALSE(TwResolveRemote<XRemoteScheduleDataViewManager>(
        *bridge, DeskQualifiedServiceName(std::string(64, 'f'), kManager)));
    EXPECT_FALSE(TwResolveRemote<XRemoteScheduleDataView>(*bridge, "quendral.schedule.DataView"));
    bridge->Close();
}

TEST_F(DeskHost, SaysSoWhenThePortIsTaken) {
    // The test listens on the port itself before the host starts, so the host finds it taken.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port_);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(fd, 1), 0);
    ChildProcess host({TIDE_DESKHOST});
    // The host still gets as far as its running line: a taken port costs it remote access, not the
    // calendar.
    std::vector<std::string> lines = Start(host);
    // Closed only after the report is read, so the port stays taken for the whole start.
    close(fd);
    EXPECT_TRUE(Has(lines, "no remote service access: nothing can listen on 127.0.0.1:" +
                               std::to_string(port_)));
    EXPECT_FALSE(Has(lines, "Remote service access on"));
}

TEST_F(DeskHost, SnapshotWritesAPng) {
    const fs::path picture = home_ / "main.png";
    ChildProcess host({TIDE_DESKHOST, "--snapshot", picture.string()});
    std::string report;
    // Start would not do here, as a host taking a snapshot prints no running line and exits by
    // itself. The output is read until an empty line comes back.
    for (std::string line = host.ReadLine(30000); !line.empty(); line = host.ReadLine(30000))
        report += line + "\n";
    // The host exits with 1 when it cannot write the picture.
    EXPECT_EQ(host.Finish(), 0) << report;
    EXPECT_NE(report.find("Wrote " + picture.string()), std::string::npos) << report;
    std::ifstream in(picture, std::ios::binary);
    // Zeroed so that a missing or short file compares unequal instead of leaving bytes unset. The
    // array has no room for a terminator, hence the explicit length of 8 in the comparison.
    char signature[8] = {};
    in.read(signature, sizeof signature);
    EXPECT_EQ(std::string(signature, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

}  // namespace
