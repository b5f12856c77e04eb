// The stream key: the library setting (an 8-bit text) from which the key of scrambled
// property values (passwords in the calendar file and the options) is derived. Every writer
// and reader of one file, the handheld conduit included, must use the same setting; its
// default is "pvekw".
//
//   TwStreamKey::Set(settings.Value("StreamKey"));   // at start-up, before any record is read
#pragma once

#include <string>
#include <string_view>

class TwStreamKey {
  public:
    static constexpr std::string_view kDefault = "pvekw";

    // The current setting; thread-safe.
    static std::string Get();
    static void Set(std::string_view key);
    // Back to the default.
    static void Reset() { Set(kDefault); }
};
