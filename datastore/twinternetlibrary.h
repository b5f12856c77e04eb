// TwInternetLibrary: the loader of the suite's internet library. The library is not linked; it
// is loaded by name the first time a reminder mail needs a session, and its 13 entry points are
// looked up by their export names. All but GetINetConfig must be present, else the library is
// unloaded again and the next call tries anew. After a good load INetGlobalInitialize has run
// once and the library stays loaded. One loader serves the whole process (Instance).
//
//   std::unique_ptr<INetSession> session = TwInternetLibrary::Instance().NewSession();
//   if (session) ...   // null: no library, or one without the needed entry points
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/net/inet.h"

class DynamicLibrary;

class TwInternetLibrary {
  public:
    static constexpr size_t kEntryCount = 13;
    // The export names, by slot.
    static const std::array<const char*, kEntryCount> kEntryNames;

    // `name` is the library to load; the process-wide loader uses "pnet".
    explicit TwInternetLibrary(std::string name = "pnet");
    ~TwInternetLibrary();
    TwInternetLibrary(const TwInternetLibrary&) = delete;
    TwInternetLibrary& operator=(const TwInternetLibrary&) = delete;

    static TwInternetLibrary& Instance();

    // True when the library is loaded with its entry points.
    bool Load();
    // A new session of the library, the caller's; null when the library cannot be loaded.
    std::unique_ptr<INetSession> NewSession();

    bool IsLoaded() const { return library_ != nullptr; }
    // The address in a slot; null before a load or for a missing GetINetConfig.
    void* Entry(size_t slot) const;

  private:
    std::string name_;
    std::unique_ptr<DynamicLibrary> library_;
    std::unique_ptr<std::array<void*, kEntryCount>> entries_;
};
