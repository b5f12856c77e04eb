/*
 * Classifies a name by the first rule it breaks and turns that result into the user's message;
 * nothing here keeps state.
 */
#include "dsnsetup/dsn_name.h"

namespace dsnsetup {

DsnNameCheck CheckDsnName(std::string_view name) {
    if (name.empty()) {
        return DsnNameCheck::kBlank;
    }
    // Length is tested before characters, so 33 characters including "[" report kTooLong.
    if (name.size() > kMaxNameLength) {
        return DsnNameCheck::kTooLong;
    }
    if (name.find_first_of("[]{}(),;?*=!@\\") != std::string_view::npos) {
        return DsnNameCheck::kIllegalCharacter;
    }
    return DsnNameCheck::kValid;
}

bool NameLooksLikePath(std::string_view name) {
    // The search starts at index 1: "C:" counts as a path, "\sales" does not.
    return name.size() > 1 && name.find_first_of("\\:", 1) != std::string_view::npos;
}

const char* DsnNameProblemText(DsnNameCheck check) {
    switch (check) {
        case DsnNameCheck::kValid:
            return "";
        case DsnNameCheck::kBlank:
            return "Data Source Name cannot be blank";
        case DsnNameCheck::kTooLong:
            return "Data Source Name is longer than 32 characters";
        case DsnNameCheck::kIllegalCharacter:
            return "Illegal character in Data Source Name";
    }
    return "";
}

}  // namespace dsnsetup
