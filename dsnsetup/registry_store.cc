// The route without the installer library on Windows versions with a registry.
#include "dsnsetup/store_parts.h"

namespace dsnsetup {
namespace {

class RegistryStore : public DsnStore {
  public:
    DsnRoute Route() const override { return DsnRoute::kRegistry; }

    std::string ReadValue(const std::string& dsn, const char* value) override {
        return RegistryReadValue(dsn, value);
    }

    bool WriteValue(const std::string& dsn, const char* value, const std::string& text) override {
        // The registry comes first, and ODBC.ini is touched only once it has accepted the value.
        // RegistryWriteValue opens the key without creating it, so Create has to come before the
        // first write.
        return RegistryWriteValue(dsn, value, text) && WriteFileMirror(dsn, value, text);
    }

    bool DeleteValue(const std::string& dsn, const char* value) override {
        return RegistryDeleteValue(dsn, value);
    }

    bool Exists(const std::string& dsn) override {
        // A key that opens in the current user's hive hides one in the local machine's, even when
        // it has no "Driver" value.
        return !RegistryReadValue(dsn, "Driver").empty();
    }

    bool Create(const std::string& dsn, const std::string& driver) override {
        const std::string driverPath = RegistryDriverPath(driver);
        if (driverPath.empty()) {
            return false;
        }
        const std::string path = kDsnKeyPrefix + dsn;
        RegKey key;
        // An existing key is opened rather than refused, so creating a data source again rewrites
        // "Driver" and keeps its other values.
        if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            key.out(), nullptr) != ERROR_SUCCESS ||
            !SetString(key.get(), "Driver", driverPath)) {
            return false;
        }
        RegKey sources;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kDataSourcesKey, 0, nullptr, 0, KEY_SET_VALUE,
                            nullptr, sources.out(), nullptr) != ERROR_SUCCESS ||
            !SetString(sources.get(), dsn.c_str(), driver)) {
            return false;
        }
        return WriteFileEntries(dsn, driver, driverPath);
    }

    bool Remove(const std::string& dsn) override {
        HKEY hive = nullptr;
        {
            // Only the hive is wanted here. The inner scope closes the key before it is deleted by
            // path.
            RegKey key;
            if (!OpenDsnKey(dsn, KEY_READ, key, &hive)) {
                return false;
            }
        }
        const std::string path = kDsnKeyPrefix + dsn;
        if (RegDeleteKeyA(hive, path.c_str()) != ERROR_SUCCESS) {
            return false;
        }
        // What creating the data source wrote besides its key goes with it.
        RegKey sources;
        // A failure from here on does not change the result: the key that Exists reads is already
        // gone.
        if (RegOpenKeyExA(hive, kDataSourcesKey, 0, KEY_SET_VALUE, sources.out()) ==
            ERROR_SUCCESS) {
            RegDeleteValueA(sources.get(), dsn.c_str());
        }
        RemoveFileEntries(dsn);
        return true;
    }

  private:
    static bool SetString(HKEY key, const char* value, const std::string& text) {
        // REG_SZ data includes its terminating zero, hence the extra byte: "Sales" is stored as 6
        // bytes.
        return RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
    }
};

}  // namespace

std::unique_ptr<DsnStore> MakeRegistryStore() {
    return std::make_unique<RegistryStore>();
}

}  // namespace dsnsetup
