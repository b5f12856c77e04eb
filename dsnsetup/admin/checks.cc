/*
 * Prints and counts test checks, and reads and changes the registry and reads ini files so that a
 * scenario can compare what was stored with what it expects. Verdicts pass through Check, which
 * writes one line under a lock and raises a process-wide count that main turns into the exit code.
 * The readers return no value when something is absent, and CheckEqual compares that absence like
 * a value, so a scenario can expect it. Ini files are parsed here as plain text.
 */
#include "dsnsetup/admin/checks.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

namespace dsnadmin {
namespace {

std::mutex& PrintLock() {
    static std::mutex lock;
    return lock;
}

// Atomic because FailureCount reads it without taking the print lock.
std::atomic<int>& Failures() {
    static std::atomic<int> failures{0};
    return failures;
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    // Blank text has no first character to keep; without this return, substr would throw for a
    // start of npos.
    if (first == std::string::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

// The quotes keep an empty value, shown as "", apart from an absent one.
std::string Show(const std::optional<std::string>& text) {
    return text ? "\"" + *text + "\"" : "(absent)";
}

}  // namespace

bool Check(bool condition, const std::string& what) {
    std::lock_guard<std::mutex> guard(PrintLock());
    std::printf("%s: %s\n", condition ? "ok" : "FAIL", what.c_str());
    // Flushed while the lock is held, so the line is out even if the process dies in a later step.
    std::fflush(stdout);
    if (!condition) {
        ++Failures();
    }
    return condition;
}

void Note(const std::string& text) {
    std::lock_guard<std::mutex> guard(PrintLock());
    std::printf("-- %s\n", text.c_str());
    std::fflush(stdout);
}

int FailureCount() {
    return Failures();
}

bool CheckEqual(const std::optional<std::string>& actual,
                const std::optional<std::string>& expected, const std::string& what) {
    // Two absent values are equal, while an absent one and an empty string are not.
    const bool same = actual == expected;
    return Check(same, what + (same ? " is " + Show(actual)
                                    : ": expected " + Show(expected) + ", got " + Show(actual)));
}

std::optional<std::string> RegString(HKEY root, const std::string& key, const char* value) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    DWORD type = 0;
    DWORD size = 0;
    std::optional<std::string> result;
    // The first call asks for type and size alone. A value that is not REG_SZ is reported as
    // absent, just like a missing one.
    if (RegQueryValueExA(handle, value, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        // One spare zero byte ends the text even when the value was stored without its terminator.
        std::vector<char> buffer(size + 1, '\0');
        if (RegQueryValueExA(handle, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                             &size) == ERROR_SUCCESS) {
            result = std::string(buffer.data());
        }
    }
    RegCloseKey(handle);
    return result;
}

bool RegKeyExists(HKEY root, const std::string& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(handle);
    return true;
}

// The results are ignored, so deleting a key that does not exist is no error.
void RegDeleteTree(HKEY root, const std::string& key) {
    RegDeleteTreeA(root, key.c_str());
    RegDeleteKeyA(root, key.c_str());
}

void RegDeleteValue(HKEY root, const std::string& key, const char* value) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_SET_VALUE, &handle) == ERROR_SUCCESS) {
        RegDeleteValueA(handle, value);
        RegCloseKey(handle);
    }
}

bool RegSetString(HKEY root, const std::string& key, const char* value, const std::string& text) {
    HKEY handle = nullptr;
    // Creates the key when it is missing and opens it otherwise.
    if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const bool ok =
        RegSetValueExA(handle, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
    RegCloseKey(handle);
    return ok;
}

std::string WindowsFolderFile(const char* name) {
    char folder[MAX_PATH] = {};
    GetWindowsDirectoryA(folder, MAX_PATH);
    return std::string(folder) + "\\" + name;
}

// A small reader of the file's text: "[section]" lines and "key=value" lines.
std::optional<std::string> IniValue(const char* file, const std::string& section,
                                    const std::string& key) {
    std::ifstream in(WindowsFolderFile(file), std::ios::binary);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        // Binary mode leaves the carriage return at the end of a line; Trim takes it off, or the
        // test for ']' would fail.
        line = Trim(line);
        if (!line.empty() && line.front() == '[' && line.back() == ']') {
            // A header both opens and closes: a different section's name sets the flag back to
            // false.
            inSection = SameIgnoringCase(line.substr(1, line.size() - 2), section);
            continue;
        }
        // Split at the first equals sign, so "key=a=b" gives "a=b". The first matching key wins.
        const size_t equals = line.find('=');
        if (inSection && equals != std::string::npos &&
            SameIgnoringCase(Trim(line.substr(0, equals)), key)) {
            return Trim(line.substr(equals + 1));
        }
    }
    return std::nullopt;
}

bool IniSectionExists(const char* file, const std::string& section) {
    std::ifstream in(WindowsFolderFile(file), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        // One character cannot be both '[' and ']', so the line has at least two and size() - 2
        // cannot wrap around.
        if (!line.empty() && line.front() == '[' && line.back() == ']' &&
            SameIgnoringCase(line.substr(1, line.size() - 2), section)) {
            return true;
        }
    }
    return false;
}

}  // namespace dsnadmin
