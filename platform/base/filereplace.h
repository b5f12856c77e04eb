#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

// Replacing a file's contents whole or not at all. The new contents go into a file of their own
// beside the target (named by process, so two writers never share one) and are renamed over it
// only once all of them are written and flushed to disk: a failed write leaves the earlier file
// whole and no part file behind. The new file keeps the earlier one's permissions, and a link is
// followed to the file it points at, so the link stays a link.

// `write` fills the new file and answers false if it could not.
bool ReplaceFileWriting(const std::filesystem::path& target,
                        const std::function<bool(std::FILE*)>& write);

bool ReplaceFileContents(const std::filesystem::path& target, std::span<const uint8_t> bytes);
bool ReplaceFileContents(const std::filesystem::path& target, std::string_view bytes);
