// The route through the ODBC installer library. Its functions are looked up at run time so the
// library also works where the installer is missing or too old.
#include <vector>

#include "dsnsetup/store_parts.h"

namespace dsnsetup {
namespace {

using WritePrivateProfileFn = BOOL(WINAPI*)(LPCSTR, LPCSTR, LPCSTR, LPCSTR);
using GetPrivateProfileFn = int(WINAPI*)(LPCSTR, LPCSTR, LPCSTR, LPSTR, int, LPCSTR);
using WriteDsnToIniFn = BOOL(WINAPI*)(LPCSTR, LPCSTR);
using RemoveDsnFromIniFn = BOOL(WINAPI*)(LPCSTR);
using ValidDsnFn = BOOL(WINAPI*)(LPCSTR);

template <typename Fn>
Fn Lookup(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

class InstallerStore : public DsnStore {
  public:
    // Takes ownership of the loaded library and keeps it for the life of the process.
    explicit InstallerStore(HMODULE module)
        : write_(Lookup<WritePrivateProfileFn>(module, "SQLWritePrivateProfileString")),
          get_(Lookup<GetPrivateProfileFn>(module, "SQLGetPrivateProfileString")),
          writeDsn_(Lookup<WriteDsnToIniFn>(module, "SQLWriteDSNToIni")),
          removeDsn_(Lookup<RemoveDsnFromIniFn>(module, "SQLRemoveDSNFromIni")),
          valid_(Lookup<ValidDsnFn>(module, "SQLValidDSN")) {}

    bool Complete() const {
        return write_ != nullptr && get_ != nullptr && writeDsn_ != nullptr &&
               removeDsn_ != nullptr;
    }

    DsnRoute Route() const override { return DsnRoute::kInstaller; }

    std::string ReadValue(const std::string& dsn, const char* value) override {
        return Get(dsn.c_str(), value);
    }

    bool WriteValue(const std::string& dsn, const char* value, const std::string& text) override {
        return write_(dsn.c_str(), value, text.c_str(), kOdbcIni) &&
               WriteFileMirror(dsn, value, text);
    }

    bool DeleteValue(const std::string& dsn, const char* value) override {
        return RegistryDeleteValue(dsn, value);
    }

    // The installer may keep a data source in another hive than the one it reads values from
    // (Wine puts a new one in the local machine's hive and its values in the current user's when
    // no configuration mode is set), so the registry is asked as well.
    bool Exists(const std::string& dsn) override {
        return !Get(dsn.c_str(), "Driver").empty() ||
               !Get("ODBC Data Sources", dsn.c_str()).empty() || RegistryHasDsn(dsn);
    }

    bool Create(const std::string& dsn, const std::string& driver) override {
        if (RegistryDriverPath(driver).empty()) {
            return false;
        }
        return writeDsn_(dsn.c_str(), driver.c_str()) != FALSE;
    }

    // The installer reports success also for a data source that is not there, so presence is
    // checked before and after; what it leaves in the other hive goes as well.
    bool Remove(const std::string& dsn) override {
        if (!Exists(dsn) || !removeDsn_(dsn.c_str())) {
            return false;
        }
        RemoveRegistryTraces(dsn);
        RemoveFileEntries(dsn);
        return !Exists(dsn);
    }

    bool InstallerAcceptsName(const std::string& dsn) override {
        return valid_ == nullptr || valid_(dsn.c_str()) != FALSE;
    }

  private:
    std::string Get(const char* section, const char* entry) {
        std::vector<char> buffer(1024, '\0');
        get_(section, entry, "", buffer.data(), static_cast<int>(buffer.size()), kOdbcIni);
        buffer.back() = '\0';
        return std::string(buffer.data());
    }

    WritePrivateProfileFn write_;
    GetPrivateProfileFn get_;
    WriteDsnToIniFn writeDsn_;
    RemoveDsnFromIniFn removeDsn_;
    ValidDsnFn valid_;
};

}  // namespace

std::unique_ptr<DsnStore> MakeInstallerStore() {
    HMODULE module = LoadLibraryA("ODBCCP32.DLL");
    if (module == nullptr) {
        return nullptr;
    }
    auto store = std::make_unique<InstallerStore>(module);
    if (!store->Complete()) {
        FreeLibrary(module);
        return nullptr;
    }
    return store;
}

}  // namespace dsnsetup
