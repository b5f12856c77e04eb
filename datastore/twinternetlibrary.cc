/*
 * Loads a library by name on demand, fills a table of entry addresses and creates sessions through
 * it. Load works on local objects and moves them into the members only once the required entries
 * are found, so library_ and entries_ are set together. NewSession calls Load itself, so callers
 * need no preparation.
 */
#include "datastore/twinternetlibrary.h"

#include "platform/ctl/dynamiclibrary.h"

namespace {

// These are positions in kEntryNames: reordering the names means changing them too.
constexpr size_t kInitializeSlot = 0;
constexpr size_t kConfigSlot = 2;  // optional
constexpr size_t kSessionSlot = 3;

}  // namespace

const std::array<const char*, TwInternetLibrary::kEntryCount> TwInternetLibrary::kEntryNames = {
    "INetGlobalInitialize",   "INetGlobalCleanup",
    "GetINetConfig",          "NewINetSession",
    "NewPlugInManager",       "NewPlugInManager2",
    "NewINetFileDialog",      "NewINetHbci",
    "NewINetImapMailer",      "NewINetCoreFTPConnection",
    "NewINetCoreHTTPWrapper", "NewINetCoreLDAPWrapper",
    "NewINetCoreMailer"};

TwInternetLibrary::TwInternetLibrary(std::string name) : name_(std::move(name)) {}

TwInternetLibrary::~TwInternetLibrary() = default;

TwInternetLibrary& TwInternetLibrary::Instance() {
    static TwInternetLibrary instance;
    return instance;
}

bool TwInternetLibrary::Load() {
    if (library_)
        return true;
    auto library = std::make_unique<DynamicLibrary>(name_);
    if (!library->IsLoaded())
        return false;
    auto entries = std::make_unique<std::array<void*, kEntryCount>>();
    entries->fill(nullptr);
    for (size_t slot = 0; slot < kEntryCount; ++slot)
        (*entries)[slot] = library->GetFunction(kEntryNames[slot]);
    for (size_t slot = 0; slot < kEntryCount; ++slot) {
        // A missing slot 2 is accepted and stays null; a missing slot 3 fails the load, and both
        // local owners free what they hold.
        if (slot != kConfigSlot && !(*entries)[slot])
            return false;  // table and library go as they came
    }
    library->KeepLoaded();  // sessions and bodies may outlive this loader
    library_ = std::move(library);
    entries_ = std::move(entries);
    // Reached once per loader, since later calls return at the library_ test.
    reinterpret_cast<INetGlobalInitializeFunction>((*entries_)[kInitializeSlot])();
    return true;
}

std::unique_ptr<INetSession> TwInternetLibrary::NewSession() {
    if (!Load())
        return nullptr;
    auto create = reinterpret_cast<INetNewSessionFunction>((*entries_)[kSessionSlot]);
    return std::unique_ptr<INetSession>(create());
}

void* TwInternetLibrary::Entry(size_t slot) const {
    return entries_ && slot < kEntryCount ? (*entries_)[slot] : nullptr;
}
