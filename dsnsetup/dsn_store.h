// Where data-source settings are kept. Three routes, settled once per process:
//  - kInstaller: the ODBC installer library ODBCCP32.DLL, when it loads and offers
//    SQLWritePrivateProfileString, SQLGetPrivateProfileString, SQLWriteDSNToIni and
//    SQLRemoveDSNFromIni;
//  - kIniFile: without it on Win32s (or when the platform cannot be asked): ODBC.ini and
//    ODBCINST.ini in the Windows folder;
//  - kRegistry: without it elsewhere: the keys under Software\ODBC\ODBC.INI and ODBCINST.INI.
// Every value written (all routes) is mirrored into the section named after the data source in
// ODBC.ini.
//
//   DsnStore& store = CurrentDsnStore();
//   if (!store.Exists("Sales")) store.Create("Sales", "Vantrel Driver");
//   store.WriteValue("Sales", "DBQ", "C:\\data\\sales.vt1");
#pragma once

#include <string>

namespace dsnsetup {

enum class DsnRoute { kInstaller, kRegistry, kIniFile };

class DsnStore {
  public:
    virtual ~DsnStore() = default;
    virtual DsnRoute Route() const = 0;
    // A value of the data source; empty when the data source or the value is absent.
    virtual std::string ReadValue(const std::string& dsn, const char* value) = 0;
    virtual bool WriteValue(const std::string& dsn, const char* value, const std::string& text) = 0;
    virtual bool DeleteValue(const std::string& dsn, const char* value) = 0;
    // Whether the entries that Create writes are there.
    virtual bool Exists(const std::string& dsn) = 0;
    // Creates the data source for the driver (by its description); fails when the driver is not
    // registered.
    virtual bool Create(const std::string& dsn, const std::string& driver) = 0;
    // Removes the data source; fails when it is not there or cannot be removed.
    virtual bool Remove(const std::string& dsn) = 0;
    // The installer library's own name check, when it offers one; true otherwise.
    virtual bool InstallerAcceptsName(const std::string& /*dsn*/) { return true; }
};

// The store of this process: the installer library is loaded on the first call and stays loaded.
// A test build fixes the route at compile time (DSNCONFIG_FORCED_ROUTE = 2 registry, 3 ini files).
DsnStore& CurrentDsnStore();

}  // namespace dsnsetup
