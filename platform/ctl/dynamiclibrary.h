// DynamicLibrary: a shared library loaded by name at run time, and its symbols by their export
// names. A plain name ("pnet") is the library "libpnet.so" found along the loader's search path
// (the caller's run path, LD_LIBRARY_PATH, the system folders); a name holding a '/' or a '.'
// is taken as the file name itself.
// The library stays loaded while the object lives.
//
//   DynamicLibrary library("pnet");
//   if (library.IsLoaded())
//       auto* init = reinterpret_cast<void (*)()>(library.GetFunction("INetGlobalInitialize"));
#pragma once

#include <string>
#include <string_view>

class DynamicLibrary {
  public:
    explicit DynamicLibrary(std::string_view name);
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    bool IsLoaded() const { return handle_ != nullptr; }
    // The address of the exported symbol, or null when it is absent or nothing is loaded.
    void* GetFunction(const char* symbol) const;
    // The library then stays loaded after this object is gone, for the rest of the process
    // (objects made by its code may outlive the loader).
    void KeepLoaded() { keep_ = true; }
    // The file name that was asked of the loader ("libpnet.so" for "pnet").
    const std::string& GetFileName() const { return file_; }

  private:
    std::string file_;
    void* handle_ = nullptr;
    bool keep_ = false;
};
