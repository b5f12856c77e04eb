// The names the setup loader derives from its own path and the temporary base: the loader
// directory, the lock file, the numbered working directories and the temporary base itself.
// Windows path rules throughout ("\" separators, "D:" drives); no file system access here, the
// caller passes what it found.
//
//   kickoff::WorkDirName("C:\\", 26)   // "C:\\pr10.tmp"
//   kickoff::LockFilePath("C:\\")      // "C:\\__loader.tmp"
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kickoff {

// Highest working-directory number: three base-26 digits.
inline constexpr unsigned kMaxWorkDirNumber = 26 * 26 * 26 - 1;

// The loader path up to, not including, its last "\" ("D:" for a loader in a drive root).
std::string LoaderDirectory(std::string_view loaderPath);

// n in base 26 with the digits "0"-"9" and "a"-"p".
std::string Base26(unsigned n);

// base + "\" (unless it ends with "\", "/" or ":") + "pr" + Base26(n) + ".tmp".
std::string WorkDirName(std::string_view tempBase, unsigned n);

// False for the one number whose name is a reserved device name: "prn.tmp" (n = 23) names the
// printer, not a directory, on Windows.
bool WorkDirNumberUsable(unsigned n);

// base + "\__loader.tmp", a drive root "C:\" being cut to "C:" first.
std::string LockFilePath(std::string_view tempBase);

struct TempBaseSources {
    // Value of an environment variable, or none when it is not set.
    std::function<std::optional<std::string>(const char* name)> environment;
    std::function<bool(const std::string& path)> isDirectory;
    // The Windows directory, or none when it cannot be had.
    std::optional<std::string> windowsDirectory;
};

// The first of TMP, TEMP, tmp, temp that is set (at most 260 characters, leading blanks
// removed); when that is no directory, the root of its drive; when that is none either, the
// Windows directory, else "c:\".
std::string PickTempBase(const TempBaseSources& sources);

}  // namespace kickoff
