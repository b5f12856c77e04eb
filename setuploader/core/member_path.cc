/*
 * Checks and splits member names and matches names against wildcards, using only the text and
 * never the file system.
 */
#include "setuploader/core/member_path.h"

namespace kickoff {
namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Remembers only the latest star. On a mismatch that star takes one more character and matching
// resumes after it: for "*ab" against "aab", the star first takes nothing, fails at the second
// "a", then takes one "a" and matches.
bool Match(std::string_view p, std::string_view s) {
    size_t pi = 0, si = 0, starP = std::string_view::npos, starS = 0;
    while (si < s.size()) {
        if (pi < p.size() && p[pi] == '*') {
            starP = pi++;
            starS = si;
        } else if (pi < p.size() && (p[pi] == '?' || Lower(p[pi]) == Lower(s[si]))) {
            ++pi;
            ++si;
        } else if (starP != std::string_view::npos) {
            pi = starP + 1;
            si = ++starS;
        } else {
            return false;
        }
    }
    // Trailing stars may match nothing, so they are skipped once the name is used up.
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

}  // namespace

std::optional<std::vector<std::string>> SafeMemberPath(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\')
        return std::nullopt;
    std::vector<std::string> parts;
    std::string current;
    // Ends one component. Empty and "." components are dropped, so "a//./b" gives {"a", "b"},
    // while ".." refuses the whole name.
    auto finish = [&]() -> bool {
        if (current == "..")
            return false;
        if (!current.empty() && current != ".")
            parts.push_back(current);
        current.clear();
        return true;
    };
    for (char c : name) {
        if (c == '\0' || c == ':')
            return std::nullopt;
        if (c == '/' || c == '\\') {
            if (!finish())
                return std::nullopt;
        } else {
            current.push_back(c);
        }
    }
    // The last component has no separator after it and is finished here. A name such as "." leaves
    // no parts and is refused.
    if (!finish() || parts.empty())
        return std::nullopt;
    return parts;
}

bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == ':' || c == '\0')
            return false;
    return true;
}

bool MatchesPattern(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*")
        return true;
    return Match(pattern, name);
}

}  // namespace kickoff
