// The route for Win32s without the installer library: the initialization files alone.
#include <vector>

#include "dsnsetup/store_parts.h"

namespace dsnsetup {
namespace {

// An absent entry and an empty one both come back as "", because "" is the default passed to
// Windows. A value is cut at 1023 characters, the buffer less its terminating zero.
std::string ReadProfile(const char* section, const char* entry, const char* file) {
    std::vector<char> buffer(1024, '\0');
    GetPrivateProfileStringA(section, entry, "", buffer.data(), static_cast<DWORD>(buffer.size()),
                             file);
    return std::string(buffer.data());
}

class IniFileStore : public DsnStore {
  public:
    DsnRoute Route() const override { return DsnRoute::kIniFile; }

    std::string ReadValue(const std::string& dsn, const char* value) override {
        return ReadProfile(dsn.c_str(), value, kOdbcIni);
    }

    bool WriteValue(const std::string& dsn, const char* value, const std::string& text) override {
        return WriteFileMirror(dsn, value, text);
    }

    bool DeleteValue(const std::string& dsn, const char* value) override {
        return WritePrivateProfileStringA(dsn.c_str(), value, nullptr, kOdbcIni) != FALSE;
    }

    // Only the line under kFileDataSources counts; a section holding values without that line is
    // not taken for a data source.
    bool Exists(const std::string& dsn) override {
        return !ReadProfile(kFileDataSources, dsn.c_str(), kOdbcIni).empty();
    }

    bool Create(const std::string& dsn, const std::string& driver) override {
        // The driver's section carries the suffix too: "Vantrel Driver" is looked up as "Vantrel
        // Driver (32 bit)". Nothing is written before the driver's path is found.
        const std::string section = driver + " (32 bit)";
        const std::string driverPath = ReadProfile(section.c_str(), "Driver", kOdbcInstIni);
        if (driverPath.empty()) {
            return false;
        }
        return WriteFileEntries(dsn, driver, driverPath);
    }

    bool Remove(const std::string& dsn) override {
        if (!Exists(dsn)) {
            return false;
        }
        // RemoveFileEntries reports no result, so the line is looked up again to learn whether it
        // went.
        RemoveFileEntries(dsn);
        return !Exists(dsn);
    }
};

}  // namespace

std::unique_ptr<DsnStore> MakeIniFileStore() {
    return std::make_unique<IniFileStore>();
}

}  // namespace dsnsetup
