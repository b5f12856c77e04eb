// TextSearch: a regular-expression search over UTF-8 text, backed by RE2. Matching runs in time
// linear in the text, so a pattern that arrives from a remote client cannot hang the process;
// a pattern that does not compile (or needs more memory than the bound) makes an invalid search
// that finds nothing.
//
//   TextSearch search("^room", /*ignoreCase=*/true);
//   search.FindAnywhere("Meeting room");   // false
//   search.MatchesWhole("Room");           // true
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

class TextSearch {
  public:
    TextSearch(std::string_view pattern, bool ignoreCase);
    ~TextSearch();
    TextSearch(TextSearch&&) noexcept;
    TextSearch& operator=(TextSearch&&) noexcept;

    bool IsValid() const;
    // A match anywhere in `text`.
    bool FindAnywhere(std::string_view text) const;
    // A match that begins at the first character of `text` and ends at its last.
    bool MatchesWhole(std::string_view text) const;

    // `text` with every character that has a meaning in a pattern escaped, so that it matches
    // only itself.
    static std::string Quote(std::string_view text);

  private:
    std::unique_ptr<re2::RE2> re_;
};
