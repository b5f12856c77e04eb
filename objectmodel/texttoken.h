// TwGetToken: part number `index` (from 0) of an 8-bit text cut at `separator`. The whole text
// is part 0 when the separator does not occur; an index past the last part gives "".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

void TwGetToken(std::string_view text, std::string& out, uint16_t index, char separator);
