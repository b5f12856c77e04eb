#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

// Writes `bytes` beside `target` and moves them over it, so a failed write leaves the earlier
// file whole and no half file behind.
inline bool ReplaceFileWith(const std::filesystem::path& target, const std::string& bytes) {
    std::filesystem::path part = target;
    part += ".part";
    bool ok = false;
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        ok = out && out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) &&
             out.flush();
    }
    std::error_code error;
    if (ok)
        std::filesystem::rename(part, target, error);
    if (!ok || error) {
        std::error_code ignored;
        std::filesystem::remove(part, ignored);
        return false;
    }
    return true;
}
