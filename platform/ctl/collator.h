// TextCollator: the one process-wide collating comparison of texts, backed by ICU with the
// root locale, so that every process (client, server, conduit) orders texts alike whatever
// its environment. Also the locale-independent case folding used for case-blind equality and
// containment.
//
//   const TextCollator& c = TextCollator::Get();
//   c.Compare(u"apple", u"Banana", /*ignoreCase=*/false);   // < 0
//   c.Compare(u"ROOM", u"room", /*ignoreCase=*/true);       // 0
//   TextCollator::FoldCase(u"Straße") == TextCollator::FoldCase(u"STRASSE");   // true
#pragma once

#include <memory>
#include <string>
#include <string_view>

class TextCollator {
  public:
    static const TextCollator& Get();

    // <0, 0 or >0 as `a` sorts before, equal to or after `b`. Thread-safe.
    int Compare(std::u16string_view a, std::u16string_view b, bool ignoreCase) const;
    // Full Unicode case folding.
    static std::u16string FoldCase(std::u16string_view text);

    ~TextCollator();

  private:
    TextCollator();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
