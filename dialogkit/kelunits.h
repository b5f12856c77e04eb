// Dialog geometry helpers. Resource records give sizes in dialog logical units (map mode 12:
// a horizontal unit is a quarter of the dialog font's average character width, a vertical unit
// an eighth of its line height); controls hold pixels. All conversions share one virtual
// device, made on first use and kept for the life of the process.
//
//   int32_t w = KelLogicToPixel(UiSize(40, 0)).width;   // ten average characters
//   int32_t pref = KelOrDefault(naturalWidth, resourcePrefWidth);
#pragma once

#include <cstdint>

#include "platform/win/uitypes.h"

// A size a resource did not give, or a maximum without limit.
inline constexpr int32_t kKelUnset = 0x7fff;

UiSize KelLogicToPixel(UiSize logical);
UiPoint KelLogicToPixelPoint(UiPoint logical);
UiSize KelPixelToLogic(UiSize pixels);
UiPoint KelPixelToLogicPoint(UiPoint pixels);

// The resource value unless it is unset, else the natural value.
constexpr int32_t KelOrDefault(int32_t natural, int32_t resource) {
    return resource == kKelUnset ? natural : resource;
}
