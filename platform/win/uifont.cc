/*
 * Derives fonts by copying one and changing a single property, so the original stays as it was.
 */
#include "platform/win/uifont.h"

#include <algorithm>

UiFont UiFont::Standard() {
    return UiFont();
}

// Adding 50 rounds to the nearest pixel: 130 percent of 12 is (1560 + 50) / 100 = 16.
UiFont UiFont::Scaled(int32_t percent) const {
    return WithHeight(std::max<int32_t>(1, (height_ * percent + 50) / 100));
}

UiFont UiFont::WithHeight(int32_t pixelHeight) const {
    UiFont f = *this;
    f.height_ = std::max<int32_t>(1, pixelHeight);
    return f;
}

UiFont UiFont::WithBold(bool bold) const {
    UiFont f = *this;
    f.bold_ = bold;
    return f;
}

UiFont UiFont::WithItalic(bool italic) const {
    UiFont f = *this;
    f.italic_ = italic;
    return f;
}

UiFont UiFont::WithUnderline(bool underline) const {
    UiFont f = *this;
    f.underline_ = underline;
    return f;
}
