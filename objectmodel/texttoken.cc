/*
 * Cuts one part out of a separated text by stepping past one separator for each earlier part.
 */
#include "objectmodel/texttoken.h"

void TwGetToken(std::string_view text, std::string& out, uint16_t index, char separator) {
    size_t start = 0;
    for (uint16_t part = 0; part < index; ++part) {
        size_t next = text.find(separator, start);
        if (next == std::string_view::npos) {
            out.clear();
            return;
        }
        start = next + 1;
    }
    // For "a,b,c" and index 1, start is 2 and end 3, giving "b".
    size_t end = text.find(separator, start);
    out = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}
