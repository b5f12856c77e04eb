#include "dialogkit/twhelpidregistry.h"

#include <fstream>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace {

constexpr char kHidFile[] = "twhelp.hid";

std::filesystem::path& ConfigDirectoryStore() {
    static std::filesystem::path directory;
    return directory;
}

// A decimal id from 1 to 65535; nothing for anything else.
std::optional<uint16_t> ParseId(std::string_view text) {
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value == 0 || value > 0xffff)
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

// A key with a blank or a line break would be read back from the registry file as another key
// (or none), and could take over the id of that key.
bool IsStorableKey(const ZepString& key) {
    return !key.IsEmpty() && key.View().find_first_of(u" \n") == std::u16string_view::npos;
}

ZepString Text(std::string_view bytes) {
    return ZepString(bytes, kTextEncodingUtf8);
}

}  // namespace

TwHelpIdRegistry& TwHelpIdRegistry::Instance() {
    static TwHelpIdRegistry registry(false, ConfigDirectory());
    return registry;
}

void TwHelpIdRegistry::SetConfigDirectory(std::filesystem::path directory) {
    ConfigDirectoryStore() = std::move(directory);
}

std::filesystem::path TwHelpIdRegistry::ConfigDirectory() {
    return ConfigDirectoryStore();
}

TwHelpIdRegistry::TwHelpIdRegistry(bool generation, const std::filesystem::path& directory)
    : path_(directory / kHidFile) {
    entries_.reserve(100);
    if (generation)
        path_.replace_extension("all");
    std::error_code error;
    if (!std::filesystem::is_regular_file(path_, error))
        return;
    std::ifstream in(path_, std::ios::binary);
    if (in)
        ReadFile(in);
}

uint16_t TwHelpIdRegistry::Lookup(const ZepString& key) const {
    const TwHelpIdEntry* entry = Find(key);
    return entry ? entry->id : 0;
}

const TwHelpIdEntry* TwHelpIdRegistry::Find(const ZepString& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second];
}

void TwHelpIdRegistry::AddKey(const ZepString& key, bool seen) {
    if (!IsStorableKey(key))
        return;
    if (auto it = index_.find(key); it != index_.end()) {
        entries_[it->second].seen = seen;
        return;
    }
    AddEntry(key, NextFreeId(), seen);
}

void TwHelpIdRegistry::AddEntry(const ZepString& key, uint16_t id, bool seen) {
    used_.insert(id);
    if (!IsStorableKey(key) || index_.contains(key))
        return;
    index_.emplace(key, entries_.size());
    entries_.push_back(TwHelpIdEntry{key, id, seen});
}

uint16_t TwHelpIdRegistry::NextFreeId() {
    for (int pass = 0; pass < 2; ++pass) {
        while (next_ < kEndId && used_.contains(next_))
            ++next_;
        if (next_ < kEndId)
            return next_;
        next_ = kFirstId;
    }
    return kFirstId;
}

void TwHelpIdRegistry::ReadFile(std::istream& in) {
    std::string line;
    while (std::getline(in, line)) {
        std::string_view text(line);
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        const size_t blank = text.find(' ');
        if (blank == 0 || blank == std::string_view::npos)
            continue;
        std::string_view idText = text.substr(blank + 1);
        idText = idText.substr(0, idText.find(' '));
        auto id = ParseId(idText);
        if (!id)
            continue;
        AddEntry(Text(text.substr(0, blank)), *id, false);
    }
}

void TwHelpIdRegistry::ReadAddFile(std::istream& in) {
    std::string line;
    while (std::getline(in, line)) {
        std::erase(line, '\r');
        std::erase(line, '\n');
        AddKey(Text(line), true);
    }
}

void TwHelpIdRegistry::WriteFile(std::ostream& out, bool seenOnly) const {
    for (const TwHelpIdEntry& entry : entries_) {
        if (seenOnly && !entry.seen)
            continue;
        out << entry.key.ToUtf8() << ' ' << entry.id << '\n';
    }
}

// Written beside the target and renamed over it, so a failed run never leaves half a file.
bool TwHelpIdRegistry::WriteFileAt(const std::filesystem::path& path, bool seenOnly) const {
    std::filesystem::path temporary = path;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        WriteFile(out, seenOnly);
        out.flush();
        if (!out) {
            out.close();
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

void TwHelpIdRegistry::Clear() {
    entries_.clear();
    index_.clear();
    used_.clear();
    next_ = kFirstId;
}

extern "C" uint16_t GetHelpId(const char* key) {
    if (!key)
        return 0;
    try {
        return TwHelpIdRegistry::Instance().Lookup(Text(key));
    } catch (...) {
        return 0;
    }
}
