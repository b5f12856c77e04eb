// UiVirtualDevice: an output device without a window, for measuring text and converting
// between pixels and logical units. Map mode 12 is the dialog unit: a horizontal unit is a
// quarter of the dialog font's average character width, a vertical unit an eighth of its line
// height. Map mode 0 is the pixel.
//
//   UiVirtualDevice device;
//   device.SetMapMode(kUiMapAppFont);
//   device.LogicToPixel(UiSize(4, 8));      // one average character wide, one line high
#pragma once

#include <cstdint>
#include <memory>

#include "platform/win/uicanvas.h"
#include "platform/win/uifont.h"
#include "platform/win/uitypes.h"

inline constexpr uint16_t kUiMapPixel = 0;
inline constexpr uint16_t kUiMapAppFont = 12;

class UiVirtualDevice {
  public:
    // Measures with the application's dialog font.
    UiVirtualDevice();
    ~UiVirtualDevice();
    UiVirtualDevice(const UiVirtualDevice&) = delete;
    UiVirtualDevice& operator=(const UiVirtualDevice&) = delete;

    void SetMapMode(uint16_t mode) { mapMode_ = mode; }
    uint16_t GetMapMode() const { return mapMode_; }
    void SetFont(const UiFont& font);
    UiCanvas& Canvas() { return *canvas_; }

    UiSize LogicToPixel(UiSize size) const;
    UiPoint LogicToPixel(UiPoint point) const;
    UiSize PixelToLogic(UiSize size) const;
    UiPoint PixelToLogic(UiPoint point) const;

  private:
    int32_t ToPixel(int32_t value, int axis) const;
    int32_t ToLogic(int32_t value, int axis) const;

    std::unique_ptr<UiCanvas> canvas_;
    uint16_t mapMode_ = kUiMapPixel;
    int32_t charWidth_ = 1;
    int32_t lineHeight_ = 1;
};
