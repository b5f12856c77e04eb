// Checks of the test administrator: each prints what it checked, failures are counted, and
// readers for what the setup library really left in the registry and in ODBC.ini/ODBCINST.ini.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace dsnadmin {

// Prints "ok: what" or "FAIL: what"; safe from any thread. Returns the condition.
bool Check(bool condition, const std::string& what);
void Note(const std::string& text);
int FailureCount();

// Compares and prints both sides on failure.
bool CheckEqual(const std::optional<std::string>& actual,
                const std::optional<std::string>& expected, const std::string& what);

std::optional<std::string> RegString(HKEY root, const std::string& key, const char* value);
bool RegKeyExists(HKEY root, const std::string& key);
void RegDeleteTree(HKEY root, const std::string& key);
void RegDeleteValue(HKEY root, const std::string& key, const char* value);
bool RegSetString(HKEY root, const std::string& key, const char* value, const std::string& text);

// The ini file in the Windows folder, read as the bytes on disk.
std::string WindowsFolderFile(const char* name);
std::optional<std::string> IniValue(const char* file, const std::string& section,
                                    const std::string& key);
bool IniSectionExists(const char* file, const std::string& section);

inline const std::string kDsnKey = "Software\\ODBC\\ODBC.INI\\";
inline const std::string kSourcesKey = "Software\\ODBC\\ODBC.INI\\ODBC Data Sources";

}  // namespace dsnadmin
