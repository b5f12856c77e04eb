/*
 * Does the registry and ODBC.ini work that the stores are assembled from. Reading, writing and
 * deleting a single value go through OpenDsnKey and so act on one hive, the first where the key
 * opens, while RegistryHasDsn and RemoveRegistryTraces go through both. The file functions use the
 * Windows profile calls, in which a null text or entry means deletion. Failures reach the caller
 * as false or an empty string, without the Windows error code.
 */
#include "dsnsetup/store_parts.h"

#include <vector>

namespace dsnsetup {

bool OpenDsnKey(const std::string& dsn, REGSAM access, RegKey& key, HKEY* hive) {
    const std::string path = kDsnKeyPrefix + dsn;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        // The requested access takes part in the choice: a key that exists but refuses it is
        // passed over, and the next hive is tried.
        if (RegOpenKeyExA(root, path.c_str(), 0, access, key.out()) == ERROR_SUCCESS) {
            if (hive != nullptr) {
                *hive = root;
            }
            return true;
        }
        *key.out() = nullptr;
    }
    return false;
}

std::string QueryString(HKEY key, const char* value) {
    DWORD type = 0;
    DWORD size = 0;
    // The first query fetches only type and size, so the buffer can be made to fit before the
    // second fetches the data.
    if (RegQueryValueExA(key, value, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0) {
        return {};
    }
    // Registry strings may be stored without a terminating zero; the extra byte supplies one.
    // REG_EXPAND_SZ text is returned with its variables unexpanded.
    std::vector<char> buffer(size + 1, '\0');
    if (RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                         &size) != ERROR_SUCCESS) {
        return {};
    }
    return std::string(buffer.data());
}

std::string RegistryReadValue(const std::string& dsn, const char* value) {
    RegKey key;
    if (!OpenDsnKey(dsn, KEY_READ, key)) {
        return {};
    }
    return QueryString(key.get(), value);
}

bool RegistryWriteValue(const std::string& dsn, const char* value, const std::string& text) {
    RegKey key;
    if (!OpenDsnKey(dsn, KEY_SET_VALUE, key)) {
        return false;
    }
    return RegSetValueExA(key.get(), value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

bool RegistryDeleteValue(const std::string& dsn, const char* value) {
    RegKey key;
    if (!OpenDsnKey(dsn, KEY_SET_VALUE, key)) {
        return false;
    }
    // A value that is not there counts as a failure, like a key that does not open.
    return RegDeleteValueA(key.get(), value) == ERROR_SUCCESS;
}

bool RegistryHasDsn(const std::string& dsn) {
    // Each hive is examined by itself, so a current user's key without "Driver" does not hide a
    // complete data source in the local machine's.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        RegKey key;
        if (RegOpenKeyExA(root, (kDsnKeyPrefix + dsn).c_str(), 0, KEY_READ, key.out()) ==
                ERROR_SUCCESS &&
            !QueryString(key.get(), "Driver").empty()) {
            return true;
        }
        RegKey sources;
        if (RegOpenKeyExA(root, kDataSourcesKey, 0, KEY_READ, sources.out()) == ERROR_SUCCESS &&
            RegQueryValueExA(sources.get(), dsn.c_str(), nullptr, nullptr, nullptr, nullptr) ==
                ERROR_SUCCESS) {
            return true;
        }
    }
    return false;
}

void RemoveRegistryTraces(const std::string& dsn) {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        // Results are ignored because either hive may hold nothing to delete. A caller that must
        // know the outcome checks afterwards, as the installer route does with Exists.
        RegDeleteKeyA(root, (kDsnKeyPrefix + dsn).c_str());
        RegKey sources;
        if (RegOpenKeyExA(root, kDataSourcesKey, 0, KEY_SET_VALUE, sources.out()) ==
            ERROR_SUCCESS) {
            RegDeleteValueA(sources.get(), dsn.c_str());
        }
    }
}

std::string RegistryDriverPath(const std::string& driver) {
    const std::string path = "Software\\ODBC\\ODBCINST.INI\\" + driver;
    RegKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS) {
        return {};
    }
    return QueryString(key.get(), "Driver");
}

bool WriteFileMirror(const std::string& dsn, const char* value, const std::string& text) {
    return WritePrivateProfileStringA(dsn.c_str(), value, text.c_str(), kOdbcIni) != FALSE;
}

bool WriteFileEntries(const std::string& dsn, const std::string& driver,
                      const std::string& driverPath) {
    // For "Sales" the line reads "Sales=Vantrel Driver (32 bit)". The ini-file route looks the
    // driver up under the same suffix, so the two must stay alike.
    const std::string line = driver + " (32 bit)";
    return WritePrivateProfileStringA(kFileDataSources, dsn.c_str(), line.c_str(), kOdbcIni) &&
           WritePrivateProfileStringA(dsn.c_str(), "Driver32", driverPath.c_str(), kOdbcIni);
}

void RemoveFileEntries(const std::string& dsn) {
    WritePrivateProfileStringA(kFileDataSources, dsn.c_str(), nullptr, kOdbcIni);
    // With a null entry the whole section goes, including the values mirrored into it.
    WritePrivateProfileStringA(dsn.c_str(), nullptr, nullptr, kOdbcIni);
}

}  // namespace dsnsetup
