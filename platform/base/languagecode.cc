/*
 * Picks the code by a single comparison, without a table.
 */
#include "platform/base/languagecode.h"

std::string PlatformLanguageCode(uint16_t language) {
    return language == kPlatformSystemLanguage ? "01" : "";
}
