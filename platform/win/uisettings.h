// UiSettings: the application's style settings that windows read at paint time (the colours
// of faces, edges, selections and text) and the input settings (double-click time). The
// defaults are fixed, not taken from the desktop theme, so drawings are reproducible.
#pragma once

#include <cstdint>

#include "platform/win/uifont.h"
#include "platform/win/uitypes.h"

struct UiSettings {
    UiColor face{212, 208, 200};
    UiColor light{255, 255, 255};
    UiColor shadow{128, 128, 128};
    UiColor dark{64, 64, 64};
    UiColor highlight{10, 36, 106};
    UiColor highlightText{255, 255, 255};
    UiColor window{255, 255, 255};
    UiColor windowText{0, 0, 0};
    UiColor buttonText{0, 0, 0};
    UiFont appFont = UiFont::Standard();
    UiFont dialogFont = UiFont::Standard();
    uint32_t doubleClickTime = 500;  // milliseconds
    int32_t dragDistance = 4;        // pixels the mouse moves before a drag starts
};
