/*
 * Converts sizes and points both ways between dialog units and pixels through one device.
 */
#include "dialogkit/kelunits.h"

#include "platform/win/uivirtualdevice.h"

namespace {

UiVirtualDevice& SharedDevice() {
    static UiVirtualDevice device;
    // The initializer of a local static runs once, so the map mode is set on the first call only.
    static const bool mapped = (device.SetMapMode(kUiMapAppFont), true);
    (void)mapped;
    return device;
}

}  // namespace

UiSize KelLogicToPixel(UiSize logical) {
    return SharedDevice().LogicToPixel(logical);
}

UiPoint KelLogicToPixelPoint(UiPoint logical) {
    return SharedDevice().LogicToPixel(logical);
}

UiSize KelPixelToLogic(UiSize pixels) {
    return SharedDevice().PixelToLogic(pixels);
}

UiPoint KelPixelToLogicPoint(UiPoint pixels) {
    return SharedDevice().PixelToLogic(pixels);
}
