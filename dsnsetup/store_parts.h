// Helpers shared by the three stores: the registry keys of a data source, the driver lookups and
// the ODBC.ini file entries.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "dsnsetup/dsn_store.h"

namespace dsnsetup {

inline constexpr char kOdbcIni[] = "ODBC.ini";
inline constexpr char kOdbcInstIni[] = "ODBCINST.ini";
inline constexpr char kDsnKeyPrefix[] = "Software\\ODBC\\ODBC.INI\\";
inline constexpr char kDataSourcesKey[] = "Software\\ODBC\\ODBC.INI\\ODBC Data Sources";
inline constexpr char kFileDataSources[] = "ODBC 32 bit Data Sources";

// Closes a registry key when it goes out of scope.
class RegKey {
  public:
    RegKey() = default;
    explicit RegKey(HKEY key) : key_(key) {}
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    ~RegKey() {
        if (key_ != nullptr) {
            RegCloseKey(key_);
        }
    }
    HKEY get() const { return key_; }
    HKEY* out() { return &key_; }
    explicit operator bool() const { return key_ != nullptr; }

  private:
    HKEY key_ = nullptr;
};

// Opens the data source's key in the current user's hive, else in the local machine's. Sets
// *hive to the hive it opened in when hive is given.
bool OpenDsnKey(const std::string& dsn, REGSAM access, RegKey& key, HKEY* hive = nullptr);

// A string value of an open key; empty when absent or not a string.
std::string QueryString(HKEY key, const char* value);

std::string RegistryReadValue(const std::string& dsn, const char* value);
bool RegistryWriteValue(const std::string& dsn, const char* value, const std::string& text);
bool RegistryDeleteValue(const std::string& dsn, const char* value);

// Whether a hive holds the data source: its key with a "Driver" value, or its line in
// "ODBC Data Sources".
bool RegistryHasDsn(const std::string& dsn);
// Deletes the data source's key and its "ODBC Data Sources" line in both hives.
void RemoveRegistryTraces(const std::string& dsn);

// "Driver" of Software\ODBC\ODBCINST.INI\<driver> in the local machine's hive; empty if absent.
std::string RegistryDriverPath(const std::string& driver);

bool WriteFileMirror(const std::string& dsn, const char* value, const std::string& text);
// The ODBC.ini entries of a new data source: its line in "ODBC 32 bit Data Sources" and Driver32.
bool WriteFileEntries(const std::string& dsn, const std::string& driver,
                      const std::string& driverPath);
// Drops the data source's section and its line in "ODBC 32 bit Data Sources" from ODBC.ini.
void RemoveFileEntries(const std::string& dsn);

std::unique_ptr<DsnStore> MakeRegistryStore();
std::unique_ptr<DsnStore> MakeIniFileStore();
// Null when the installer library does not load or lacks one of the four functions.
std::unique_ptr<DsnStore> MakeInstallerStore();

}  // namespace dsnsetup
