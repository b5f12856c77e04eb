/*
 * Maps a name to a file name, loads it with dlopen and resolves symbols through the handle, which
 * stays null when loading fails.
 */
#include "platform/ctl/dynamiclibrary.h"

#include <dlfcn.h>

namespace {

std::string FileNameFor(std::string_view name) {
    if (name.find_first_of("/.") != std::string_view::npos)
        return std::string(name);
    return "lib" + std::string(name) + ".so";
}

}  // namespace

// An empty name never reaches dlopen. RTLD_NOW makes unresolved symbols fail the load here, not a
// later call.
DynamicLibrary::DynamicLibrary(std::string_view name) : file_(FileNameFor(name)) {
    // Local binding: two loaders of differently built libraries never mix their symbols.
    if (!name.empty())
        handle_ = dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL);
}

DynamicLibrary::~DynamicLibrary() {
    if (handle_ && !keep_)
        dlclose(handle_);
}

void* DynamicLibrary::GetFunction(const char* symbol) const {
    if (!handle_ || !symbol)
        return nullptr;
    return dlsym(handle_, symbol);
}
