// The platform's two-character language codes ("01" English (US), "49" German, ...), as texts
// of the schedule's text objects mark language variants of a value ("Description[01]:").
//
//   PlatformLanguageCode(kPlatformSystemLanguage);   // "01"
#pragma once

#include <cstdint>
#include <string>

// The language the system runs in.
inline constexpr uint16_t kPlatformSystemLanguage = 1023;

// The code of a platform language number. The resource modules of this build are English, so
// the system language is English (US), "01"; other numbers name no language ("").
std::string PlatformLanguageCode(uint16_t language);
