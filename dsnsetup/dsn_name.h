// Data-source names and the field limits of the setup dialog. A name becomes a registry key
// below Software\ODBC\ODBC.INI and a section of ODBC.ini, so it is checked by the ODBC rules
// before anything is stored under it: 1 to 32 characters, none of []{}(),;?*=!@\ .
//
//   if (CheckDsnName(name) != DsnNameCheck::kValid) { refuse(); }
#pragma once

#include <cstddef>
#include <string_view>

namespace dsnsetup {

inline constexpr std::size_t kMaxNameLength = 32;
inline constexpr std::size_t kMaxPathLength = 120;
inline constexpr std::size_t kMaxDescriptionLength = 120;

enum class DsnNameCheck { kValid, kBlank, kTooLong, kIllegalCharacter };

DsnNameCheck CheckDsnName(std::string_view name);

// True when the name holds "\" or ":" after its first character, i.e. it was a file path given
// in place of a name.
bool NameLooksLikePath(std::string_view name);

// The text the user is shown when a name is refused (empty for a valid name).
const char* DsnNameProblemText(DsnNameCheck check);

}  // namespace dsnsetup
