/*
 * Converts between dialog units and pixels by scaling with two font measures that SetFont caches
 * from a recording canvas, so a change of font changes later conversions. Each direction has one
 * helper taking an axis, 0 for horizontal and otherwise vertical; outside the app-font map mode
 * both return the value unchanged.
 */
#include "platform/win/uivirtualdevice.h"

#include <algorithm>

#include "platform/win/uiapplication.h"

namespace {

// value * numerator / denominator, rounded half away from zero.
int32_t MulDiv(int32_t value, int32_t numerator, int32_t denominator) {
    // The product needs 64 bits before dividing. MulDiv(5, 7, 4) gives (35 + 2) / 4 = 9, and -5
    // gives (-35 - 2) / 4 = -9.
    int64_t product = static_cast<int64_t>(value) * numerator;
    int64_t half = denominator / 2;
    int64_t q = product >= 0 ? (product + half) / denominator : (product - half) / denominator;
    return static_cast<int32_t>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

}  // namespace

UiVirtualDevice::UiVirtualDevice() : canvas_(std::make_unique<UiCanvas>(UiCanvas::Recording())) {
    SetFont(UiApplication::Instance().GetSettings().dialogFont);
}

UiVirtualDevice::~UiVirtualDevice() = default;

void UiVirtualDevice::SetFont(const UiFont& font) {
    canvas_->SetFont(font);
    // Both measures stay at least 1 because ToLogic divides by them.
    charWidth_ = std::max(1, canvas_->GetAverageCharWidth());
    lineHeight_ = std::max(1, canvas_->GetTextHeight());
}

int32_t UiVirtualDevice::ToPixel(int32_t value, int axis) const {
    if (mapMode_ != kUiMapAppFont)
        return value;
    return axis == 0 ? MulDiv(value, charWidth_, 4) : MulDiv(value, lineHeight_, 8);
}

int32_t UiVirtualDevice::ToLogic(int32_t value, int axis) const {
    if (mapMode_ != kUiMapAppFont)
        return value;
    return axis == 0 ? MulDiv(value, 4, charWidth_) : MulDiv(value, 8, lineHeight_);
}

UiSize UiVirtualDevice::LogicToPixel(UiSize size) const {
    return UiSize(ToPixel(size.width, 0), ToPixel(size.height, 1));
}

UiPoint UiVirtualDevice::LogicToPixel(UiPoint point) const {
    return UiPoint(ToPixel(point.x, 0), ToPixel(point.y, 1));
}

UiSize UiVirtualDevice::PixelToLogic(UiSize size) const {
    return UiSize(ToLogic(size.width, 0), ToLogic(size.height, 1));
}

UiPoint UiVirtualDevice::PixelToLogic(UiPoint point) const {
    return UiPoint(ToLogic(point.x, 0), ToLogic(point.y, 1));
}
