// syncmgr: the handheld's sync-manager stand-in. It installs the emulated handheld of a folder
// of Palm database files, loads libtidecond.so from its absolute path and runs one
// synchronisation (or the conduit's configuration), then prints the sync log of the run.
//
//   syncmgr --handheld DIR                 # fast when the last run on DIR finished, else slow
//   syncmgr --handheld DIR --slow          # a slow synchronisation
//   syncmgr --handheld DIR --pc-overwrites | --handheld-overwrites
//   syncmgr --handheld DIR --configure     # the desktop's configuration dialog
//
// The conduit's files (preferences, last-synced images) live in USER/tidelink; USER is the
// handheld folder unless --user names another. The desktop host must be running (TWPORT).
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sync/handheld.h"

namespace {

namespace fs = std::filesystem;

using OpenConduitEntry = int32_t (*)(void*, const uint8_t*);
using ConfigureConduitEntry = int32_t (*)(uint8_t*);
using GetConduitNameEntry = int32_t (*)(char*);

constexpr size_t kSyncPropertiesSize = 1198;
constexpr size_t kDirectoryOffset = 4;
constexpr size_t kPrefBlockSize = 524;
constexpr size_t kPrefKindOffset = 516;
constexpr size_t kPrefSyncTypeOffset = 520;
// Written when a run ended well; a missing one (first run, or a run that was cut off) makes
// the next run slow, as the real sync manager does after an unfinished synchronisation.
constexpr char kStateFile[] = "syncmgr.state";

struct Options {
    fs::path handheld;
    fs::path user;
    int syncType = -1;  // -1: decide from the state file
    bool configure = false;
    std::string error;
};

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--handheld" && i + 1 < argc)
            o.handheld = argv[++i];
        else if (arg == "--user" && i + 1 < argc)
            o.user = argv[++i];
        else if (arg == "--slow")
            o.syncType = 1;
        else if (arg == "--fast")
            o.syncType = 0;
        else if (arg == "--handheld-overwrites")
            o.syncType = 2;
        else if (arg == "--pc-overwrites")
            o.syncType = 3;
        else if (arg == "--configure")
            o.configure = true;
        else
            o.error = "unknown argument: " + arg;
    }
    if (o.error.empty() && o.handheld.empty())
        o.error = "--handheld DIR is required";
    if (o.user.empty())
        o.user = o.handheld;
    return o;
}

void PutLe32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetLe32(const uint8_t* at) {
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

int Configure(void* library, const Options& o) {
    auto configure = reinterpret_cast<ConfigureConduitEntry>(dlsym(library, "ConfigureConduit"));
    if (!configure) {
        std::fprintf(stderr, "syncmgr: the conduit has no ConfigureConduit\n");
        return 1;
    }
    std::vector<uint8_t> block(kPrefBlockSize, 0);
    const std::string user = o.user.string();
    if (user.size() >= kPrefKindOffset) {
        std::fprintf(stderr, "syncmgr: the user folder name is too long\n");
        return 2;
    }
    std::memcpy(block.data(), user.data(), user.size());
    PutLe32(block.data() + kPrefSyncTypeOffset, 0);
    const int32_t rc = configure(block.data());
    std::printf("ConfigureConduit: %d, preference kind %u, sync type %u\n", rc,
                GetLe32(block.data() + kPrefKindOffset),
                GetLe32(block.data() + kPrefSyncTypeOffset));
    return rc == 0 ? 0 : 1;
}

int Synchronise(void* library, const Options& o) {
    auto open = reinterpret_cast<OpenConduitEntry>(dlsym(library, "OpenConduit"));
    auto name = reinterpret_cast<GetConduitNameEntry>(dlsym(library, "GetConduitName"));
    if (!open || !name) {
        std::fprintf(stderr, "syncmgr: the conduit lacks its entry points\n");
        return 1;
    }
    char conduitName[32] = {};
    name(conduitName);

    const fs::path directory = o.user / "tidelink";
    std::error_code ec;
    fs::create_directories(directory, ec);
    const std::string dir = directory.string();
    if (dir.size() + 1 > kSyncPropertiesSize - kDirectoryOffset) {
        std::fprintf(stderr, "syncmgr: the conduit folder name is too long\n");
        return 2;
    }
    const fs::path state = o.handheld / kStateFile;
    const int syncType = o.syncType >= 0 ? o.syncType : (fs::exists(state) ? 0 : 1);
    fs::remove(state, ec);

    std::vector<uint8_t> properties(kSyncPropertiesSize, 0);
    PutLe32(properties.data(), static_cast<uint32_t>(syncType));
    std::memcpy(properties.data() + kDirectoryOffset, dir.data(), dir.size());

    const fs::path log = o.handheld / "sync.log";
    EmulatedHandheld handheld(o.handheld, log);
    const size_t before = handheld.LogLines().size();
    std::printf("%s synchronisation of %s with the conduit %s\n",
                syncType == 0   ? "Fast"
                : syncType == 1 ? "Slow"
                : syncType == 2 ? "Handheld-overwrites-PC"
                                : "PC-overwrites-handheld",
                o.handheld.c_str(), conduitName);
    std::fflush(stdout);
    const int32_t rc = open(nullptr, properties.data());

    const std::vector<std::string> lines = handheld.LogLines();
    bool ended = false;
    for (size_t i = before; i < lines.size(); ++i) {
        std::printf("  %s\n", lines[i].c_str());
        ended = lines[i].rfind("20\t", 0) == 0;
    }
    std::printf("OpenConduit: %d\n", rc);
    if (rc == 0 && ended)
        std::ofstream(state) << "finished\n";
    return rc == 0 && ended ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = Parse(argc, argv);
    if (!o.error.empty()) {
        std::fprintf(stderr,
                     "syncmgr: %s\nusage: syncmgr --handheld DIR [--user DIR] [--slow | --fast | "
                     "--handheld-overwrites | --pc-overwrites] [--configure]\n",
                     o.error.c_str());
        return 2;
    }
    std::error_code ec;
    if (!fs::is_directory(o.handheld, ec)) {
        std::fprintf(stderr, "syncmgr: %s is not a folder\n", o.handheld.c_str());
        return 2;
    }
    // Never unloaded: the conduit's threads and objects end with the process.
    void* library = dlopen(TIDE_COND_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "syncmgr: cannot load %s: %s\n", TIDE_COND_LIBRARY, dlerror());
        return 1;
    }
    return o.configure ? Configure(library, o) : Synchronise(library, o);
}
