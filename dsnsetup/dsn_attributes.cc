/*
 * Walks the list entry by entry and stores the text after each known keyword in the matching
 * optional field, chosen through a table of member pointers.
 */
#include "dsnsetup/dsn_attributes.h"

#include <cstring>
#include <string_view>

namespace dsnsetup {
namespace {

bool StartsWithKeyword(std::string_view text, std::string_view keyword) {
    if (text.size() < keyword.size()) {
        return false;
    }
    // Only the text is raised to upper case, and only a to z, so keywords in the table must be
    // upper case.
    for (size_t i = 0; i < keyword.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (c != keyword[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

DsnAttributes ParseDsnAttributes(const char* list) {
    DsnAttributes result;
    if (list == nullptr) {
        return result;
    }
    struct Keyword {
        std::string_view text;
        std::optional<std::string> DsnAttributes::*field;
    };
    static constexpr Keyword kKeywords[] = {
        {"DSN=", &DsnAttributes::name},
        {"DBQ=", &DsnAttributes::path},
        {"DSCR=", &DsnAttributes::description},
    };
    // Each step skips an entry and its zero: "DSN=A" advances by 6. The list must therefore end
    // with an additional zero.
    for (const char* p = list; *p != '\0'; p += std::strlen(p) + 1) {
        std::string_view entry(p);
        for (const Keyword& k : kKeywords) {
            if (StartsWithKeyword(entry, k.text)) {
                // "DSN=" alone gives a present but empty value, unlike a missing keyword.
                result.*k.field = std::string(entry.substr(k.text.size()));
                break;
            }
        }
    }
    return result;
}

}  // namespace dsnsetup
