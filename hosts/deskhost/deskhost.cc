// deskhost: the desktop stand-in. It owns what the suite's desktop owns for the schedule
// component: the process-wide service manager with the desktop, path settings and remote
// service access services, the application object and its event loop. It loads
// libtidecore.so from its absolute path, hands the library its service manager through the
// service-factory entry, starts it and shows its main window until it is closed (or, with
// --snapshot, paints the window once into a PNG file and exits).
//
//   deskhost                      # the local calendar of $XDG_DATA_HOME/tidewell
//   deskhost --snapshot out.png
//   TWPORT=5000 deskhost          # remote service access on 127.0.0.1:5000
//   TIDE_SHARE_PORT=4300 deskhost --serve   # the local calendar shared on 127.0.0.1:4300
#include <dlfcn.h>
#include <signal.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/desk/deskdatabase.h"
#include "platform/desk/deskframe.h"
#include "platform/desk/deskobjects.h"
#include "platform/desk/serviceaccess.h"
#include "platform/obj/zepservicemanager.h"
#include "platform/win/uiapplication.h"
#include "platform/win/uitimer.h"
#include "platform/win/uiwindow.h"
#include "platform/win/uiworkwindow.h"

namespace {

namespace fs = std::filesystem;

using GetFactoryEntry = void (*)(void**, const char*, void*, void*);
using InitEntry = void (*)();
using CreateLoaderEntry = void* (*)(const char*);

struct Options {
    bool serve = false;
    std::string snapshot;
    uint32_t closeAfter = 0;  // milliseconds; 0: stays open
    bool help = false;
    std::string error;
};

Options ParseArguments(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--serve") {
            options.serve = true;
        } else if (arg == "--snapshot" && i + 1 < argc) {
            options.snapshot = argv[++i];
        } else if (arg == "--close-after" && i + 1 < argc) {
            options.closeAfter = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else {
            options.error = "unknown argument: " + arg;
        }
    }
    return options;
}

// $XDG_..._HOME, or the fallback below $HOME, + "/tidewell".
fs::path UserFolder(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    fs::path base;
    if (value && *value == '/') {
        base = value;
    } else {
        const char* home = std::getenv("HOME");
        base = fs::path(home && *home ? home : ".") / fallback;
    }
    return base / "tidewell";
}

bool MakeFolder(const fs::path& folder, std::string& error) {
    std::error_code ec;
    const bool made = fs::create_directories(folder, ec);
    // The user's calendar and token live here: nobody else may look in.
    if (made)
        fs::permissions(folder, fs::perms::owner_all, ec);
    if (ec) {
        error = "cannot create " + folder.string() + ": " + ec.message();
        return false;
    }
    return true;
}

// The user's defcal.txt, made from the shipped one on first run. The owner's password is a
// random one that nobody is told, stored only as its hash: the desktop opens its own file
// without a password, and a password for logins from elsewhere is set by the owner later.
bool InstallDefaultCalendar(const fs::path& target, std::string& error) {
    if (fs::exists(target))
        return true;
    std::ifstream in(TIDE_SHIPPED_DEFCAL, std::ios::binary);
    if (!in) {
        error = std::string("the shipped default calendar is missing: ") + TIDE_SHIPPED_DEFCAL;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string contents = text.str();
    const std::string placeholder = "@OWNER_PASSWORD@";
    if (size_t at = contents.find(placeholder); at != std::string::npos) {
        unsigned char secret[32];
        randombytes_buf(secret, sizeof secret);
        char hash[crypto_pwhash_STRBYTES];
        if (crypto_pwhash_str(hash, reinterpret_cast<const char*>(secret), sizeof secret,
                              crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
            error = "cannot hash the owner's password";
            return false;
        }
        sodium_memzero(secret, sizeof secret);
        contents.replace(at, placeholder.size(), hash);
    }
    fs::path partial = target;
    partial += ".new";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << contents;
        if (!out.flush()) {
            error = "cannot write " + partial.string();
            fs::remove(partial);
            return false;
        }
    }
    chmod(partial.c_str(), 0600);
    std::error_code ec;
    fs::rename(partial, target, ec);
    if (ec) {
        error = "cannot write " + target.string() + ": " + ec.message();
        fs::remove(partial);
        return false;
    }
    return true;
}

// The desktop's main window. Until the schedule's frames exist it shows what the host serves.
class MainWindow final : public UiWindow {
  public:
    MainWindow(std::vector<std::string> lines) : UiWindow(nullptr), lines_(std::move(lines)) {
        SetText(u"Tidewell");
        SetBackground(UiColor(255, 255, 255));
    }

    void Paint(UiCanvas& canvas, const UiRect&) override {
        const UiSize size = GetOutputSizePixel();
        canvas.SetLineColor(UiColor::None());
        canvas.SetFillColor(UiColor(10, 36, 106));
        canvas.DrawRect(UiRect(UiPoint(0, 0), UiSize(size.width, 44)));
        canvas.SetTextColor(UiColor(255, 255, 255));
        canvas.SetFont(UiFont::Standard().Scaled(160).WithBold(true));
        canvas.DrawText(UiPoint(14, 10), u"Tidewell schedule");
        canvas.SetTextColor(UiColor(0, 0, 0));
        canvas.SetFont(UiFont::Standard());
        int32_t y = 60;
        for (const std::string& line : lines_) {
            canvas.DrawText(UiPoint(14, y), ZepString::FromUtf8(line));
            y += canvas.GetTextHeight() + 6;
        }
    }

  private:
    std::vector<std::string> lines_;
};

volatile sig_atomic_t gStop = 0;

void OnSignal(int) {
    gStop = 1;
}

// Ends the event loop once a signal asked for it.
class StopWatch {
  public:
    StopWatch() {
        timer_.SetTimeout(200);
        timer_.SetTimeoutHandler(CallbackLink::To<StopWatch, &StopWatch::OnTimer>(this));
        timer_.Start();
    }
    long OnTimer(void*) {
        if (gStop)
            UiApplication::Instance().Quit();
        else
            timer_.Start();
        return 0;
    }

  private:
    UiTimer timer_;
};

// The owner's calendar of the shipped defcal.txt, in the default environment.
constexpr char kStartUrl[] = ".component:tw/cmbview?cfg=standard&calendaruid=owner";

// Runs the event loop while the schedule's window is open: its close handler ends the loop
// when the window is closed. --snapshot paints it once its deferred loads are done, then
// closes it; --close-after closes it as the window manager would.
class ScheduleRun {
  public:
    explicit ScheduleRun(const Options& options) : options_(options) {
        timer_.SetTimeout(!options.snapshot.empty() ? 900 : options.closeAfter);
        timer_.SetTimeoutHandler(CallbackLink::To<ScheduleRun, &ScheduleRun::OnTimer>(this));
        if (!options.snapshot.empty() || options.closeAfter > 0)
            timer_.Start();
        stop_.SetTimeout(200);
        stop_.SetTimeoutHandler(CallbackLink::To<ScheduleRun, &ScheduleRun::OnStop>(this));
        stop_.Start();
    }
    long OnTimer(void*) {
        if (!options_.snapshot.empty()) {
            if (UiSaveTopLevelImage(options_.snapshot)) {
                std::printf("Wrote %s: the schedule window\n", options_.snapshot.c_str());
            } else {
                std::fprintf(stderr, "deskhost: cannot write %s\n", options_.snapshot.c_str());
                code = 1;
            }
        }
        closing = UiRequestCloseTopLevelWindows() > 0;
        if (!closing)
            UiApplication::Instance().Quit();
        return 0;
    }
    long OnStop(void*) {
        if (gStop)
            UiRequestCloseTopLevelWindows();
        stop_.Start();
        return 0;
    }
    int code = 0;
    bool closing = false;

  private:
    const Options& options_;
    UiTimer timer_;
    UiTimer stop_;
};

int RunScheduleWindow(const Options& options) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    ScheduleRun run(options);
    if (options.snapshot.empty())
        std::printf("Running the schedule window; closing it (or Ctrl-C) ends it.\n");
    std::fflush(stdout);
    UiApplication::Instance().Execute();
    if (run.closing)
        std::printf("The schedule window's close handler ended the application.\n");
    return run.code;
}

int Run(const Options& options) {
    const fs::path config = UserFolder("XDG_CONFIG_HOME", ".config");
    const fs::path data = UserFolder("XDG_DATA_HOME", ".local/share");
    std::string error;
    if (!MakeFolder(config, error) || !MakeFolder(data, error)) {
        std::fprintf(stderr, "deskhost: %s\n", error.c_str());
        return 1;
    }
    const fs::path calendar = data / "schedule.cal";
    const bool firstRun = !fs::exists(calendar);
    if (firstRun && !InstallDefaultCalendar(config / "defcal.txt", error)) {
        std::fprintf(stderr, "deskhost: %s\n", error.c_str());
        return 1;
    }
    const fs::path tokenPath = config / kDeskTokenFileName;
    const std::string token = DeskEnsureTokenFile(tokenPath, error);
    if (token.empty())
        std::fprintf(stderr, "deskhost: no remote service access: %s\n", error.c_str());
    const uint16_t port = DeskParsePort(std::getenv("TWPORT"));

    // Headless machines run the window layer offscreen.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    UiApplication& app = UiApplication::Instance();

    ZepRef<ZepServiceManager> manager = pobj::CreateDefaultServiceManager();
    auto desktop = ZepRef<DeskDesktopObject>::Make();
    manager->RegisterFactory(
        kDeskDesktopService,
        DeskSingletonFactory(kDeskDesktopService,
                             ZepRef<ZepInterface>(static_cast<DeskDesktop*>(desktop.Get()))));
    auto paths = ZepRef<DeskPathSettingsObject>::Make(ZepString::FromUtf8(config.string()),
                                                      ZepString::FromUtf8(data.string()));
    if (DeskEnsureAddressBook(data, error)) {
        paths->SetItem(kDeskSettingAddressSource, ZepString::FromUtf8(kDeskAddressSource));
        paths->SetItem(kDeskSettingAddressFields, ZepString::FromUtf8(kDeskAddressFields));
    } else {
        std::fprintf(stderr, "deskhost: no address book: %s\n", error.c_str());
    }
    manager->RegisterFactory(
        kDeskPathSettingsService,
        DeskSingletonFactory(kDeskPathSettingsService,
                             ZepRef<ZepInterface>(static_cast<DeskPathSettings*>(paths.Get()))));
    ZepRef<DeskRemoteAccessObject> access;
    if (!token.empty()) {
        access =
            ZepRef<DeskRemoteAccessObject>::Make(port, ZepString::FromUtf8(tokenPath.string()));
        manager->RegisterFactory(
            kDeskRemoteAccessService,
            DeskSingletonFactory(
                kDeskRemoteAccessService,
                ZepRef<ZepInterface>(static_cast<DeskRemoteAccess*>(access.Get()))));
    }

    // The library publishes the local calendar when asked (TIDE_SHARE_PORT, TIDE_SHARE_ADDRESS
    // choose where).
    if (options.serve)
        setenv("TIDE_SERVE", "1", 1);
    else
        unsetenv("TIDE_SERVE");
    // Never unloaded: the library's objects live until the process ends.
    void* library = dlopen(TIDE_CORE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "deskhost: cannot load %s: %s\n", TIDE_CORE_LIBRARY, dlerror());
        return 1;
    }
    auto getFactory = reinterpret_cast<GetFactoryEntry>(dlsym(library, "exService_getFactory"));
    auto initTw = reinterpret_cast<InitEntry>(dlsym(library, "InitTw"));
    auto createLoader = reinterpret_cast<CreateLoaderEntry>(dlsym(library, "CreateLoader"));
    if (!getFactory || !initTw || !createLoader) {
        std::fprintf(stderr, "deskhost: %s lacks its entry points\n", TIDE_CORE_LIBRARY);
        return 1;
    }
    // The library's services join the host's manager; the first call starts the module.
    for (const char* implementation : {"quendral.TwManager.V10", "quendral.DataView.V10"}) {
        void* raw = nullptr;
        getFactory(&raw, implementation, manager.Get(), nullptr);
        ZepRef<ZepServiceFactory> factory =
            ZepRef<ZepServiceFactory>::Adopt(static_cast<ZepServiceFactory*>(raw));
        if (factory)
            manager->RegisterFactory(factory->GetServiceName(), factory);
    }
    initTw();
    // The schedule's start URL in a window of its own: this host has no desktop frames.
    bool framesBuilt = false;
    if (void* raw = createLoader(kStartUrl)) {
        auto loader = ZepRef<DeskFrameLoader>::Adopt(static_cast<DeskFrameLoader*>(raw));
        loader->Load(nullptr, ZepString::FromUtf8(kStartUrl), {}, nullptr);
        framesBuilt = true;
    }

    std::printf("Serving the local calendar %s\n", calendar.string().c_str());
    std::printf("  %s\n", firstRun ? "new calendar, filled from defcal.txt"
                                   : "the calendar of an earlier start");
    std::printf("  configuration folder %s\n", config.string().c_str());
    const bool accessOpen = access && access->IsReported() && access->GetError().IsEmpty();
    if (accessOpen)
        std::printf("  remote service access on 127.0.0.1:%u for peers with the token in %s\n",
                    port, tokenPath.string().c_str());
    else if (access)
        std::printf("  no remote service access: %s\n", access->GetError().ToUtf8().c_str());
    if (options.serve) {
        const char* sharePort = std::getenv("TIDE_SHARE_PORT");
        const char* shareAddress = std::getenv("TIDE_SHARE_ADDRESS");
        std::printf("  --serve: the calendar is shared on %s:%s\n",
                    shareAddress && *shareAddress ? shareAddress : "127.0.0.1",
                    sharePort && *sharePort ? sharePort : "4243");
    }
    std::fflush(stdout);

    std::vector<std::string> lines = {
        "Local calendar: " + calendar.string(),
        firstRun ? "A new calendar, filled from defcal.txt." : "The calendar of an earlier start.",
        "Configuration: " + config.string(),
    };
    if (accessOpen)
        lines.push_back("Remote service access: 127.0.0.1:" + std::to_string(port));
    if (!framesBuilt)
        lines.push_back("The schedule's windows are not built yet: this is the host's own window.");
    int code = 0;
    if (framesBuilt) {
        code = RunScheduleWindow(options);
    } else {
        MainWindow window(std::move(lines));
        window.SetPosSizePixel(UiPoint(40, 40), UiSize(640, 240));
        window.Show();
        if (!options.snapshot.empty()) {
            app.RunPending();
            if (!window.SaveImage(options.snapshot)) {
                std::fprintf(stderr, "deskhost: cannot write %s\n", options.snapshot.c_str());
                code = 1;
            } else {
                std::printf("Wrote %s: the host's main window%s\n", options.snapshot.c_str(),
                            framesBuilt ? "" : " (the schedule's frames are not built yet)");
            }
        } else {
            struct sigaction action {};
            action.sa_handler = OnSignal;
            sigaction(SIGINT, &action, nullptr);
            sigaction(SIGTERM, &action, nullptr);
            StopWatch watch;
            std::printf("Running; Ctrl-C ends it.\n");
            std::fflush(stdout);
            app.Execute();
        }
    }
    // The desktop goes: the module shuts down and closes the calendar.
    desktop->Terminate();
    pobj::SetGlobalServiceManager(nullptr);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    Options options = ParseArguments(argc, argv);
    if (options.help || !options.error.empty()) {
        if (!options.error.empty())
            std::fprintf(stderr, "deskhost: %s\n", options.error.c_str());
        std::fprintf(options.help ? stdout : stderr,
                     "usage: deskhost [--serve] [--snapshot FILE.png] [--close-after MS]\n");
        return options.help ? 0 : 2;
    }
    if (sodium_init() < 0) {
        std::fprintf(stderr, "deskhost: libsodium cannot start\n");
        return 1;
    }
    return Run(options);
}
