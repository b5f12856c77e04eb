// The attribute list of a data-source setup call: zero-terminated texts "keyword=value", ended by
// an empty text. Keywords are matched without regard to case over their whole length including
// "="; unknown keywords are skipped and a later occurrence of a keyword replaces an earlier one.
//
//   DsnAttributes a = ParseDsnAttributes("DSN=Sales\0DBQ=C:\\sales.vt1\0");
//   // a.name == "Sales", a.path == "C:\\sales.vt1", no description
#pragma once

#include <optional>
#include <string>

namespace dsnsetup {

struct DsnAttributes {
    std::optional<std::string> name;         // "DSN="
    std::optional<std::string> path;         // "DBQ="
    std::optional<std::string> description;  // "DSCR="
};

// A null list reads as an empty one.
DsnAttributes ParseDsnAttributes(const char* list);

}  // namespace dsnsetup
