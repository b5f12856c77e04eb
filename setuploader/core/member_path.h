// Turns a stored member name into path components below the extraction folder, refusing every
// name that could leave it: absolute names, drive letters (any ':'), ".." components and NUL
// bytes. '\' counts as a separator as well as '/', since some writers store it.
//
//   auto parts = kickoff::SafeMemberPath("docs/readme.txt");  // {"docs", "readme.txt"}
//   kickoff::SafeMemberPath("../evil");                       // nullopt
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kickoff {

std::optional<std::vector<std::string>> SafeMemberPath(std::string_view name);

// A plain file name: not empty, no separator, no ':', not "." or "..".
bool IsPlainFileName(std::string_view name);

// DOS-style wildcard match, ASCII case-insensitive: '*' any run, '?' one character; "*.*"
// matches every name, as it does on Windows.
bool MatchesPattern(std::string_view pattern, std::string_view name);

}  // namespace kickoff
