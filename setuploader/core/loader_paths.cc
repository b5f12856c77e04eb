/*
 * Builds the loader's temporary names by string work alone, asking about the environment and
 * directories through the callbacks in TempBaseSources. PickTempBase supplies a base of the kind
 * that WorkDirName and LockFilePath extend.
 */
#include "setuploader/core/loader_paths.h"

namespace kickoff {
namespace {
constexpr size_t kMaxEnvValue = 260;
}

std::string LoaderDirectory(std::string_view loaderPath) {
    size_t cut = loaderPath.rfind('\\');
    if (cut == std::string_view::npos)
        return std::string();
    return std::string(loaderPath.substr(0, cut));
}

// Prepends remainders, lowest digit first: 26 gives "0", then "1", so "10". The do loop makes 0
// yield "0" rather than an empty string.
std::string Base26(unsigned n) {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnop";
    std::string digits;
    do {
        digits.insert(digits.begin(), kDigits[n % 26]);
        n /= 26;
    } while (n != 0);
    return digits;
}

std::string WorkDirName(std::string_view tempBase, unsigned n) {
    std::string name(tempBase);
    if (name.empty() || (name.back() != '\\' && name.back() != '/' && name.back() != ':'))
        name += '\\';
    return name + "pr" + Base26(n) + ".tmp";
}

bool WorkDirNumberUsable(unsigned n) {
    return Base26(n) != "n";
}

std::string LockFilePath(std::string_view tempBase) {
    std::string base(tempBase);
    if (base.size() == 3)
        base.resize(2);
    return base + "\\__loader.tmp";
}

std::string PickTempBase(const TempBaseSources& sources) {
    std::optional<std::string> value;
    // The first variable that is set ends the search, even if its value is empty or unusable.
    for (const char* name : {"TMP", "TEMP", "tmp", "temp"}) {
        value = sources.environment(name);
        if (value)
            break;
    }
    if (value) {
        std::string base = value->substr(0, kMaxEnvValue);
        size_t first = base.find_first_not_of(' ');
        base.erase(0, first == std::string::npos ? base.size() : first);
        // Falls back to the first letter's drive root: "D:\gone" becomes "D:\", which is tested
        // again below.
        if (!base.empty() && !sources.isDirectory(base))
            base = base.substr(0, 1) + ":\\";
        if (!base.empty() && sources.isDirectory(base))
            return base;
    }
    return sources.windowsDirectory.value_or("c:\\");
}

}  // namespace kickoff
